#include "pane/TerminalGridWorker.h"

#include <algorithm>

#include "pane/TerminalGrid.h"

namespace {

// The grid's lock is held for one slice at a time, so a key or a paint
// waits at most that long for it.
constexpr std::size_t kSliceBytes = 4096;

} // namespace

TerminalGridWorker::TerminalGridWorker(TerminalGrid &grid, std::function<void()> parsed)
    : m_grid(grid), m_parsed(std::move(parsed)), m_thread([this] { Run(); })
{
}

TerminalGridWorker::~TerminalGridWorker()
{
    {
        const std::lock_guard lock(m_mutex);
        m_bStop = true;
    }
    m_work.notify_one();
    m_thread.join();
}

bool TerminalGridWorker::Feed(const char *data, std::size_t size)
{
    std::unique_lock lock(m_mutex);
    if (size <= kMaxParsedAtOnce && m_pending.empty() && !m_bParsing) {
        // Only this thread gives the worker work, so it stays idle meanwhile.
        lock.unlock();
        m_grid.Feed(data, size);
        return true;
    }
    while (size > 0) {
        // Waiting until half the cap is free hands the bytes over in pieces
        // of a useful size instead of a wake-up for every slice.
        if (Unparsed() >= kMaxUnparsed) {
            m_bWaiting = true;
            m_room.wait(lock, [this] { return Unparsed() <= kMaxUnparsed / 2; });
            m_bWaiting = false;
        }
        const std::size_t taken = std::min(size, kMaxUnparsed - Unparsed());
        const bool wasIdle = m_pending.empty();
        m_pending.append(data, taken);
        data += taken;
        size -= taken;
        if (wasIdle) {
            m_work.notify_one();
        }
    }
    return false;
}

void TerminalGridWorker::Flush()
{
    std::unique_lock lock(m_mutex);
    m_bWaiting = true;
    m_room.wait(lock, [this] { return m_pending.empty() && !m_bParsing; });
    m_bWaiting = false;
}

void TerminalGridWorker::Discard()
{
    std::unique_lock lock(m_mutex);
    m_pending.clear();
    m_bDropBatch = m_bParsing;
    m_bWaiting = true;
    m_room.wait(lock, [this] { return !m_bParsing; });
    m_bWaiting = false;
}

void TerminalGridWorker::Run()
{
    std::string batch;
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_work.wait(lock, [this] { return m_bStop || !m_pending.empty(); });
        if (m_bStop) {
            return;
        }
        batch.swap(m_pending);
        m_pending.clear();
        m_bParsing = true;
        m_batchLeft = batch.size();
        for (std::size_t at = 0; at < batch.size() && !m_bDropBatch && !m_bStop;) {
            const std::size_t slice = std::min(kSliceBytes, batch.size() - at);
            lock.unlock();
            m_grid.Feed(batch.data() + at, slice);
            lock.lock();
            at += slice;
            m_batchLeft -= slice;
            if (m_bWaiting && Unparsed() <= kMaxUnparsed / 2) {
                m_room.notify_all();
            }
        }
        m_batchLeft = 0;
        m_bParsing = false;
        m_bDropBatch = false;
        if (m_bWaiting) {
            m_room.notify_all();
        }
        lock.unlock();
        m_parsed();
        lock.lock();
    }
}
