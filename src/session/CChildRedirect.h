#pragma once

#include <atomic>
#include <string>

#include "platform/Kernel.h"
#include "session/SessionTypes.h"

// The console session engine: runs one child process with its standard
// input, output and error on two pipes, and a reader thread that hands all
// the child writes to the sink (WriteStdOut) in chunks of at most 255 bytes.
// The engine reports its own notices and failures through the same sink.
// One object serves one session after another.
//
// Threads: the owner's thread calls Open, Printf, GetChildWorkingDirectory
// and Close; the session's reader thread runs the sink and, when the child's
// output pipe breaks or fails, closes the session itself. The two Close
// calls of one session are coordinated without a lock, through an atomic
// session state, so every handle is released exactly once and no handle is
// released while the other thread still uses it.
//
// The reader calls the sink through virtual dispatch, so a class that
// overrides the sink calls Close() in its own destructor: the reader must be
// gone before the object starts to lose its derived parts.
class CChildRedirect
{
public:
    explicit CChildRedirect(DWORD stopBoundMs = 5000); // how long Close waits for the reader
    virtual ~CChildRedirect();
    CChildRedirect(const CChildRedirect &) = delete;
    CChildRedirect &operator=(const CChildRedirect &) = delete;

    // Ends any previous session, then starts `commandLine` ("Cmd" for the
    // command interpreter) and its reader. On failure writes "Redirect
    // console error: <code in hex>\r\n" through WriteStdError, releases what
    // it made, and leaves the failure's code as the last-error code.
    BOOL Open(const char *commandLine);
    // Formats by printf's rules and writes the text to the child's standard
    // input in one write. FALSE when no session runs or the write fails.
    BOOL Printf(const char *format, ...) __attribute__((format(printf, 2, 3)));
    // The running child's current working directory; empty without one.
    std::string GetChildWorkingDirectory() const;

    // The transport of the next Open.
    void SetTransport(SessionTransport transport);
    SessionTransport GetTransport() const;
    // The terminal's size in cells: applied at each Open and at once to a
    // running terminal session (its foreground job gets SIGWINCH); pipes
    // have no size.
    void SetWindowSize(int rows, int columns);
    // Signals the running program as its key would. FALSE without a
    // session, and for EndOfInput over pipes (that would end the input for
    // good).
    BOOL SendControl(ControlKey key);
    SessionStatus GetStatus() const;

    // The most bytes, line end included, that a canonical terminal takes in
    // one line.
    static constexpr std::size_t kMaxTerminalLine = 4095;

    // The sink; both discard the text here.
    virtual void WriteStdOut(const char *text);
    virtual void WriteStdError(const char *text);
    // Ends the session and releases everything; nothing without a session.
    // On the owner's thread it asks the reader to stop and waits for it at
    // most 5000 ms; a reader that misses that bound is reported ("The redir
    // thread is dead\r\n") and left to end by itself, keeping what it uses.
    // Never ends the child: it sees end of input.
    virtual void Close();

protected:
    BOOL LaunchChild(const char *commandLine, HANDLE hStdOutput, HANDLE hStdInput, HANDLE hStdError);
    // Drains the output pipe: 1 when it is empty (or a stop was asked for
    // meanwhile), 0 when the child has ended, -1 after a read error.
    int RedirectStdout();
    static DWORD OutputThread(void *parameter);

    // True on the session's reader thread.
    bool IsReaderThread() const;

    // Marks a use, on a thread other than the reader, of handles that the
    // reader releases when it ends its session by itself (the input pipe,
    // the child process, the stop event): while one lasts the reader leaves
    // their closing to its end, so nothing is closed under the user.
    class OwnerUse
    {
    public:
        explicit OwnerUse(const CChildRedirect &engine);
        ~OwnerUse();
        OwnerUse(const OwnerUse &) = delete;
        OwnerUse &operator=(const OwnerUse &) = delete;

    private:
        const CChildRedirect &m_engine;
    };

    std::atomic<HANDLE> m_hThread{nullptr};
    std::atomic<HANDLE> m_hStopEvent{nullptr};
    DWORD m_dwThreadId = 0; // read and cleared through std::atomic_ref
    const DWORD m_dwWaitTime;
    const DWORD m_dwStopBound;
    SessionTransport m_transport = SessionTransport::Terminal;
    int m_nRows = 24;
    int m_nColumns = 80;
    std::atomic<HANDLE> m_hStdinWrite{nullptr};
    std::atomic<HANDLE> m_hStdoutRead{nullptr};
    std::atomic<HANDLE> m_hChildProcess{nullptr};

private:
    // Who is ending the session. Idle: no reader (stray handles, if any,
    // belong to the owner). Running: the reader runs. OwnerClosing: the
    // owner has stopped the reader and releases everything once it has
    // ended; the reader's Close releases nothing. ReaderClosing: the reader
    // is releasing everything; the owner waits for Idle. Abandoned: the
    // reader missed the bound; it keeps the session and releases it itself.
    enum class SessionState { Idle, Running, OwnerClosing, ReaderClosing, Abandoned };

    // The slots in which the reader leaves handles during an OwnerUse.
    enum LaterSlot { StopEventSlot, ChildProcessSlot, StdinWriteSlot, LaterSlotCount };

    void CloseOnReaderThread();
    void CloseOnOwnerThread();
    void ReleaseThreadOfEndedSession();
    void ReleaseAll();
    void ReleaseSharedWithOwner(std::atomic<HANDLE> &field, LaterSlot slot);
    void ReleaseLater() const;
    DWORD ReaderThreadId() const;
    void SetReaderThreadId(DWORD id);

    std::atomic<SessionState> m_state{SessionState::Idle};
    // Owner uses in progress, and the handles whose release waits for them.
    // Both are bookkeeping that a const accessor takes part in.
    mutable std::atomic<int> m_nOwnerUses{0};
    mutable std::atomic<HANDLE> m_hReleaseLater[LaterSlotCount] = {};
};
