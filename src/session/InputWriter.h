#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include "platform/UniqueFd.h"

// The child's input side of a session: what the owner writes is queued and
// written, whole and in order, on a thread of its own as fast as the child
// takes it, so the owner never waits for a child that does not read. What
// the input takes at once, with nothing queued ahead, is written at once.
class InputWriter
{
public:
    InputWriter() = default;
    ~InputWriter();
    InputWriter(const InputWriter &) = delete;
    InputWriter &operator=(const InputWriter &) = delete;

    // Takes `input` (the child's input write end, made non-blocking here)
    // and starts the writer. 0, or the errno of the failure; the descriptor
    // is released then too.
    int Start(UniqueFd input);
    // Queues `bytes` behind what is already queued. False once stopped, or
    // after a write failed (the child's input is gone).
    bool Push(std::string bytes);
    // Bytes queued and not yet taken by the child.
    std::size_t Queued() const;
    // Drops everything queued, the text being written included, and returns
    // once the writer has let go of it: nothing more of it reaches the child
    // after this. Later pushes are written as usual.
    void Drop();
    // Drops what is queued, ends the writer and releases the input end; the
    // child sees end of input once no one else holds it.
    void Stop();

private:
    void Run();

    UniqueFd m_input;
    UniqueFd m_wake; // an eventfd: wakes a write that waits for room, to drop or stop
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    // Texts in order, after the one being written.
    std::deque<std::string> m_pending;
    std::size_t m_nPending = 0;      // bytes in m_pending
    std::size_t m_nCurrentLeft = 0;  // bytes of the text being written not yet taken
    bool m_bWriting = false;         // the writer is in a write, without the lock
    bool m_bDropCurrent = false;
    bool m_bStarted = false;
    bool m_bStopping = false;
    bool m_bFailed = false;
    std::thread m_thread;
};
