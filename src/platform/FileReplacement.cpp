#include "platform/FileReplacement.h"

#include <cerrno>
#include <climits>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <random>
#include <system_error>
#include <thread>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/Syscall.h"

using wixen::kernel::retryOnInterrupt;

namespace wixen::files {

namespace {

// The six random characters of a temporary file's name, after the file's
// own name and a dot (the length mkostemp draws).
constexpr std::size_t kTemporarySuffixLength = 6;
// How often a writer makes its temporary file afresh: when the name is taken
// or the file vanished under it (a writer took it for a dead writer's).
constexpr int kTemporaryAttempts = 20;
// The longest chain of links followed, as the kernel's own bound.
constexpr int kMostLinks = 40;

std::string FolderOf(const std::string &path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string &path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Whether `descriptor` is the file that `path` names now.
bool IsAt(int descriptor, const std::string &path)
{
    struct stat held;
    struct stat named;
    return ::fstat(descriptor, &held) == 0 && ::lstat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev
        && held.st_ino == named.st_ino;
}

// Whether `name` is one of our temporary files for `fileName`: the name, a
// dot and six letters or digits, as mkostemp makes them. A suffix all of one
// kind (all small letters, all capitals or all digits) is taken for a
// person's own copy ("backup", "202412") and left alone; our writers never
// draw such a name (TemporaryNameFor).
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
    static constexpr std::string_view kCharacters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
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

// Makes a temporary file beside `target` with `mode` and locks it, so that
// no other writer takes it for a dead writer's. O_EXCL: an existing file (or
// a link planted there) is never opened. Its name goes into `temporary`.
UniqueFd MakeLockedTemporary(const std::string &target, mode_t mode, std::string &temporary)
{
    std::random_device seed;
    std::mt19937 random(seed());
    for (int attempt = 0; attempt < kTemporaryAttempts; ++attempt) {
        temporary = TemporaryNameFor(target, random);
        UniqueFd file(retryOnInterrupt(
            [&] { return ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode); }));
        if (!file) {
            if (errno == EEXIST) {
                continue;
            }
            temporary.clear();
            return file;
        }
        // A writer that found the file before this lock may have removed it;
        // it waits only the moment such a writer holds it.
        if (retryOnInterrupt([&] { return ::flock(file.get(), LOCK_EX); }) != 0) {
            const int error = errno;
            ::unlink(temporary.c_str());
            temporary.clear();
            errno = error;
            return UniqueFd();
        }
        if (IsAt(file.get(), temporary)) {
            return file;
        }
    }
    temporary.clear();
    errno = EEXIST;
    return UniqueFd();
}

} // namespace

bool WriteAll(int descriptor, std::string_view data)
{
    while (!data.empty()) {
        const ssize_t count = retryOnInterrupt([&] { return ::write(descriptor, data.data(), data.size()); });
        if (count <= 0) {
            if (count == 0) {
                errno = ENOSPC;
            }
            return false;
        }
        data.remove_prefix(std::size_t(count));
    }
    return true;
}

std::string ThroughLinks(const std::string &path)
{
    std::string current = path;
    for (int step = 0; step <= kMostLinks; ++step) {
        struct stat status;
        if (::lstat(current.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) {
            return current;
        }
        char target[PATH_MAX];
        const ssize_t length = ::readlink(current.c_str(), target, sizeof target - 1);
        if (length <= 0) {
            return current;
        }
        const std::string named(target, std::size_t(length));
        current = named.front() == '/' ? named : FolderOf(current) + "/" + named;
    }
    errno = ELOOP;
    return std::string();
}

FileLock::FileLock(const std::string &lockPath, LockPatience patience)
    : m_file(retryOnInterrupt([&] { return ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600); }))
{
    if (!m_file) {
        return;
    }
    if (!patience) {
        if (retryOnInterrupt([&] { return ::flock(m_file.get(), LOCK_EX); }) == 0) {
            m_status = Status::Held;
        }
        return;
    }
    if (retryOnInterrupt([&] { return ::flock(m_file.get(), LOCK_EX | LOCK_NB); }) == 0) {
        m_status = Status::Held;
        return;
    }
    if (errno != EWOULDBLOCK) {
        return;
    }
    m_status = WaitAtMost(*patience);
}

FileLock::Status FileLock::WaitAtMost(std::chrono::milliseconds patience)
{
    // flock has no time-out, so the blocking wait runs in a thread of its
    // own that can be left behind. It waits on another descriptor of the
    // same open file: a lock it takes is this lock. A blocked flock is woken
    // the moment the holder lets go, where trying again now and then misses
    // every short gap between two turns of a busy holder (two windows saving
    // one after another) and then gives up at the bound for no reason.
    struct Wait {
        std::mutex mutex;
        std::condition_variable settled;
        bool done = false;
        bool abandoned = false;
        int error = 0;
    };
    UniqueFd waiting(::fcntl(m_file.get(), F_DUPFD_CLOEXEC, 0));
    if (!waiting) {
        return Status::Failed;
    }
    const auto wait = std::make_shared<Wait>();
    try {
        std::thread([wait, waiting = std::move(waiting)] {
            const int result = retryOnInterrupt([&] { return ::flock(waiting.get(), LOCK_EX); });
            const int error = result == 0 ? 0 : errno;
            const std::lock_guard<std::mutex> guard(wait->mutex);
            if (wait->abandoned) {
                // Nobody wants it any more: let the next writer have it.
                if (result == 0) {
                    ::flock(waiting.get(), LOCK_UN);
                }
                return;
            }
            wait->done = true;
            wait->error = error;
            wait->settled.notify_one();
        }).detach();
    } catch (const std::system_error &failure) {
        errno = failure.code().value();
        return Status::Failed;
    }
    std::unique_lock<std::mutex> guard(wait->mutex);
    if (!wait->settled.wait_for(guard, patience, [&] { return wait->done; })) {
        wait->abandoned = true;
        return Status::TimedOut;
    }
    if (wait->error != 0) {
        errno = wait->error;
        return Status::Failed;
    }
    return Status::Held;
}

FileReplacement::~FileReplacement()
{
    Discard();
}

bool FileReplacement::Begin(const std::string &path, const ReplaceOptions &options)
{
    Discard();
    m_options = options;
    m_written = m_writeBackFrom = m_writtenBackTo = 0;
    if (path.empty()) {
        errno = ENOENT;
        return false;
    }
    m_target = ThroughLinks(path);
    if (m_target.empty()) {
        return false;
    }
    struct stat existing;
    const bool exists = ::stat(m_target.c_str(), &existing) == 0;
    if (exists && !S_ISREG(existing.st_mode)) {
        errno = S_ISDIR(existing.st_mode) ? EISDIR : EINVAL;
        return false;
    }
    RemoveStaleTemporaries(m_target);
    m_file = MakeLockedTemporary(m_target, options.mode, m_temporary);
    if (!m_file) {
        return false;
    }
    if (options.modeRule == ModeRule::Exactly) {
        if (::fchmod(m_file.get(), options.mode) != 0) {
            return Fail();
        }
    } else if (exists && ::fchmod(m_file.get(), existing.st_mode & 07777) != 0) {
        return Fail();
    }
    return true;
}

bool FileReplacement::Write(std::string_view data)
{
    if (!m_file) {
        errno = EBADF;
        return false;
    }
    if (!WriteAll(m_file.get(), data)) {
        return Fail();
    }
    m_written += data.size();
    return true;
}

void FileReplacement::WriteBack()
{
    if (!m_file || m_written - m_writeBackFrom < kWriteBackBytes) {
        return;
    }
    // The new megabytes are to be written out, and the ones asked for last
    // time waited for; what these report, the flush reports again.
    ::sync_file_range(m_file.get(), off64_t(m_writeBackFrom), off64_t(m_written - m_writeBackFrom),
                      SYNC_FILE_RANGE_WRITE);
    if (m_writeBackFrom > m_writtenBackTo) {
        ::sync_file_range(m_file.get(), off64_t(m_writtenBackTo), off64_t(m_writeBackFrom - m_writtenBackTo),
                          SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER);
    }
    m_writtenBackTo = m_writeBackFrom;
    m_writeBackFrom = m_written;
}

bool FileReplacement::Commit()
{
    if (!m_file) {
        errno = EBADF;
        return false;
    }
    // The descriptor, and with it the lock, stays open until the rename is
    // done; fsync has reported any write error by then (a full disk of a
    // file system that allocates late, NFS).
    if (::fsync(m_file.get()) != 0 || ::rename(m_temporary.c_str(), m_target.c_str()) != 0) {
        return Fail();
    }
    m_temporary.clear();
    if (!m_file.reset()) {
        // Renamed and synced: the content is in place, whatever close says.
        errno = 0;
    }
    if (m_options.folderSync == FolderSync::Sync) {
        UniqueFd folder(retryOnInterrupt(
            [&] { return ::open(FolderOf(m_target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); }));
        if (folder) {
            ::fsync(folder.get());
        }
    }
    return true;
}

void FileReplacement::Discard()
{
    const int error = errno;
    // Removed while still locked here, so no other writer is in doubt.
    if (!m_temporary.empty()) {
        ::unlink(m_temporary.c_str());
        m_temporary.clear();
    }
    kernel::closeDescriptor(m_file.release());
    errno = error;
}

bool FileReplacement::Fail()
{
    const int error = errno;
    Discard();
    errno = error;
    return false;
}

void RemoveAbandonedTemporaries(const std::string &path)
{
    const std::string target = ThroughLinks(path);
    if (!target.empty()) {
        RemoveStaleTemporaries(target);
    }
}

bool ReplaceFile(const std::string &path, std::string_view content, const ReplaceOptions &options)
{
    FileReplacement replacement;
    return replacement.Begin(path, options) && replacement.Write(content) && replacement.Commit();
}

} // namespace wixen::files
