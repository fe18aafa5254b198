#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/ChildProcess.h"
#include "platform/PseudoTerminal.h"
#include "platform/StopSignal.h"
#include "platform/UniqueFd.h"
#include "session/InputWriter.h"
#include "session/SessionTypes.h"
#include "session/ShellEchoWatch.h"

// One session's descriptors, child and reader, shared through
// std::shared_ptr by the engine and the session's reader thread: each keeps
// it alive as long as it uses it, so nothing is released under either.
// Everything is released when the last of them lets go; on a terminal that
// closes the master and so hangs up the child's session.
class Session
{
public:
    // How much the reader takes from the child in one read.
    static constexpr std::size_t kReadBlock = 64 * 1024;

    // Throws std::system_error when the stop signal cannot be made.
    explicit Session(SessionTransport transport) : m_transport(transport), m_readBuffer(kReadBlock) { }
    // Releases in the engine's order: the child, its input (after the queued
    // input is dropped), its output.
    ~Session()
    {
        if (m_reader.joinable()) {
            m_reader.detach(); // only when the last user is the reader itself
        }
        m_child.reset();
        m_input.Stop();
        m_output.reset();
    }

    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    // Asks the reader to end: the flag for its look between two chunks,
    // which must cost no system call at 255 bytes a chunk, and the eventfd
    // for its waits.
    void RequestStop() { m_stop.Raise(); }
    bool StopRequested() const { return m_stop.Raised(); }

    // Called by the reader once it will touch the engine no more.
    void ReaderLeaves()
    {
        {
            std::lock_guard lock(m_readerMutex);
            m_bReaderLeft = true;
        }
        m_readerLeft.notify_all();
    }
    bool ReaderLeft() const
    {
        std::lock_guard lock(m_readerMutex);
        return m_bReaderLeft;
    }
    // Whether the reader has left within `bound`.
    bool WaitForReader(std::chrono::milliseconds bound)
    {
        std::unique_lock lock(m_readerMutex);
        return m_readerLeft.wait_for(lock, bound, [this] { return m_bReaderLeft; });
    }
    void WaitForReader()
    {
        std::unique_lock lock(m_readerMutex);
        m_readerLeft.wait(lock, [this] { return m_bReaderLeft; });
    }

    const SessionTransport m_transport;
    StopSignal m_stop;              // asks the reader to end
    std::thread m_reader;           // only the owner's thread touches it
    std::shared_ptr<wixen::kernel::ChildProcess> m_child;
    UniqueFd m_output;              // the output pipe's read end, or the terminal's master
    InputWriter m_input;            // holds the input pipe's write end, or a second master descriptor
    std::vector<char> m_readBuffer; // the reader's; allocated once per session
    // The owner's looks at the terminal (GetStatus), on the owner's thread.
    ShellEchoWatch m_shellEcho;
    std::optional<ReapedChildrenMark> m_shellReaped; // the shell's, once looked at

private:
    mutable std::mutex m_readerMutex;
    std::condition_variable m_readerLeft;
    bool m_bReaderLeft = false;
};
