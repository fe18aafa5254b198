#include "platform/FileWriterThread.h"

#include <cerrno>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include <algorithm>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

// One piece of the file: bytes, or a range of another file.
struct Piece {
    std::string bytes;
    UniqueFd source;
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
    bool bAdvised = false; // the kernel was asked to read the range ahead
};

// What was copied from other files leaves the page cache again, as their
// owner keeps them (a spill file is read back rarely). Each request drains
// the page lists of every processor, so the ranges of one file are
// gathered and given back in one request at the end.
class CopiedRanges
{
public:
    void Add(Piece &piece)
    {
        struct stat status {};
        if (::fstat(piece.source.get(), &status) != 0) {
            return;
        }
        if (m_source && (status.st_dev != m_device || status.st_ino != m_inode)) {
            Release(); // another file: the first one's ranges go now
        }
        if (!m_source) {
            m_source = std::move(piece.source);
            m_device = status.st_dev;
            m_inode = status.st_ino;
            m_from = piece.offset;
            m_to = piece.offset + piece.length;
            return;
        }
        m_from = std::min(m_from, piece.offset);
        m_to = std::max(m_to, piece.offset + piece.length);
    }
    void Release()
    {
        if (m_source) {
            ::posix_fadvise(m_source.get(), off_t(m_from), off_t(m_to - m_from), POSIX_FADV_DONTNEED);
            m_source.reset();
        }
    }
    ~CopiedRanges() { Release(); }

private:
    UniqueFd m_source;
    dev_t m_device = 0;
    ino_t m_inode = 0;
    std::uint64_t m_from = 0;
    std::uint64_t m_to = 0;
};

} // namespace

struct FileWriterThread::Shared {
    explicit Shared(std::size_t capacity) : capacity(capacity) { }

    const std::size_t capacity;
    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    std::deque<Piece> pieces;
    std::size_t chunkCount = 0; // of `pieces`, those that hold bytes
    bool bBusy = false;         // a piece is being written
    bool bCommit = false;
    bool bStop = false;
    State state = State::Writing;
    int error = 0;
    std::uint64_t written = 0;
    // Used by the thread alone once it runs.
    wixen::files::FileReplacement file;

    // The thread: writes the pieces as they come, then commits; stops
    // early, leaving the target as it was, when asked to or on a failure.
    void Run()
    {
        // Destroyed last, after the caller has been told how it ended.
        CopiedRanges copied;
        for (;;) {
            Piece piece;
            {
                std::unique_lock lock(mutex);
                bBusy = false;
                if (pieces.empty()) {
                    changed.notify_all(); // drained
                }
                changed.wait(lock, [this] { return bStop || bCommit || !pieces.empty(); });
                if (bStop) {
                    break;
                }
                if (pieces.empty()) {
                    lock.unlock();
                    // Not under the lock: the flush may take a while, and the
                    // caller looks in meanwhile.
                    const bool bCommitted = file.Commit();
                    const int failure = bCommitted ? 0 : errno;
                    lock.lock();
                    error = failure;
                    state = bCommitted ? State::Done : State::Failed;
                    changed.notify_all();
                    return;
                }
                // Ranges that wait are read ahead while this one is copied:
                // copied one after the other, each would wait for the disk.
                for (Piece &waiting : pieces) {
                    if (waiting.source && !waiting.bAdvised) {
                        ::posix_fadvise(waiting.source.get(), off_t(waiting.offset), off_t(waiting.length),
                                        POSIX_FADV_WILLNEED);
                        waiting.bAdvised = true;
                    }
                }
                piece = std::move(pieces.front());
                pieces.pop_front();
                if (!piece.source) {
                    --chunkCount;
                }
                bBusy = true;
                // The caller is woken when half the room is free, not for
                // every piece: it then hands several over at once.
                if (piece.source ? pieces.size() - chunkCount == kRangeCapacity / 2 : chunkCount == capacity / 2) {
                    changed.notify_all();
                }
            }
            bool bWritten = false;
            std::uint64_t size = 0;
            if (piece.source) {
                bWritten = file.CopyFrom(piece.source.get(), piece.offset, piece.length);
                size = piece.length;
                copied.Add(piece);
            } else {
                bWritten = file.Write(piece.bytes);
                size = piece.bytes.size();
            }
            if (!bWritten) {
                const int failure = errno;
                std::lock_guard lock(mutex);
                error = failure;
                state = State::Failed;
                bBusy = false;
                changed.notify_all();
                return;
            }
            {
                std::lock_guard lock(mutex);
                written += size;
            }
            file.WriteBack();
        }
        file.Discard();
    }
};

FileWriterThread::FileWriterThread(std::size_t capacity)
    : m_pShared(std::make_shared<Shared>(capacity > 0 ? capacity : 1))
{
}

FileWriterThread::~FileWriterThread()
{
    {
        std::lock_guard lock(m_pShared->mutex);
        // Dropped before it is done (a cancelled save): what still waits is
        // not written; a flush already under way ends as it would.
        if (m_pShared->state == State::Writing) {
            m_pShared->bStop = true;
        }
    }
    m_pShared->changed.notify_all();
}

bool FileWriterThread::Begin(const std::string &path, const wixen::files::ReplaceOptions &options)
{
    if (!m_pShared->file.Begin(path, options)) {
        return false;
    }
    // The thread owns what it shares with this object, so it may outlive
    // it: one that is cancelled while the disk holds it up is not waited for.
    std::thread([shared = m_pShared] { shared->Run(); }).detach();
    return true;
}

bool FileWriterThread::Write(std::string &chunk)
{
    {
        std::lock_guard lock(m_pShared->mutex);
        if (m_pShared->chunkCount >= m_pShared->capacity || m_pShared->state != State::Writing) {
            return false;
        }
        m_pShared->pieces.emplace_back().bytes.swap(chunk);
        ++m_pShared->chunkCount;
    }
    m_pShared->changed.notify_all();
    return true;
}

bool FileWriterThread::Copy(UniqueFd &source, std::uint64_t offset, std::uint64_t length)
{
    {
        std::lock_guard lock(m_pShared->mutex);
        if (m_pShared->pieces.size() - m_pShared->chunkCount >= kRangeCapacity
            || m_pShared->state != State::Writing) {
            return false;
        }
        Piece &piece = m_pShared->pieces.emplace_back();
        piece.source = std::move(source);
        piece.offset = offset;
        piece.length = length;
    }
    m_pShared->changed.notify_all();
    return true;
}

void FileWriterThread::Commit()
{
    {
        std::lock_guard lock(m_pShared->mutex);
        m_pShared->bCommit = true;
    }
    m_pShared->changed.notify_all();
}

FileWriterThread::State FileWriterThread::Poll(int *error) const
{
    std::lock_guard lock(m_pShared->mutex);
    if (error != nullptr) {
        *error = m_pShared->error;
    }
    return m_pShared->state;
}

bool FileWriterThread::Drained() const
{
    std::lock_guard lock(m_pShared->mutex);
    return (m_pShared->pieces.empty() && !m_pShared->bBusy) || m_pShared->state != State::Writing;
}

std::uint64_t FileWriterThread::Written() const
{
    std::lock_guard lock(m_pShared->mutex);
    return m_pShared->written;
}

void FileWriterThread::Wait(std::chrono::nanoseconds most) const
{
    std::unique_lock lock(m_pShared->mutex);
    const std::size_t waiting = m_pShared->pieces.size();
    const bool bBusy = m_pShared->bBusy;
    m_pShared->changed.wait_for(lock, most, [&] {
        return m_pShared->pieces.size() != waiting || m_pShared->bBusy != bBusy
            || m_pShared->state != State::Writing;
    });
}
