#include "platform/Profile.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/ProfileDocument.h"
#include "platform/Syscall.h"

using wixen::kernel::closeDescriptor;
using wixen::kernel::retryOnInterrupt;

namespace {

std::mutex &KeyMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::string &RegistryKey()
{
    static std::string key = kDefaultRegistryKey;
    return key;
}

std::string CurrentKey()
{
    std::lock_guard lock(KeyMutex());
    return RegistryKey();
}

// An owned descriptor, closed once when it goes out of scope.
class Descriptor
{
public:
    explicit Descriptor(int descriptor) : m_descriptor(descriptor) { }
    ~Descriptor() { closeDescriptor(m_descriptor); }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    int get() const { return m_descriptor; }
    bool valid() const { return m_descriptor >= 0; }
    // Closes now and reports whether the close succeeded (it can report a
    // late write error).
    bool close()
    {
        const int result = ::close(m_descriptor);
        m_descriptor = -1;
        return result == 0;
    }

private:
    int m_descriptor;
};

// The XDG base directory rules: XDG_CONFIG_HOME when it holds an absolute
// path (a relative one is to be ignored), else ~/.config.
std::string ConfigHome()
{
    const char *configHome = std::getenv("XDG_CONFIG_HOME");
    if (configHome && configHome[0] == '/') {
        return configHome;
    }
    std::string home;
    if (const char *variable = std::getenv("HOME"); variable && variable[0] == '/') {
        home = variable;
    } else {
        struct passwd entry;
        struct passwd *found = nullptr;
        char buffer[4096];
        if (getpwuid_r(getuid(), &entry, buffer, sizeof buffer, &found) == 0 && found
            && found->pw_dir && found->pw_dir[0] == '/') {
            home = found->pw_dir;
        } else {
            home = "/";
        }
    }
    if (home.size() > 1 && home.back() == '/') {
        home.pop_back();
    }
    return home + "/.config";
}

std::string ProfileFolder()
{
    return ConfigHome() + "/" + CurrentKey();
}

std::string FileIn(const std::string &folder)
{
    return folder + "/" + kProfileApplicationName + ".ini";
}

// The whole content of `path`; nothing when it cannot be read, with errno
// saying why (ENOENT: there is no such file).
std::optional<std::string> ReadWholeFile(const std::string &path)
{
    Descriptor file(retryOnInterrupt([&] { return ::open(path.c_str(), O_RDONLY | O_CLOEXEC); }));
    if (!file.valid()) {
        return std::nullopt;
    }
    std::string content;
    char buffer[8192];
    for (;;) {
        const ssize_t count = retryOnInterrupt([&] { return ::read(file.get(), buffer, sizeof buffer); });
        if (count < 0) {
            return std::nullopt;
        }
        if (count == 0) {
            return content;
        }
        content.append(buffer, std::size_t(count));
    }
}

ProfileDocument ReadDocument()
{
    return ProfileDocument(ReadWholeFile(FileIn(ProfileFolder())).value_or(std::string()));
}

bool WriteAll(int descriptor, std::string_view data)
{
    while (!data.empty()) {
        const ssize_t count = retryOnInterrupt([&] { return ::write(descriptor, data.data(), data.size()); });
        if (count <= 0) {
            return false;
        }
        data.remove_prefix(std::size_t(count));
    }
    return true;
}

// Creates `folder` and the folders above it that are missing, private to the
// user as the XDG rules ask.
bool MakeFolders(const std::string &folder)
{
    for (std::size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
        const std::string step = folder.substr(0, slash);
        if (::mkdir(step.c_str(), 0700) != 0 && errno != EEXIST) {
            return false;
        }
        if (slash == std::string::npos) {
            break;
        }
    }
    struct stat status;
    return ::stat(folder.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// Where the new content goes: through a symbolic link to the file it names,
// so that a linked profile (a dotfiles checkout) stays linked.
std::string ReplacementTarget(const std::string &path)
{
    char resolved[PATH_MAX];
    struct stat status;
    if (::lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode)
        && ::realpath(path.c_str(), resolved)) {
        return resolved;
    }
    return path;
}

void SyncFolderOf(const std::string &path)
{
    const std::string folder = path.substr(0, path.rfind('/'));
    Descriptor directory(retryOnInterrupt(
        [&] { return ::open(folder.empty() ? "/" : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); }));
    if (directory.valid()) {
        ::fsync(directory.get());
    }
}

// Writes `content` to a temporary file beside `path`, flushes it to disk and
// renames it over `path`. On any failure the temporary file is removed and
// `path` is untouched.
bool ReplaceFile(const std::string &path, const std::string &content)
{
    std::string temporary = path + ".XXXXXX";
    Descriptor file(::mkostemp(temporary.data(), O_CLOEXEC));
    if (!file.valid()) {
        return false;
    }
    struct stat status;
    bool written = true;
    if (::stat(path.c_str(), &status) == 0) {
        // The new file keeps the old one's permissions.
        written = ::fchmod(file.get(), status.st_mode & 07777) == 0;
    }
    written = written && WriteAll(file.get(), content) && ::fsync(file.get()) == 0;
    written = file.close() && written;
    if (!written || ::rename(temporary.c_str(), path.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    SyncFolderOf(path);
    return true;
}

BOOL WriteValue(const char *section, const char *entry, std::string_view value)
{
    if (!section || !entry || !ProfileDocument::IsValidName(section)
        || !ProfileDocument::IsValidName(entry)) {
        return FALSE;
    }
    const std::string folder = ProfileFolder();
    if (!MakeFolders(folder)) {
        return FALSE;
    }
    // The lock lives in a file of its own: the profile itself is replaced by
    // every write, and a lock on a replaced file would exclude nobody.
    const std::string lockPath = FileIn(folder) + ".lock";
    Descriptor lock(retryOnInterrupt(
        [&] { return ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600); }));
    if (!lock.valid() || retryOnInterrupt([&] { return ::flock(lock.get(), LOCK_EX); }) != 0) {
        return FALSE;
    }
    // Read under the lock, so that what another writer just stored is kept.
    const std::string target = ReplacementTarget(FileIn(folder));
    const std::optional<std::string> existing = ReadWholeFile(target);
    if (!existing && errno != ENOENT) {
        // A file that is there but cannot be read would be replaced by one
        // holding only this entry: keep it instead.
        return FALSE;
    }
    ProfileDocument document(existing.value_or(std::string()));
    document.SetValue(section, entry, value);
    return ReplaceFile(target, document.Text()) ? TRUE : FALSE;
}

std::optional<std::string> ReadValue(const char *section, const char *entry)
{
    if (!section || !entry) {
        return std::nullopt;
    }
    return ReadDocument().Value(section, entry);
}

} // namespace

void SetRegistryKey(const char *key)
{
    if (!key) {
        return;
    }
    const std::string_view name = key;
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string_view::npos) {
        return;
    }
    std::lock_guard lock(KeyMutex());
    RegistryKey() = name;
}

CString GetProfilePath()
{
    return FileIn(ProfileFolder());
}

UINT GetProfileInt(const char *section, const char *entry, int defaultValue)
{
    if (const std::optional<std::string> value = ReadValue(section, entry)) {
        if (const std::optional<UINT> number = ParseProfileInteger(*value)) {
            return *number;
        }
    }
    return UINT(defaultValue);
}

BOOL WriteProfileInt(const char *section, const char *entry, int value)
{
    return WriteValue(section, entry, std::to_string(value));
}

CString GetProfileString(const char *section, const char *entry, const char *defaultValue)
{
    return ReadValue(section, entry).value_or(defaultValue ? defaultValue : "");
}

BOOL WriteProfileString(const char *section, const char *entry, const char *value)
{
    return WriteValue(section, entry, value ? value : "");
}
