#include "platform/BoundedByteQueue.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <utility>

#include <system_error>

#include "platform/Descriptors.h"

BoundedByteQueue::BoundedByteQueue(std::function<void()> wakeConsumer, std::size_t capacity)
    : m_wakeConsumer(std::move(wakeConsumer))
    , m_buffer(std::max<std::size_t>(capacity, 1))
    , m_fillLimit(m_buffer.size())
    , m_roomMade(wixen::posix::OpenEvent())
{
    if (!m_roomMade) {
        throw std::system_error(errno, std::generic_category(), "eventfd");
    }
}

BoundedByteQueue::~BoundedByteQueue() = default;

bool BoundedByteQueue::Write(const char *data, std::size_t size, const StopSignal *stop)
{
    while (size > 0) {
        const std::size_t piece = std::min(size, m_buffer.size());
        bool wake = false;
        {
            std::unique_lock lock(m_mutex);
            while (!m_bClosed && !HasRoomFor(piece)) {
                if (!WaitForRoom(lock, piece, stop)) {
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

void BoundedByteQueue::SetFillLimit(std::size_t bytes)
{
    {
        std::lock_guard lock(m_mutex);
        m_fillLimit = std::clamp<std::size_t>(bytes, 1, m_buffer.size());
    }
    // A raised limit may make room for a waiting writer.
    WakeWriters();
}

void BoundedByteQueue::Close()
{
    {
        std::lock_guard lock(m_mutex);
        m_bClosed = true;
    }
    WakeWriters();
}

bool BoundedByteQueue::WaitForRoom(std::unique_lock<std::mutex> &lock, std::size_t wanted, const StopSignal *stop)
{
    ++m_nWaitingWriters;
    // Cleared only by a writer that has just found too little room, under
    // the lock, so a wake-up from a later read cannot be lost.
    wixen::posix::ClearEvent(m_roomMade.get());
    lock.unlock();
    enum Slot { RoomMade, StopAsked, SlotCount };
    pollfd entries[SlotCount] = {{m_roomMade.get(), POLLIN, 0}, {stop ? stop->Descriptor() : -1, POLLIN, 0}};
    const int ready = wixen::posix::Poll(entries, stop ? SlotCount : 1, -1);
    lock.lock();
    --m_nWaitingWriters;
    // A failed wait (which valid descriptors never see) counts as a stop, so
    // that no writer spins on it.
    const bool stopped = ready < 0 || (stop && stop->Raised());
    // Room made at the same moment as the stop still takes the write.
    return !stopped || m_bClosed || HasRoomFor(wanted);
}

void BoundedByteQueue::WakeWriters()
{
    wixen::posix::SignalEvent(m_roomMade.get());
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
