#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include "platform/UniqueHandle.h"

// The child's input side of a session: what the owner writes is queued and
// written, whole and in order, on a thread of its own as fast as the child
// takes it, so the owner never waits for a child that does not read.
class InputWriter
{
public:
    InputWriter() = default;
    ~InputWriter();
    InputWriter(const InputWriter &) = delete;
    InputWriter &operator=(const InputWriter &) = delete;

    // Takes `input` (the child's input write end) and starts the writer.
    // FALSE, with the last-error code set, when that cannot be done; the
    // handle is released then too.
    BOOL Start(HANDLE input);
    // Queues `bytes` behind what is already queued. False once stopped, or
    // after a write failed (the child's input is gone).
    bool Push(std::string bytes);
    // Bytes queued and not yet taken by the child.
    std::size_t Queued() const;
    // Drops what is queued, ends the writer and releases the input end; the
    // child sees end of input once no one else holds it.
    void Stop();

private:
    void Run();

    UniqueHandle m_hInput;
    UniqueHandle m_hStop; // wakes a write that waits for room
    mutable std::mutex m_mutex;
    std::condition_variable m_queued;
    // Texts in order; the front one is written from m_nFrontDone on. Only
    // the writer removes texts, so it writes the front without the lock.
    std::deque<std::string> m_pending;
    std::size_t m_nFrontDone = 0;
    std::size_t m_nQueued = 0;
    bool m_bStarted = false;
    bool m_bStopping = false;
    bool m_bFailed = false;
    std::thread m_thread;
};
