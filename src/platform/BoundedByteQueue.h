#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

#include "platform/StopSignal.h"
#include "platform/UniqueFd.h"

// A bounded first-in first-out buffer of bytes between producer threads and
// one consumer that empties it in batches (the reader thread and the user
// interface's output pane).
//
// The bytes are held in blocks. A producer with a large block (a read of
// 16 KiB or more) hands it over by swapping buffers (WriteBlock) and gets an
// empty one back to read into next; the consumer takes the oldest block the
// same way (TakeBlock). So a large block is never copied between the read
// and the consumer. Small writes, and small blocks, are copied into the
// newest block that has room, which keeps memory near the capacity.
//
// A producer that finds too little room waits until the consumer has made
// room, until its stop signal is raised or until the queue is closed, so a
// stopping producer never hangs on a delivery. It sleeps in one poll() on
// the queue's own "room made" eventfd, which the consumer side signals, and
// on its stop signal's. A write of up to the capacity goes in whole or not
// at all, so two producers never interleave inside one write of that size.
//
// The consumer is woken through a callback instead of a wait of its own:
// the first write after a drain has begun calls `wakeConsumer` once (from
// the writing thread, outside the lock), and no further call is made until
// the consumer begins its next drain. That keeps the consumer's wake-ups at
// one per batch however small the writes are. A consumer that comes back on
// its own (EndDrainPaced: a timer of its own while output streams in) is
// not woken by writes at all, only by a writer that finds no room.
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
    // Appends the first `size` bytes of `block` without copying them:
    // `block` becomes an emptied buffer of the queue's (resized to the size
    // it had) for the caller to fill next. Waits and gives up as Write does;
    // on giving up `block` is left as it was. A block larger than the
    // capacity is written by Write.
    bool WriteBlock(std::vector<char> &block, std::size_t size, const StopSignal *stop);

    // Consumer side. BeginDrain marks the start of a batch: a write from now
    // on wakes the consumer again. TakeBlock hands the oldest block over
    // without waiting: `block` receives it (its bytes are the first `*size`)
    // and what `block` held goes back to the queue for reuse; false when the
    // queue is empty. Read copies up to `maxBytes` instead and returns how
    // many it took. EndDrain wakes the consumer again when bytes are left
    // over and no wake-up is on its way.
    void BeginDrain();
    bool TakeBlock(std::vector<char> &block, std::size_t *size);
    std::size_t Read(char *out, std::size_t maxBytes);
    void EndDrain();
    // Ends a drain for a consumer that will begin the next one by itself
    // soon: writes do not wake it meanwhile, except a writer that finds too
    // little room, which wakes it once instead of waiting for it.
    void EndDrainPaced();

    std::size_t Size() const;

    // How many bytes producers may fill it with, at most the capacity (the
    // capacity at first): a slow consumer lowers it so that what it takes
    // next was written not long ago. A write to an empty queue always goes in.
    void SetFillLimit(std::size_t bytes);

    // Makes waiting and later writes fail; for the consumer's shutdown.
    void Close();

private:
    struct Block {
        std::vector<char> bytes;
        std::size_t begin = 0; // the first byte not yet taken
        std::size_t end = 0;   // one past the last byte written
    };

    // Waits, holding `lock` between waits, until `wanted` bytes fit; false
    // when the writer is to give up (closed, or stopped without room).
    bool WaitForRoom(std::unique_lock<std::mutex> &lock, std::size_t wanted, const StopSignal *stop);
    // Caller holds m_mutex.
    bool HasRoomFor(std::size_t wanted) const { return m_size == 0 || m_size + wanted <= m_fillLimit; }
    void Append(const char *data, std::size_t size);
    std::vector<char> SpareBuffer(std::size_t size);
    void Recycle(std::vector<char> buffer);
    bool TakeWakeRequest();
    // Caller holds m_mutex: whether a writer about to wait for room must
    // wake a paced consumer first.
    bool TakePacedWake();
    void MadeRoom(std::unique_lock<std::mutex> &lock);
    void WakeWriters();

    const std::function<void()> m_wakeConsumer;
    const std::size_t m_capacity;
    std::size_t m_fillLimit; // producers wait while this much is held; guarded by m_mutex
    mutable std::mutex m_mutex;
    std::deque<Block> m_blocks;
    std::vector<std::vector<char>> m_spare; // emptied buffers kept for reuse
    const UniqueFd m_roomMade; // an eventfd, signalled whenever room is made or the queue closes
    std::size_t m_size = 0;   // bytes held
    std::size_t m_nWaitingWriters = 0;
    bool m_bWakePending = false;
    bool m_bPaced = false; // the consumer comes back by itself (EndDrainPaced)
    bool m_bClosed = false;
};
