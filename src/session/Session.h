#pragma once

#include <atomic>
#include <cstddef>
#include <vector>

#include "platform/Kernel.h"
#include "platform/UniqueHandle.h"
#include "session/InputWriter.h"
#include "session/SessionTypes.h"
#include "session/ShellEchoWatch.h"

// One session's kernel objects, shared through std::shared_ptr by the engine
// and the session's reader thread: each keeps it alive as long as it uses
// it, so nothing is released under either. Everything is released when the
// last of them lets go; on a terminal that closes the master and so hangs up
// the child's session.
class Session
{
public:
    // How much the reader takes from the child in one read.
    static constexpr std::size_t kReadBlock = 64 * 1024;

    explicit Session(SessionTransport transport) : m_transport(transport), m_readBuffer(kReadBlock) { }
    // Releases in the engine's order: the reader's thread and stop event,
    // the child, its input (after the queued input is dropped), its output.
    ~Session()
    {
        m_hThread.reset();
        m_hStopEvent.reset();
        m_hChildProcess.reset();
        m_input.Stop();
        m_hStdoutRead.reset();
    }

    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    // Asks the reader to end: the flag for its look between two chunks,
    // which must cost no system call at 255 bytes a chunk, and the event
    // for its waits.
    void RequestStop()
    {
        m_bStopRequested.store(true, std::memory_order_release);
        SetEvent(m_hStopEvent.get());
    }
    bool StopRequested() const { return m_bStopRequested.load(std::memory_order_acquire); }

    const SessionTransport m_transport;
    UniqueHandle m_hStopEvent;     // asks the reader to end
    UniqueHandle m_hThread;        // the reader; only the owner's thread touches it
    UniqueHandle m_hChildProcess;
    UniqueHandle m_hStdoutRead;    // the output pipe's read end, or the terminal's master
    InputWriter m_input;           // holds the input pipe's write end, or a second master handle
    std::vector<char> m_readBuffer; // the reader's; allocated once per session
    // Set by the reader once it will touch the engine no more.
    std::atomic<bool> m_bReaderLeft{false};
    // The owner's looks at the terminal (GetStatus), on the owner's thread.
    ShellEchoWatch m_shellEcho;

private:
    std::atomic<bool> m_bStopRequested{false};
};
