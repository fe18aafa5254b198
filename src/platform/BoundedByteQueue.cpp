#include "platform/BoundedByteQueue.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <utility>

#include "platform/Kernel.h"

namespace {

// How often a waiting writer looks at its stop event. The event is a file
// descriptor, not something the condition variable can wait on, so the
// writer polls it between timed waits.
constexpr std::chrono::milliseconds kStopPollInterval(10);

bool IsSignalled(HANDLE event)
{
    return event != nullptr && WaitForSingleObject(event, 0) == WAIT_OBJECT_0;
}

} // namespace

BoundedByteQueue::BoundedByteQueue(std::function<void()> wakeConsumer, std::size_t capacity)
    : m_wakeConsumer(std::move(wakeConsumer))
    , m_buffer(std::max<std::size_t>(capacity, 1))
{
}

BoundedByteQueue::~BoundedByteQueue() = default;

bool BoundedByteQueue::Write(const char *data, std::size_t size, HANDLE stopEvent)
{
    while (size > 0) {
        const std::size_t piece = std::min(size, m_buffer.size());
        bool wake = false;
        {
            std::unique_lock lock(m_mutex);
            while (!m_bClosed && m_buffer.size() - m_size < piece) {
                ++m_nWaitingWriters;
                if (stopEvent == nullptr) {
                    m_roomMade.wait(lock);
                } else {
                    m_roomMade.wait_for(lock, kStopPollInterval);
                }
                --m_nWaitingWriters;
                if (m_buffer.size() - m_size >= piece) {
                    break;
                }
                if (stopEvent != nullptr) {
                    lock.unlock();
                    const bool stopped = IsSignalled(stopEvent);
                    lock.lock();
                    if (stopped) {
                        return false;
                    }
                }
            }
            if (m_bClosed) {
                return false;
            }
            Append(data, piece);
            wake = TakeWakeRequest();
        }
        if (wake && m_wakeConsumer) {
            m_wakeConsumer();
        }
        data += piece;
        size -= piece;
    }
    return true;
}

void BoundedByteQueue::BeginDrain()
{
    std::lock_guard lock(m_mutex);
    m_bWakePending = false;
}

std::size_t BoundedByteQueue::Read(char *out, std::size_t maxBytes)
{
    std::size_t taken = 0;
    bool writersWaiting = false;
    {
        std::lock_guard lock(m_mutex);
        taken = std::min(maxBytes, m_size);
        if (taken == 0) {
            return 0;
        }
        const std::size_t first = std::min(taken, m_buffer.size() - m_head);
        std::memcpy(out, m_buffer.data() + m_head, first);
        std::memcpy(out + first, m_buffer.data(), taken - first);
        m_head = (m_head + taken) % m_buffer.size();
        m_size -= taken;
        writersWaiting = m_nWaitingWriters > 0;
    }
    if (writersWaiting) {
        m_roomMade.notify_all();
    }
    return taken;
}

void BoundedByteQueue::EndDrain()
{
    bool wake = false;
    {
        std::lock_guard lock(m_mutex);
        wake = m_size > 0 && TakeWakeRequest();
    }
    if (wake && m_wakeConsumer) {
        m_wakeConsumer();
    }
}

std::size_t BoundedByteQueue::Size() const
{
    std::lock_guard lock(m_mutex);
    return m_size;
}

void BoundedByteQueue::Close()
{
    {
        std::lock_guard lock(m_mutex);
        m_bClosed = true;
    }
    m_roomMade.notify_all();
}

void BoundedByteQueue::Append(const char *data, std::size_t size)
{
    const std::size_t tail = (m_head + m_size) % m_buffer.size();
    const std::size_t first = std::min(size, m_buffer.size() - tail);
    std::memcpy(m_buffer.data() + tail, data, first);
    std::memcpy(m_buffer.data(), data + first, size - first);
    m_size += size;
}

bool BoundedByteQueue::TakeWakeRequest()
{
    if (m_bWakePending) {
        return false;
    }
    m_bWakePending = true;
    return true;
}
