#include "output/SpillFile.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/ChildProcess.h"
#include "platform/Descriptors.h"
#include "platform/Syscall.h"

namespace {

std::string Reason(const char *what, const std::string &folder, int error)
{
    return std::string(what) + " " + folder + ": " + std::strerror(error);
}

// For file systems without O_TMPFILE: a unique name, unlinked as soon as it
// is open, so nothing is left behind.
UniqueFd OpenUnlinked(const std::string &folder)
{
    std::string name = folder + "/wixen-output-XXXXXX";
    UniqueFd fd(::mkostemp(name.data(), O_CLOEXEC));
    if (fd) {
        ::unlink(name.c_str());
    }
    return fd;
}

// From this size on, freeing the file is left to a child.
constexpr std::uint64_t kHandOverBytes = std::uint64_t(16) << 20;

} // namespace

SpillFile::~SpillFile()
{
    if (m_fd && m_size >= kHandOverBytes) {
        HandOver();
    }
}

// The kernel frees an unlinked file's blocks when its last descriptor
// closes, and for gigabytes that takes a while (about a second for 4 GiB)
// in whoever closes it: here the window that is closing or the session
// that starts afresh. A small child takes a descriptor on the file as its
// standard error and waits on a pipe; once ours is closed, the pipe's end
// goes, the child ends, and the last close, with the freeing, is its own.
bool SpillFile::HandOver()
{
    wixen::posix::Pipe pipe;
    if (wixen::posix::OpenPipe(&pipe) != 0) {
        return false;
    }
    wixen::kernel::SpawnRequest request;
    request.program = "/bin/cat";
    request.arguments = {"cat"};
    request.input = wixen::kernel::ChildStream::from(pipe.read.get());
    request.output = wixen::kernel::ChildStream::null();
    request.error = wixen::kernel::ChildStream::from(m_fd.get());
    std::shared_ptr<wixen::kernel::ChildProcess> child;
    if (wixen::kernel::spawnChild(request, &child) != 0) {
        return false; // closed here, then, as any descriptor
    }
    m_fd.reset();
    pipe.write.reset();
    return true;
}

std::optional<SpillFile> SpillFile::Open(const std::string &folder, std::string &error)
{
    auto openTemporary = [&] {
        return UniqueFd(wixen::kernel::retryOnInterrupt(
            [&] { return ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, S_IRUSR | S_IWUSR); }));
    };
    UniqueFd fd = openTemporary();
    // A cache folder that does not exist yet is made, private, as desktop
    // programs do with $XDG_CACHE_HOME.
    if (!fd && errno == ENOENT && ::mkdir(folder.c_str(), S_IRWXU) == 0) {
        fd = openTemporary();
    }
    if (!fd && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
        fd = OpenUnlinked(folder);
    }
    if (!fd) {
        error = Reason("cannot make a temporary file in", folder, errno);
        return std::nullopt;
    }
    return SpillFile(std::move(fd));
}

std::optional<std::uint64_t> SpillFile::Append(std::initializer_list<std::string_view> parts, std::string &error,
                                               std::uint64_t pageOffset)
{
    const std::uint64_t start = m_size + (pageOffset + kPageBytes - m_size % kPageBytes) % kPageBytes;
    std::uint64_t end = start;
    for (std::string_view part : parts) {
        while (!part.empty()) {
            const ssize_t n = wixen::kernel::retryOnInterrupt(
                [&] { return ::pwrite(m_fd.get(), part.data(), part.size(), off_t(end)); });
            if (n <= 0) {
                const int saved = n == 0 ? ENOSPC : errno;
                // Give back what a partial write took, so the disk is no
                // fuller than before the failed call.
                if (::ftruncate(m_fd.get(), off_t(m_size)) != 0) {
                    // Nothing more to do: the unlinked file goes at close.
                }
                error = std::strerror(saved);
                return std::nullopt;
            }
            part.remove_prefix(std::size_t(n));
            end += std::uint64_t(n);
        }
    }
    m_size = end;
    // Writeback of what was just written starts now, and what was written
    // before leaves the page cache (it is read back rarely, a block at a
    // time). Left to the kernel, a flood piles up gigabytes of dirty pages
    // until the kernel throttles the writer, and the writer is the
    // user-interface thread: it stalled for tens of milliseconds at a time.
    ::sync_file_range(m_fd.get(), off_t(start), off_t(end - start), SYNC_FILE_RANGE_WRITE);
    ::posix_fadvise(m_fd.get(), off_t(m_cachedFrom), off_t(start - m_cachedFrom), POSIX_FADV_DONTNEED);
    m_cachedFrom = start;
    return start;
}

bool SpillFile::Read(std::uint64_t offset, void *data, std::size_t size) const
{
    char *bytes = static_cast<char *>(data);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = wixen::kernel::retryOnInterrupt([&] {
            return ::pread(m_fd.get(), bytes + done, size - done, off_t(offset + done));
        });
        if (n <= 0) {
            return false;
        }
        done += std::size_t(n);
    }
    return true;
}

void SpillFile::Release(std::uint64_t offset, std::uint64_t size)
{
    // File systems without hole punching keep the space until the file
    // closes, which is no worse than before.
    ::fallocate(m_fd.get(), FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, off_t(offset), off_t(size));
}
