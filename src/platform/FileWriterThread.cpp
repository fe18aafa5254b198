#include "platform/FileWriterThread.h"

#include <cerrno>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

struct FileWriterThread::Shared {
    explicit Shared(std::size_t capacity) : capacity(capacity) { }

    const std::size_t capacity;
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::string> chunks;
    bool bCommit = false;
    bool bStop = false;
    State state = State::Writing;
    int error = 0;
    // Used by the thread alone once it runs.
    wixen::files::FileReplacement file;

    // The thread: writes the chunks as they come, then commits; stops
    // early, leaving the target as it was, when asked to or on a failure.
    void Run()
    {
        for (;;) {
            std::string chunk;
            {
                std::unique_lock lock(mutex);
                changed.wait(lock, [this] { return bStop || bCommit || !chunks.empty(); });
                if (bStop) {
                    break;
                }
                if (chunks.empty()) {
                    lock.unlock();
                    // Not under the lock: the flush may take a while, and the
                    // caller looks in meanwhile.
                    const bool bCommitted = file.Commit();
                    const int failure = bCommitted ? 0 : errno;
                    lock.lock();
                    error = failure;
                    state = bCommitted ? State::Done : State::Failed;
                    return;
                }
                chunk.swap(chunks.front());
                chunks.pop_front();
            }
            changed.notify_all();
            if (!file.Write(chunk)) {
                const int failure = errno;
                std::lock_guard lock(mutex);
                error = failure;
                state = State::Failed;
                return;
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
        if (m_pShared->chunks.size() >= m_pShared->capacity || m_pShared->state != State::Writing) {
            return false;
        }
        m_pShared->chunks.emplace_back().swap(chunk);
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
