#include "platform/ProfileFile.h"

#include <cerrno>
#include <random>
#include <string_view>
#include <thread>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/BaseDirectories.h"
#include "platform/FileWrites.h"
#include "platform/Syscall.h"
#include "platform/UniqueFd.h"

using wixen::kernel::retryOnInterrupt;

namespace {

constexpr char kFileName[] = "Wixen.ini";
// The six random characters of a temporary file's name, after the file's
// own name and a dot (the length mkostemp draws).
constexpr std::size_t kTemporarySuffixLength = 6;
// How often a bounded wait for the lock tries again.
constexpr std::chrono::milliseconds kLockRetry{10};
// How often a writer makes its temporary file afresh: when the name is taken
// or the file vanished under it (a store took it for a dead writer's).
constexpr int kTemporaryAttempts = 20;

std::string FolderOf(const std::string &path)
{
    const std::string folder = path.substr(0, path.rfind('/'));
    return folder.empty() ? "/" : folder;
}

std::string NameOf(const std::string &path)
{
    return path.substr(path.rfind('/') + 1);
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

// Whether `descriptor` is the file that `path` names now.
bool IsAt(int descriptor, const std::string &path)
{
    struct stat held;
    struct stat named;
    return ::fstat(descriptor, &held) == 0 && ::lstat(path.c_str(), &named) == 0
        && held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

// Takes the lock of `lock`: at once when it is free, else waiting without
// end or for at most `patience`. False when the patience ran out.
bool TakeLock(int lock, ProfileFile::LockPatience patience)
{
    if (!patience) {
        return retryOnInterrupt([&] { return ::flock(lock, LOCK_EX); }) == 0;
    }
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + *patience;
    for (;;) {
        if (retryOnInterrupt([&] { return ::flock(lock, LOCK_EX | LOCK_NB); }) == 0) {
            return true;
        }
        if (errno != EWOULDBLOCK || Clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(kLockRetry);
    }
}

// Whether `name` is one of our temporary files for `fileName`: the name, a
// dot and six letters or digits, as mkostemp makes them. A suffix all of one
// kind (all small letters, all capitals or all digits) is taken for a
// person's own copy ("backup", "202412") and left alone; our writers never
// draw such a name (TemporaryNameFor), earlier ones did once in a hundred.
bool IsTemporaryName(std::string_view name, std::string_view fileName)
{
    if (name.size() != fileName.size() + 1 + kTemporarySuffixLength || !name.starts_with(fileName)
        || name[fileName.size()] != '.') {
        return false;
    }
    bool small = false;
    bool capital = false;
    bool digit = false;
    for (const char c : name.substr(fileName.size() + 1)) {
        const bool isSmall = c >= 'a' && c <= 'z';
        const bool isCapital = c >= 'A' && c <= 'Z';
        const bool isDigit = c >= '0' && c <= '9';
        if (!isSmall && !isCapital && !isDigit) {
            return false;
        }
        small = small || isSmall;
        capital = capital || isCapital;
        digit = digit || isDigit;
    }
    return int(small) + int(capital) + int(digit) >= 2;
}

// Removes the temporary files beside `target` that no live writer holds:
// those of writers that were killed before their rename.
void RemoveStaleTemporaries(const std::string &target)
{
    const std::string folder = FolderOf(target);
    const std::string fileName = NameOf(target);
    DIR *directory = ::opendir(folder.c_str());
    if (!directory) {
        return;
    }
    std::vector<std::string> candidates;
    while (const dirent *item = ::readdir(directory)) {
        if (IsTemporaryName(item->d_name, fileName)) {
            candidates.push_back(folder + "/" + item->d_name);
        }
    }
    ::closedir(directory);
    for (const std::string &candidate : candidates) {
        UniqueFd file(retryOnInterrupt(
            [&] { return ::open(candidate.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK); }));
        struct stat status;
        if (!file || ::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode)) {
            continue;
        }
        // A live writer holds its lock until its rename; a dead one's went
        // with it. The file is removed only while still the one locked here.
        if (::flock(file.get(), LOCK_EX | LOCK_NB) == 0 && IsAt(file.get(), candidate)) {
            ::unlink(candidate.c_str());
        }
    }
}

// A fresh name for a temporary file beside `target`: six random letters or
// digits, as mkostemp would draw them, but never all of one kind, so that
// the clean-up knows the file for ours if its writer is killed.
std::string TemporaryNameFor(const std::string &target, std::mt19937 &random)
{
    static constexpr std::string_view kCharacters =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::uniform_int_distribution<std::size_t> pick(0, kCharacters.size() - 1);
    for (;;) {
        std::string name = target + ".";
        for (std::size_t i = 0; i < kTemporarySuffixLength; ++i) {
            name += kCharacters[pick(random)];
        }
        if (IsTemporaryName(NameOf(name), NameOf(target))) {
            return name;
        }
    }
}

// Makes a temporary file beside `target` and locks it, so that no other
// store takes it for a dead writer's. Its name goes into `temporary`.
UniqueFd MakeLockedTemporary(const std::string &target, std::string &temporary)
{
    std::random_device seed;
    std::mt19937 random(seed());
    for (int attempt = 0; attempt < kTemporaryAttempts; ++attempt) {
        temporary = TemporaryNameFor(target, random);
        UniqueFd file(retryOnInterrupt(
            [&] { return ::open(temporary.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600); }));
        if (!file) {
            if (errno == EEXIST) {
                continue;
            }
            return file;
        }
        // A store that found the file before this lock may have removed it;
        // it waits only the moment such a store holds it.
        if (retryOnInterrupt([&] { return ::flock(file.get(), LOCK_EX); }) != 0) {
            const int error = errno;
            ::unlink(temporary.c_str());
            errno = error;
            return UniqueFd();
        }
        if (IsAt(file.get(), temporary)) {
            return file;
        }
    }
    errno = EEXIST;
    return UniqueFd();
}

// Writes `content` to a locked temporary file beside `target`, flushes it to
// disk (so that no crash leaves a renamed file without its content) and
// renames it over `target`. On any failure the temporary file is
// removed, `target` is untouched and errno tells why.
bool ReplaceFile(const std::string &target, const std::string &content)
{
    std::string temporary;
    UniqueFd file = MakeLockedTemporary(target, temporary);
    if (!file) {
        return false;
    }
    struct stat status;
    bool written = true;
    if (::stat(target.c_str(), &status) == 0) {
        // The new file keeps the old one's permissions.
        written = ::fchmod(file.get(), status.st_mode & 07777) == 0;
    }
    // The descriptor, and with it the lock, stays open until the rename is
    // done; fsync has reported any write error by then.
    written = written && wixen::files::WriteAll(file.get(), content) && ::fsync(file.get()) == 0
        && ::rename(temporary.c_str(), target.c_str()) == 0;
    if (!written) {
        const int error = errno;
        ::unlink(temporary.c_str());
        errno = error;
        return false;
    }
    // The folder is not synced: after a crash the rename may be undone,
    // which leaves the old file whole. A sync would only make the exit
    // wait on the disk once more.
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
    // The lock lives in a file of its own: the profile itself is replaced by
    // every store, and a lock on a replaced file would exclude nobody.
    const std::string lockPath = path + ".lock";
    UniqueFd lock(retryOnInterrupt(
        [&] { return ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600); }));
    if (!lock) {
        return Failure();
    }
    ProfileStoreResult result{ProfileStoreResult::Status::Stored, 0};
    if (!TakeLock(lock.get(), patience)) {
        if (!patience || errno != EWOULDBLOCK) {
            return Failure();
        }
        result.status = ProfileStoreResult::Status::StoredWithoutLock;
    }
    // Read under the lock, so that what another writer just stored is kept.
    // Through a symbolic link to the file it names, so that a linked profile
    // (a dotfiles checkout) stays linked.
    const std::string target = wixen::files::ThroughLink(path);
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
    RemoveStaleTemporaries(target);
    if (!ReplaceFile(target, document.Text())) {
        return Failure();
    }
    return result;
}

} // namespace ProfileFile
