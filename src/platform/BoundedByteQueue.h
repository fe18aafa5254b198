#pragma once

#include <cstddef>
#include <functional>
#include <mutex>
#include <vector>

#include "platform/StopSignal.h"
#include "platform/UniqueFd.h"

// A bounded first-in first-out buffer of bytes between producer threads and
// one consumer that empties it in batches (the reader thread and the user
// interface's output pane).
//
// A producer that finds too little room waits until the consumer has made
// room, until its stop signal is raised or until the queue is closed, so a
// stopping producer never hangs on a delivery. It sleeps in one poll() on
// the queue's own "room made" eventfd, which the consumer side signals, and
// on its stop signal's. A write of up to the capacity
// goes in whole or not at all, so two producers never interleave inside one
// write of that size.
//
// The consumer is woken through a callback instead of a wait of its own:
// the first write after a drain has begun calls `wakeConsumer` once (from
// the writing thread, outside the lock), and no further call is made until
// the consumer begins its next drain. That keeps the consumer's wake-ups at
// one per batch however small the writes are.
class BoundedByteQueue
{
public:
    static constexpr std::size_t kDefaultCapacity = std::size_t(1) << 20;

    // Throws std::system_error when no eventfd can be made.
    explicit BoundedByteQueue(std::function<void()> wakeConsumer,
                              std::size_t capacity = kDefaultCapacity);
    ~BoundedByteQueue();

    BoundedByteQueue(const BoundedByteQueue &) = delete;
    BoundedByteQueue &operator=(const BoundedByteQueue &) = delete;

    // Appends `size` bytes, waiting for room as long as needed. More than the
    // capacity is written in pieces of the capacity. Returns false when it
    // gave up: `stop` (may be null) was raised while it waited, or the queue
    // is closed; what was written before stays in the queue.
    bool Write(const char *data, std::size_t size, const StopSignal *stop);

    // Consumer side. BeginDrain marks the start of a batch: a write from now
    // on wakes the consumer again. Read takes up to `maxBytes` without
    // waiting and returns how many it took. EndDrain wakes the consumer again
    // when bytes are left over and no wake-up is on its way.
    void BeginDrain();
    std::size_t Read(char *out, std::size_t maxBytes);
    void EndDrain();

    std::size_t Size() const;

    // How many bytes producers may fill it with, at most the capacity (the
    // capacity at first): a slow consumer lowers it so that what it takes
    // next was written not long ago. A write to an empty queue always goes in.
    void SetFillLimit(std::size_t bytes);

    // Makes waiting and later writes fail; for the consumer's shutdown.
    void Close();

private:
    // Caller holds m_mutex.
    void Append(const char *data, std::size_t size);
    bool TakeWakeRequest();
    // One wait for room for `wanted` bytes; false when the writer is to give
    // up (its stop signal was raised and there is still no room).
    bool WaitForRoom(std::unique_lock<std::mutex> &lock, std::size_t wanted, const StopSignal *stop);
    // Caller holds m_mutex.
    bool HasRoomFor(std::size_t wanted) const { return m_size == 0 || m_size + wanted <= m_fillLimit; }
    void WakeWriters();

    const std::function<void()> m_wakeConsumer;
    mutable std::mutex m_mutex;
    std::vector<char> m_buffer;
    std::size_t m_fillLimit; // producers wait while this much is held
    const UniqueFd m_roomMade; // an eventfd, signalled whenever room is made or the queue closes
    std::size_t m_head = 0;   // index of the oldest byte
    std::size_t m_size = 0;   // bytes held
    std::size_t m_nWaitingWriters = 0;
    bool m_bWakePending = false;
    bool m_bClosed = false;
};
