#include "platform/FileReplacement.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <ctime>
#include <mutex>
#include <random>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/sendfile.h>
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

// A temporary file without a name in `folder`, locked like a named one, or
// none with errno set. EOPNOTSUPP (and EISDIR, EINVAL from older kernels)
// says that the file system cannot make one.
UniqueFd MakeUnnamedTemporary(const std::string &folder, mode_t mode)
{
    UniqueFd file(retryOnInterrupt([&] { return ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode); }));
    if (file && retryOnInterrupt([&] { return ::flock(file.get(), LOCK_EX); }) != 0) {
        return UniqueFd();
    }
    return file;
}

// The signal that ends a bounded wait for a lock. It is sent by a timer to
// the waiting thread alone, and its handler does nothing, so the blocked
// flock returns EINTR. Real-time signals are not used by Qt or glibc beyond
// those SIGRTMIN already skips.
int LockWakeSignal()
{
    return SIGRTMIN + 3;
}

void IgnoreWake(int) { }

// Installed once, without SA_RESTART, so the wait is not resumed.
void InstallLockWakeHandler()
{
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction action {};
        action.sa_handler = IgnoreWake;
        sigemptyset(&action.sa_mask);
        ::sigaction(LockWakeSignal(), &action, nullptr);
    });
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
    // flock has no time-out. The wait blocks in the kernel, on this thread,
    // and a timer of this thread's own interrupts it at the bound: the lock
    // is handed over the moment the holder lets go (trying again now and
    // then would miss every short gap between two turns of a busy holder),
    // and once the wait gives up nothing is left blocked on the lock. The
    // timer fires again every few milliseconds after the bound, in case the
    // first signal came just before flock blocked.
    InstallLockWakeHandler();
    sigevent event {};
    event.sigev_notify = SIGEV_THREAD_ID;
    event.sigev_signo = LockWakeSignal();
    event._sigev_un._tid = ::gettid();
    timer_t timer {};
    if (::timer_create(CLOCK_MONOTONIC, &event, &timer) != 0) {
        return Status::Failed;
    }
    const auto bound = std::max(patience, std::chrono::milliseconds(1));
    itimerspec schedule {};
    schedule.it_value.tv_sec = std::time_t(bound.count() / 1000);
    schedule.it_value.tv_nsec = long(bound.count() % 1000) * 1000000L;
    schedule.it_interval.tv_nsec = 5 * 1000000L;
    sigset_t wake;
    sigemptyset(&wake);
    sigaddset(&wake, LockWakeSignal());
    sigset_t previous;
    ::pthread_sigmask(SIG_UNBLOCK, &wake, &previous);
    const auto deadline = std::chrono::steady_clock::now() + bound;
    Status status = Status::Failed;
    if (::timer_settime(timer, 0, &schedule, nullptr) == 0) {
        for (;;) {
            if (::flock(m_file.get(), LOCK_EX) == 0) {
                status = Status::Held;
                break;
            }
            if (errno != EINTR) {
                break;
            }
            if (std::chrono::steady_clock::now() >= deadline) {
                status = Status::TimedOut;
                break;
            }
        }
    }
    const int error = errno;
    ::timer_delete(timer);
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    errno = error;
    return status;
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
    m_temporary.clear();
    m_file = MakeUnnamedTemporary(FolderOf(m_target), options.mode);
    if (!m_file && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
        m_file = MakeLockedTemporary(m_target, options.mode, m_temporary);
    }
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
    if (!WriteCarry() || !WriteAll(m_file.get(), data)) {
        return Fail();
    }
    m_written += data.size();
    return true;
}

bool FileReplacement::WriteCarry()
{
    if (m_carry.empty()) {
        return true;
    }
    if (!WriteAll(m_file.get(), m_carry)) {
        return false;
    }
    m_written += m_carry.size();
    m_carry.clear();
    return true;
}

// Reads `length` bytes at `offset` of `descriptor` onto the carry.
bool FileReplacement::Carry(int descriptor, std::uint64_t offset, std::uint64_t length)
{
    const std::size_t at = m_carry.size();
    m_carry.resize(at + std::size_t(length));
    for (std::size_t done = 0; done < length;) {
        const ssize_t count = retryOnInterrupt(
            [&] { return ::pread(descriptor, m_carry.data() + at + done, std::size_t(length) - done, off_t(offset + done)); });
        if (count <= 0) {
            if (count == 0) {
                errno = EIO;
            }
            return false;
        }
        done += std::size_t(count);
    }
    return true;
}

bool FileReplacement::CopyFrom(int descriptor, std::uint64_t offset, std::uint64_t length)
{
    if (!m_file) {
        errno = EBADF;
        return false;
    }
    // The kernel copies whole pages fast, and a range that starts or ends
    // inside a page of either file much slower (the page is written twice,
    // and waits for its first write to reach the disk). So the bytes up to
    // the file's next page boundary, and a last part shorter than a page, go
    // through a small carry that is written in whole pages, with what the
    // next range or write brings.
    const std::uint64_t end = m_written + m_carry.size();
    const std::uint64_t head = std::min(length, (kPageBytes - end % kPageBytes) % kPageBytes);
    if (head > 0 && !Carry(descriptor, offset, head)) {
        return Fail();
    }
    offset += head;
    length -= head;
    if (length == 0) {
        return true;
    }
    if (!WriteCarry()) {
        return Fail();
    }
    // At a page boundary of this file: the source's pages line up with its
    // own when the offsets agree within a page, and then only whole pages
    // are copied.
    const std::uint64_t body = offset % kPageBytes == 0 ? length / kPageBytes * kPageBytes : length;
    if (!KernelCopy(descriptor, offset, body)) {
        return Fail();
    }
    if (body < length && !Carry(descriptor, offset + body, length - body)) {
        return Fail();
    }
    return true;
}

bool FileReplacement::KernelCopy(int descriptor, std::uint64_t offset, std::uint64_t length)
{
    auto from = off64_t(offset);
    std::uint64_t left = length;
    // copy_file_range copies in the kernel (or shares the blocks, on file
    // systems that can); between file systems that refuse it, sendfile does
    // the same through the page cache.
    bool bSendFile = false;
    while (left > 0) {
        const std::size_t most = std::size_t(std::min<std::uint64_t>(left, std::uint64_t(1) << 30));
        ssize_t count = 0;
        if (!bSendFile) {
            count = retryOnInterrupt([&] { return ::copy_file_range(descriptor, &from, m_file.get(), nullptr, most, 0); });
            if (count < 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP)) {
                bSendFile = true;
                continue;
            }
        } else {
            count = retryOnInterrupt([&] { return ::sendfile(m_file.get(), descriptor, &from, most); });
        }
        if (count <= 0) {
            if (count == 0) {
                errno = EIO;
            }
            return false;
        }
        left -= std::uint64_t(count);
        m_written += std::uint64_t(count);
    }
    return true;
}

void FileReplacement::WriteBack()
{
    // Whole pages only: a page under writeback holds up the next write to
    // it until the disk has it.
    const std::uint64_t written = m_written / kPageBytes * kPageBytes;
    if (!m_file || written < m_writeBackFrom + kWriteBackBytes) {
        return;
    }
    // The new megabytes are to be written out, and the ones asked for last
    // time waited for; what these report, the flush reports again.
    ::sync_file_range(m_file.get(), off64_t(m_writeBackFrom), off64_t(written - m_writeBackFrom),
                      SYNC_FILE_RANGE_WRITE);
    if (m_writeBackFrom > m_writtenBackTo) {
        ::sync_file_range(m_file.get(), off64_t(m_writtenBackTo), off64_t(m_writeBackFrom - m_writtenBackTo),
                          SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER);
    }
    m_writtenBackTo = m_writeBackFrom;
    m_writeBackFrom = written;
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
    if (!WriteCarry() || ::fsync(m_file.get()) != 0 || (m_temporary.empty() && !NameTemporary())
        || ::rename(m_temporary.c_str(), m_target.c_str()) != 0) {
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

// Gives the unnamed temporary file its name beside the target, for the
// rename; the name is new (linkat never replaces), and the file is locked.
bool FileReplacement::NameTemporary()
{
    std::random_device seed;
    std::mt19937 random(seed());
    const std::string self = "/proc/self/fd/" + std::to_string(m_file.get());
    for (int attempt = 0; attempt < kTemporaryAttempts; ++attempt) {
        std::string name = TemporaryNameFor(m_target, random);
        int linked = ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW);
        if (linked != 0 && errno == ENOENT && ::access("/proc/self/fd", X_OK) != 0) {
            // Without /proc: the descriptor itself, which needs a privilege.
            linked = ::linkat(m_file.get(), "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH);
        }
        if (linked == 0) {
            m_temporary = std::move(name);
            return true;
        }
        if (errno != EEXIST) {
            return false;
        }
    }
    errno = EEXIST;
    return false;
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
    std::string().swap(m_carry);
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
