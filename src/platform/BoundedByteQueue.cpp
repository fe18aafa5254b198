#include "platform/BoundedByteQueue.h"

#include <algorithm>
#include <cstring>
#include <system_error>
#include <utility>

#include "platform/Descriptors.h"

namespace {

// The least a block made for small writes holds, so that a run of them
// fills one block instead of many and the consumer takes them in one piece.
constexpr std::size_t kSmallWritesBlock = 64 * 1024;
// A whole block smaller than this is copied as a small write is.
constexpr std::size_t kSmallestSwappedBlock = 16 * 1024;
// How many emptied buffers wait for reuse; more are freed.
constexpr std::size_t kMostSpareBuffers = 4;

} // namespace

BoundedByteQueue::BoundedByteQueue(std::function<void()> wakeConsumer, std::size_t capacity)
    : m_wakeConsumer(std::move(wakeConsumer))
    , m_capacity(std::max<std::size_t>(capacity, 1))
    , m_fillLimit(m_capacity)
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
        const std::size_t piece = std::min(size, m_capacity);
        bool wake = false;
        {
            std::unique_lock lock(m_mutex);
            if (!WaitForRoom(lock, piece, stop)) {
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

bool BoundedByteQueue::WriteBlock(std::vector<char> &block, std::size_t size, const StopSignal *stop)
{
    if (size == 0) {
        return true;
    }
    // A small block is copied next to what came before, so that a child
    // writing a line at a time neither fills the queue with mostly empty
    // buffers nor hands the consumer many tiny blocks.
    if (size < kSmallestSwappedBlock || size > m_capacity || size > block.size()) {
        return Write(block.data(), std::min(size, block.size()), stop);
    }
    bool wake = false;
    {
        std::unique_lock lock(m_mutex);
        if (!WaitForRoom(lock, size, stop)) {
            return false;
        }
        const std::size_t length = block.size();
        m_blocks.push_back(Block{std::move(block), 0, size});
        m_size += size;
        block = SpareBuffer(length);
        wake = TakeWakeRequest();
    }
    if (wake && m_wakeConsumer) {
        m_wakeConsumer();
    }
    return true;
}

void BoundedByteQueue::BeginDrain()
{
    std::lock_guard lock(m_mutex);
    m_bWakePending = false;
    m_bPaced = false;
}

bool BoundedByteQueue::TakeBlock(std::vector<char> &block, std::size_t *size)
{
    std::unique_lock lock(m_mutex);
    if (m_blocks.empty()) {
        *size = 0;
        return false;
    }
    Block &front = m_blocks.front();
    if (front.begin > 0) {
        // Partly taken by Read before: what is left moves to the start.
        std::memmove(front.bytes.data(), front.bytes.data() + front.begin, front.end - front.begin);
        front.end -= front.begin;
        front.begin = 0;
    }
    *size = front.end;
    std::swap(block, front.bytes);
    m_size -= front.end;
    Recycle(std::move(front.bytes));
    m_blocks.pop_front();
    MadeRoom(lock);
    return true;
}

std::size_t BoundedByteQueue::Read(char *out, std::size_t maxBytes)
{
    std::unique_lock lock(m_mutex);
    std::size_t taken = 0;
    while (taken < maxBytes && !m_blocks.empty()) {
        Block &front = m_blocks.front();
        const std::size_t piece = std::min(maxBytes - taken, front.end - front.begin);
        std::memcpy(out + taken, front.bytes.data() + front.begin, piece);
        front.begin += piece;
        taken += piece;
        if (front.begin == front.end) {
            Recycle(std::move(front.bytes));
            m_blocks.pop_front();
        }
    }
    m_size -= taken;
    if (taken > 0) {
        MadeRoom(lock);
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

void BoundedByteQueue::EndDrainPaced()
{
    std::lock_guard lock(m_mutex);
    // As though a wake-up were on its way: the consumer's own return is.
    m_bWakePending = true;
    m_bPaced = true;
}

std::size_t BoundedByteQueue::Size() const
{
    std::lock_guard lock(m_mutex);
    return m_size;
}

void BoundedByteQueue::SetFillLimit(std::size_t bytes)
{
    bool wake = false;
    {
        std::lock_guard lock(m_mutex);
        const std::size_t limit = std::clamp<std::size_t>(bytes, 1, m_capacity);
        // A raised limit may make room for a waiting writer.
        wake = limit > m_fillLimit && m_nWaitingWriters > 0;
        m_fillLimit = limit;
    }
    if (wake) {
        WakeWriters();
    }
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
    while (!m_bClosed && !HasRoomFor(wanted)) {
        if (TakePacedWake() && m_wakeConsumer) {
            // The consumer would come back only at its own pace: a full
            // queue calls it now. The wake runs outside the lock, as every
            // other wake does, and room is looked for again after it.
            lock.unlock();
            m_wakeConsumer();
            lock.lock();
            continue;
        }
        ++m_nWaitingWriters;
        // Cleared only by a writer that has just found too little room,
        // under the lock, so a wake-up from a later read cannot be lost.
        wixen::posix::ClearEvent(m_roomMade.get());
        lock.unlock();
        enum Slot { RoomMade, StopAsked, SlotCount };
        pollfd entries[SlotCount] = {{m_roomMade.get(), POLLIN, 0}, {stop ? stop->Descriptor() : -1, POLLIN, 0}};
        const int ready = wixen::posix::Poll(entries, stop ? SlotCount : 1, -1);
        lock.lock();
        --m_nWaitingWriters;
        // A failed wait (which valid descriptors never see) counts as a
        // stop, so that no writer spins on it. Room made at the same moment
        // as the stop still takes the write.
        const bool stopped = ready < 0 || (stop && stop->Raised());
        if (stopped && !m_bClosed && !HasRoomFor(wanted)) {
            return false;
        }
    }
    return !m_bClosed;
}

void BoundedByteQueue::Append(const char *data, std::size_t size)
{
    if (m_blocks.empty() || m_blocks.back().bytes.size() - m_blocks.back().end < size) {
        m_blocks.push_back(Block{SpareBuffer(std::max(size, kSmallWritesBlock)), 0, 0});
    }
    Block &back = m_blocks.back();
    std::memcpy(back.bytes.data() + back.end, data, size);
    back.end += size;
    m_size += size;
}

std::vector<char> BoundedByteQueue::SpareBuffer(std::size_t size)
{
    std::vector<char> buffer;
    if (!m_spare.empty()) {
        buffer = std::move(m_spare.back());
        m_spare.pop_back();
    }
    buffer.resize(size);
    return buffer;
}

void BoundedByteQueue::Recycle(std::vector<char> buffer)
{
    if (m_spare.size() < kMostSpareBuffers && !buffer.empty()) {
        m_spare.push_back(std::move(buffer));
    }
}

bool BoundedByteQueue::TakePacedWake()
{
    if (!m_bPaced) {
        return false;
    }
    m_bPaced = false;
    return true;
}

bool BoundedByteQueue::TakeWakeRequest()
{
    if (m_bWakePending) {
        return false;
    }
    m_bWakePending = true;
    return true;
}

void BoundedByteQueue::MadeRoom(std::unique_lock<std::mutex> &lock)
{
    const bool writersWaiting = m_nWaitingWriters > 0;
    lock.unlock();
    if (writersWaiting) {
        WakeWriters();
    }
}

void BoundedByteQueue::WakeWriters()
{
    wixen::posix::SignalEvent(m_roomMade.get());
}
