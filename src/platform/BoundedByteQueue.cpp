#include "platform/BoundedByteQueue.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <utility>

#include "platform/Kernel.h"

namespace {

// Only when the queue's own event could not be made (no descriptor left):
// how often a writer then looks at its stop event between timed waits.
constexpr std::chrono::milliseconds kFallbackStopPoll(10);

bool IsSignalled(HANDLE event)
{
    return event != nullptr && WaitForSingleObject(event, 0) == WAIT_OBJECT_0;
}

} // namespace

BoundedByteQueue::BoundedByteQueue(std::function<void()> wakeConsumer, std::size_t capacity)
    : m_wakeConsumer(std::move(wakeConsumer))
    , m_buffer(std::max<std::size_t>(capacity, 1))
    , m_hRoomMade(CreateEventA(nullptr, TRUE, FALSE, nullptr))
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
                if (!WaitForRoom(lock, piece, stopEvent)) {
                    return false;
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
        WakeWriters();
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
    WakeWriters();
}

bool BoundedByteQueue::WaitForRoom(std::unique_lock<std::mutex> &lock, std::size_t wanted, HANDLE stopEvent)
{
    ++m_nWaitingWriters;
    bool stopped = false;
    if (stopEvent == nullptr) {
        m_roomMade.wait(lock);
    } else if (m_hRoomMade) {
        // Reset only by a writer that has just found too little room, under
        // the lock, so a wake-up from a later read cannot be lost.
        ResetEvent(m_hRoomMade.get());
        lock.unlock();
        enum WaitSlot { RoomMade, StopAsked, WaitSlotCount };
        HANDLE waited[WaitSlotCount];
        waited[RoomMade] = m_hRoomMade.get();
        waited[StopAsked] = stopEvent;
        const DWORD woken = WaitForMultipleObjects(WaitSlotCount, waited, FALSE, INFINITE);
        lock.lock();
        stopped = woken != WAIT_OBJECT_0 + RoomMade;
    } else {
        m_roomMade.wait_for(lock, kFallbackStopPoll);
        lock.unlock();
        stopped = IsSignalled(stopEvent);
        lock.lock();
    }
    --m_nWaitingWriters;
    // Room made at the same moment as the stop still takes the write.
    return !stopped || m_bClosed || m_buffer.size() - m_size >= wanted;
}

void BoundedByteQueue::WakeWriters()
{
    m_roomMade.notify_all();
    if (m_hRoomMade) {
        SetEvent(m_hRoomMade.get());
    }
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
