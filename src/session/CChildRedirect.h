#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/LastError.h"
#include "platform/StopSignal.h"
#include "platform/WinTypes.h"
#include "session/SessionTypes.h"

class Session;

// The console session engine: runs one child process connected to the engine
// either by a pseudo-terminal of its own (the default: the child leads a
// session whose controlling terminal is the slave, the engine reads and
// writes the master) or by two pipes (standard output and error share one).
// A reader thread hands all the child writes on in the blocks it reads (up
// to 64 KiB, each wake-up reading until the output is empty): by default to
// the sink (WriteStdOut) in chunks of at most 255 bytes; a subclass may take
// the whole blocks instead (DeliverBlock). Over pipes the bytes
// arrive as written; a terminal does what terminals do (it echoes input and
// writes each line feed as a carriage return and line feed). The engine reports
// its own notices and failures through the same sink. One object serves one
// session after another.
//
// Structure: each session is one Session object (its descriptors, child
// and reader thread owned as members) shared by the engine and the reader through std::shared_ptr, so
// the reader keeps what it still uses by construction. The engine's pointer
// to the running session is the only state the two threads share; a small
// lock guards it. The owner's Close takes the session away, asks the reader
// to stop and waits for it within the stop bound; the reader's own Close at
// its end only lets go of the engine's pointer if it still holds its session.
//
// Input: Printf never blocks. The text is queued and written, whole and in
// order, by the session's input writer as the child takes it; Close and Open
// drop what is still queued.
//
// Threads: the owner's thread calls Open, Printf, WriteInput, SendControl, GetStatus,
// SetTransport, SetWindowSize, GetChildWorkingDirectory and Close; the
// reader thread runs the sink and, when the child's output breaks or fails,
// closes the session itself.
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
    // command interpreter) on the transport set, and its reader. On failure
    // writes "Redirect console error: <code in hex>\r\n" through
    // WriteStdError, releases what it made, and leaves the failure's code as
    // the last-error code. While a reader that missed the stop bound still
    // runs, fails with ERROR_BUSY: its sink calls would mix with the new
    // session's.
    BOOL Open(const char *commandLine);
    // Formats by printf's rules and queues the text for the child's input
    // (see above). FALSE only when no session runs (or the text cannot be
    // formatted).
    BOOL Printf(const char *format, ...) __attribute__((format(printf, 2, 3)));
    // Queues `bytes` for the child's input exactly as given (no formatting,
    // no line end, no line-length rule), in order with what Printf and
    // SendControl queued: the keys of a full-screen program. Never blocks.
    // FALSE only when no session runs.
    BOOL WriteInput(std::string_view bytes);
    // The running child's current working directory; empty without one.
    std::string GetChildWorkingDirectory() const;

    // The transport of the next Open.
    void SetTransport(SessionTransport transport);
    SessionTransport GetTransport() const;
    // The terminal's size in cells: applied at each Open and at once to a
    // running terminal session (its foreground job gets SIGWINCH); pipes
    // have no size.
    void SetWindowSize(int rows, int columns);
    // Signals the running program as its key would. Interrupt, Quit and
    // Suspend never wait behind queued input: it is dropped, as a terminal
    // drops its pending input on a signal character. On a terminal whose
    // signal characters signal (ISIG), the terminal's input is flushed too
    // (unless NOFLSH) and the character is written at once, or, where the
    // terminal has no room for it, the signal goes straight to the
    // foreground group (TIOCSIG); without ISIG the character is data and
    // is queued in order. EndOfInput is always queued in order. Over pipes
    // Interrupt, Quit and Suspend signal the child's process group;
    // EndOfInput fails there, since it would end the input for good. FALSE
    // without a session.
    BOOL SendControl(ControlKey key);
    // A look at the session. On a terminal it also switches echo back on
    // when the shell has the terminal back from a program that left it off
    // (see ShellEchoWatch).
    SessionStatus GetStatus() const;

    // The most bytes, line end included, that a canonical terminal takes in
    // one line: 4095 characters and the line end (Linux's line buffer).
    static constexpr std::size_t kMaxTerminalLine = 4096;

    // The sink; both discard the text here.
    virtual void WriteStdOut(const char *text);
    virtual void WriteStdError(const char *text);
    // Ends the session and releases everything; nothing without a session.
    // On the owner's thread it asks the reader to stop and waits for it at
    // most the stop bound; a reader that misses it is reported ("The redir
    // thread is dead\r\n") and left to end by itself, keeping what it uses;
    // only the child's input goes at once. Never ends a child on pipes: it
    // sees end of input. On a terminal, releasing the master hangs up the
    // child's session, as closing a terminal window does.
    virtual void Close();

protected:
    // Hands the first `size` bytes the reader read to the sink; on the
    // reader thread, once per read. This one splits them into zero-ended
    // chunks of at most 255 bytes for WriteStdOut. An override may swap
    // `block` for another buffer (the reader keeps reading into it, grown
    // to the read size when smaller); it should give up when SinkStopSignal
    // is raised.
    virtual void DeliverBlock(std::vector<char> &block, std::size_t size);

    // True on a reader thread of this engine.
    bool IsReaderThread() const;
    // The signal a sink may wait on while it delivers: raised once the
    // session is to stop, so that a delivery waiting for room gives up.
    // Null where nothing would stop it.
    const StopSignal *SinkStopSignal() const;
    // Whether the engine still holds a session (a running one, or one whose
    // reader missed the stop bound and has not yet let go of the engine).
    bool HoldsSession() const;

private:
    // Drains the child's output: 1 when it is empty (or a stop was asked for
    // meanwhile), 0 when the child has ended, -1 after a read error.
    int RedirectStdout(Session &session);
    // SendControl on a terminal; false with the last-error code set.
    bool SendTerminalControl(Session &session, ControlKey key);
    void ReaderMain(const std::shared_ptr<Session> &session);
    std::shared_ptr<Session> CurrentSession() const;
    int StartSession(const char *commandLine, const std::shared_ptr<Session> &session);
    bool AbandonedReaderRuns();

    const std::chrono::milliseconds m_stopBound; // how long Close waits for the reader
    SessionTransport m_transport = SessionTransport::Terminal;
    int m_nRows = 24;
    int m_nColumns = 80;

    mutable std::mutex m_sessionMutex;
    std::shared_ptr<Session> m_pSession; // the running session; guarded by m_sessionMutex
    // The session of a reader that missed the stop bound; owner's thread only.
    std::shared_ptr<Session> m_pAbandoned;
    // The stop signal of the session being closed while the owner reports
    // on it; owner's thread only.
    const StopSignal *m_pNoticeStop = nullptr;
};
