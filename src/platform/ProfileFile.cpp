#include "platform/ProfileFile.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/BaseDirectories.h"
#include "platform/FileReplacement.h"
#include "platform/Syscall.h"
#include "platform/UniqueFd.h"

using wixen::kernel::retryOnInterrupt;

namespace {

constexpr char kFileName[] = "Wixen.ini";

std::string FolderOf(const std::string &path)
{
    const std::string folder = path.substr(0, path.rfind('/'));
    return folder.empty() ? "/" : folder;
}

// The whole content of `path`; nothing when it cannot be read, with errno
// saying why (ENOENT: there is no such file).
std::optional<std::string> ReadWholeFile(const std::string &path)
{
    UniqueFd file(retryOnInterrupt([&] { return ::open(path.c_str(), O_RDONLY | O_CLOEXEC); }));
    if (!file) {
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
    if (::stat(folder.c_str(), &status) != 0) {
        return false;
    }
    if (!S_ISDIR(status.st_mode)) {
        errno = ENOTDIR;
        return false;
    }
    return true;
}

ProfileStoreResult Failure()
{
    return ProfileStoreResult{ProfileStoreResult::Status::Failed, errno};
}

} // namespace

namespace ProfileFile {

std::string PathFor(const std::string &key)
{
    return wixen::xdg::BaseDirectory("XDG_CONFIG_HOME", ".config") + "/" + key + "/" + kFileName;
}

ProfileDocument Read(const std::string &path)
{
    return ProfileDocument(ReadWholeFile(path).value_or(std::string()));
}

ProfileStoreResult Store(const std::string &path, const std::vector<ProfileChange> &changes,
                         LockPatience patience)
{
    if (!MakeFolders(FolderOf(path))) {
        return Failure();
    }
    const wixen::files::FileLock lock(path + ".lock", patience);
    ProfileStoreResult result{ProfileStoreResult::Status::Stored, 0};
    if (lock.status() == wixen::files::FileLock::Status::Failed) {
        return Failure();
    }
    if (lock.status() == wixen::files::FileLock::Status::TimedOut) {
        result.status = ProfileStoreResult::Status::StoredWithoutLock;
    }
    // Read under the lock, so that what another writer just stored is kept.
    // Through symbolic links to the file they name, so that a linked profile
    // (a dotfiles checkout) stays linked.
    const std::string target = wixen::files::ThroughLinks(path);
    if (target.empty()) {
        return Failure();
    }
    const std::optional<std::string> existing = ReadWholeFile(target);
    if (!existing && errno != ENOENT) {
        // A file that is there but cannot be read would be replaced by one
        // holding only these entries: keep it instead.
        return Failure();
    }
    ProfileDocument document(existing.value_or(std::string()));
    for (const ProfileChange &change : changes) {
        document.SetValue(change.section, change.entry, change.value);
    }
    // The folder is not synced: after a crash the rename may be undone,
    // which leaves the old file whole. A sync would only make the exit wait
    // on the disk once more.
    if (!wixen::files::ReplaceFile(target, document.Text())) {
        return Failure();
    }
    return result;
}

} // namespace ProfileFile
