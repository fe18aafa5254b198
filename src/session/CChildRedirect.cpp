#include "session/CChildRedirect.h"

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>
#include <system_error>
#include <string>
#include <thread>

#include <signal.h>
#include <unistd.h>

#include <poll.h>
#include <pthread.h>

#include "platform/Descriptors.h"
#include "platform/PseudoTerminal.h"
#include "platform/SystemShell.h"
#include "session/Session.h"

namespace {

using wixen::kernel::ChildProcess;
using wixen::kernel::ChildStream;
using wixen::kernel::SpawnRequest;

constexpr std::size_t kChunk = 255; // the most bytes the sink gets at once

const char kChildEndedNotice[] = "\r\n<TEST INFO>: Child process ended\r\n";
const char kReadErrorNotice[] = "Read stdout pipe error\r\n";
const char kDeadThreadNotice[] = "The redir thread is dead\r\n";

// Which engine and session the calling thread reads for, if it is a reader.
struct ReaderContext {
    const CChildRedirect *engine = nullptr;
    const Session *session = nullptr;
};
thread_local ReaderContext t_reader;

// The notice of a failed Open: the code in lower-case hexadecimal.
void WriteOpenError(CChildRedirect &engine, int error)
{
    char notice[40];
    std::snprintf(notice, sizeof notice, "Redirect console error: %x\r\n", unsigned(error));
    engine.WriteStdError(notice);
}

// Starts the child of `request`; 0 or the errno of the failure.
int Launch(const SpawnRequest &request, Session &session)
{
    return wixen::kernel::spawnChild(request, &session.m_child);
}

// The pipes of a session and its child. The child's ends are closed once it
// has them (here, as the pipes go out of scope): the output pipe then breaks
// once the child and all it started have closed theirs, which is how the
// reader learns the child ended.
int ConnectByPipes(const char *commandLine, Session &session)
{
    wixen::posix::Pipe output;
    wixen::posix::Pipe input;
    if (const int error = wixen::posix::OpenPipe(&output); error != 0) {
        return error;
    }
    if (const int error = wixen::posix::OpenPipe(&input); error != 0) {
        return error;
    }
    if (!wixen::posix::MakeNonBlocking(output.read.get())) {
        return errno;
    }
    session.m_output = std::move(output.read);
    if (const int error = session.m_input.Start(std::move(input.write)); error != 0) {
        return error;
    }
    SpawnRequest request = CommandLineRequest(commandLine, ShellConnection::Pipes);
    request.input = ChildStream::from(input.read.get());
    request.output = ChildStream::from(output.write.get());
    request.error = ChildStream::from(output.write.get());
    return Launch(request, session);
}

// A terminal of the child's own: the engine reads the master and writes a
// second descriptor on it; the child's only descriptors on the slave are its
// own.
int ConnectByTerminal(const char *commandLine, Session &session, int rows, int columns)
{
    PseudoTerminal terminal;
    if (const int error = OpenPseudoTerminal(rows, columns, &terminal); error != 0) {
        return error;
    }
    // Both descriptors share one open file: non-blocking for the reader,
    // which reads until the master is empty, and for the input writer.
    UniqueFd input = wixen::posix::Duplicate(terminal.master.get());
    if (!input || !wixen::posix::MakeNonBlocking(terminal.master.get())) {
        return errno;
    }
    session.m_output = std::move(terminal.master);
    if (const int error = session.m_input.Start(std::move(input)); error != 0) {
        return error;
    }
    SpawnRequest request = CommandLineRequest(commandLine, ShellConnection::Terminal);
    request.terminal = terminal.slavePath;
    return Launch(request, session);
}

} // namespace

CChildRedirect::CChildRedirect(DWORD stopBoundMs) : m_stopBound(stopBoundMs)
{
}

CChildRedirect::~CChildRedirect()
{
    // The reader runs on this object: it must be gone before the memory is.
    // A reader that missed the bound is waited for until it has ended.
    Close();
    if (m_pAbandoned && !IsReaderThread()) {
        m_pAbandoned->WaitForReader();
        m_pAbandoned.reset();
    }
}

void CChildRedirect::WriteStdOut(const char *)
{
}

void CChildRedirect::WriteStdError(const char *)
{
}

BOOL CChildRedirect::Open(const char *commandLine)
{
    Close();
    if (AbandonedReaderRuns()) {
        WriteOpenError(*this, ERROR_BUSY);
        SetLastError(ERROR_BUSY);
        return FALSE;
    }
    std::shared_ptr<Session> session;
    int error = 0;
    try {
        session = std::make_shared<Session>(m_transport);
        error = StartSession(commandLine, session);
    } catch (const std::bad_alloc &) {
        error = ENOMEM;
    } catch (const std::system_error &failure) {
        error = failure.code().value();
    }
    if (error == 0) {
        return TRUE;
    }
    WriteOpenError(*this, error);
    session.reset(); // everything made so far
    Close();
    SetLastError(error);
    return FALSE;
}

int CChildRedirect::StartSession(const char *commandLine, const std::shared_ptr<Session> &session)
{
    const int error = session->m_transport == SessionTransport::Terminal
        ? ConnectByTerminal(commandLine, *session, m_nRows, m_nColumns)
        : ConnectByPipes(commandLine, *session);
    if (error != 0) {
        return error;
    }
    {
        std::lock_guard lock(m_sessionMutex);
        m_pSession = session;
    }
    try {
        session->m_reader = std::thread([this, session] { ReaderMain(session); });
    } catch (const std::system_error &failure) {
        std::lock_guard lock(m_sessionMutex);
        m_pSession.reset();
        return failure.code().value();
    }
    return 0;
}

void CChildRedirect::ReaderMain(const std::shared_ptr<Session> &session)
{
    // Named for top -H and the debugger: one such thread per session.
    ::pthread_setname_np(::pthread_self(), "wixen-reader");
    t_reader = {this, session.get()};
    // The reader sleeps in one poll() on the child's end, a stop and the
    // output itself, so it drains as soon as output arrives. Each wake-up
    // reads until the output is empty. The child's end wins over a stop
    // asked for at the same time.
    enum Slot { ChildEnded, StopAsked, OutputReady, SlotCount };
    pollfd entries[SlotCount] = {
        {session->m_child->pidfd(), POLLIN, 0},
        {session->m_stop.Descriptor(), POLLIN, 0},
        {session->m_output.get(), POLLIN, 0},
    };
    int result = RedirectStdout(*session);
    while (result == 1) {
        if (wixen::posix::Poll(entries, SlotCount, -1) < 0) {
            WriteStdError(kReadErrorNotice);
            result = -1;
            break;
        }
        if (entries[ChildEnded].revents & POLLIN) {
            // The child has ended: take what is left, then end the session.
            result = RedirectStdout(*session);
            if (result == 1) {
                result = 0;
            }
            break;
        }
        if (entries[StopAsked].revents & POLLIN) {
            break;
        }
        result = RedirectStdout(*session);
    }
    // The reader's last touch of the engine: once its Close has let go of
    // the session the owner may destroy the engine.
    Close();
    t_reader = {};
    session->ReaderLeaves();
}

int CChildRedirect::RedirectStdout(Session &session)
{
    for (;;) {
        std::size_t read = 0;
        const wixen::posix::ReadResult outcome = wixen::posix::ReadSome(
            session.m_output.get(), session.m_readBuffer.data(), session.m_readBuffer.size(), &read);
        if (outcome == wixen::posix::ReadResult::Empty) {
            return 1;
        }
        if (outcome == wixen::posix::ReadResult::Ended) {
            WriteStdOut(kChildEndedNotice);
            return 0;
        }
        if (outcome == wixen::posix::ReadResult::Failed) {
            WriteStdError(kReadErrorNotice);
            return -1;
        }
        DeliverBlock(session.m_readBuffer, read);
        if (session.m_readBuffer.size() < Session::kReadBlock) {
            session.m_readBuffer.resize(Session::kReadBlock);
        }
        // A child that writes without pause would keep this loop going for
        // ever: a stop request is looked at between reads.
        if (session.StopRequested()) {
            return 1;
        }
    }
}

void CChildRedirect::DeliverBlock(std::vector<char> &block, std::size_t size)
{
    for (std::size_t at = 0; at < size; at += kChunk) {
        char chunk[kChunk + 1];
        const std::size_t length = std::min(kChunk, size - at);
        std::memcpy(chunk, block.data() + at, length);
        chunk[length] = '\0';
        WriteStdOut(chunk);
        // A stop request is looked at between chunks too: a sink that
        // waits could otherwise hold a stopping reader for a whole block.
        if (t_reader.session != nullptr && t_reader.session->StopRequested()) {
            return;
        }
    }
}

void CChildRedirect::Close()
{
    if (IsReaderThread()) {
        // Nothing is signalled or waited for here: the reader lets go of its
        // session, unless the owner has taken it away to stop it.
        std::lock_guard lock(m_sessionMutex);
        if (m_pSession.get() == t_reader.session) {
            m_pSession.reset();
        }
        return;
    }
    std::shared_ptr<Session> session;
    {
        std::lock_guard lock(m_sessionMutex);
        session = std::move(m_pSession);
    }
    if (!session || !session->m_reader.joinable()) {
        return;
    }
    session->RequestStop();
    if (session->WaitForReader(m_stopBound)) {
        session->m_reader.join();
        return; // the session is released here, the reader having let go
    }
    m_pNoticeStop = &session->m_stop;
    WriteStdError(kDeadThreadNotice);
    m_pNoticeStop = nullptr;
    // A thread cannot be ended by force. It keeps its session and releases
    // it when it ends; only the child's input goes now.
    session->m_reader.detach();
    session->m_input.Stop();
    m_pAbandoned = std::move(session);
}

bool CChildRedirect::AbandonedReaderRuns()
{
    if (m_pAbandoned && m_pAbandoned->ReaderLeft()) {
        m_pAbandoned.reset();
    }
    return m_pAbandoned != nullptr;
}

std::shared_ptr<Session> CChildRedirect::CurrentSession() const
{
    std::lock_guard lock(m_sessionMutex);
    return m_pSession;
}

bool CChildRedirect::HoldsSession() const
{
    return CurrentSession() != nullptr || (m_pAbandoned && !m_pAbandoned->ReaderLeft());
}

const StopSignal *CChildRedirect::SinkStopSignal() const
{
    // A reader's session, and so its stop signal, lasts as long as the reader.
    if (IsReaderThread()) {
        return &t_reader.session->m_stop;
    }
    return m_pNoticeStop;
}

bool CChildRedirect::IsReaderThread() const
{
    return t_reader.engine == this;
}

BOOL CChildRedirect::Printf(const char *format, ...)
{
    const std::shared_ptr<Session> session = CurrentSession();
    if (!session) {
        return FALSE;
    }
    std::string text;
    va_list arguments;
    va_start(arguments, format);
    va_list again;
    va_copy(again, arguments);
    const int length = std::vsnprintf(nullptr, 0, format, arguments);
    va_end(arguments);
    bool formatted = false;
    if (length >= 0) {
        try {
            text.resize(std::size_t(length));
            std::vsnprintf(text.data(), text.size() + 1, format, again);
            formatted = true;
        } catch (const std::bad_alloc &) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        }
    } else {
        SetLastError(ERROR_INVALID_PARAMETER);
    }
    va_end(again);
    if (!formatted) {
        return FALSE;
    }
    return session->m_input.Push(std::move(text));
}

BOOL CChildRedirect::WriteInput(std::string_view bytes)
{
    const std::shared_ptr<Session> session = CurrentSession();
    if (!session) {
        return FALSE;
    }
    try {
        return session->m_input.Push(std::string(bytes));
    } catch (const std::bad_alloc &) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
}

std::string CChildRedirect::GetChildWorkingDirectory() const
{
    const std::shared_ptr<Session> session = CurrentSession();
    if (!session) {
        return {};
    }
    try {
        return session->m_child->workingDirectory();
    } catch (const std::bad_alloc &) {
        return {};
    }
}

void CChildRedirect::SetTransport(SessionTransport transport)
{
    m_transport = transport;
}

SessionTransport CChildRedirect::GetTransport() const
{
    return m_transport;
}

void CChildRedirect::SetWindowSize(int rows, int columns)
{
    // A pane too small to hold a cell keeps the last size a terminal can take.
    if (rows <= 0 || columns <= 0 || rows > 0xFFFF || columns > 0xFFFF) {
        return;
    }
    m_nRows = rows;
    m_nColumns = columns;
    const std::shared_ptr<Session> session = CurrentSession();
    if (session && session->m_transport == SessionTransport::Terminal) {
        SetTerminalWindowSize(session->m_output.get(), rows, columns);
    }
}

BOOL CChildRedirect::SendControl(ControlKey key)
{
    const std::shared_ptr<Session> session = CurrentSession();
    if (!session) {
        return FALSE;
    }
    const bool signalKey = key != ControlKey::EndOfInput;
    if (session->m_transport == SessionTransport::Terminal) {
        return SendTerminalControl(*session, key) ? TRUE : FALSE;
    }
    if (!signalKey) {
        SetLastError(ERROR_NOT_SUPPORTED); // it would end the input for good
        return FALSE;
    }
    // What is queued would only reach the program the signal is meant to
    // stop, or the shell after it. What the pipe already holds cannot be
    // taken back.
    session->m_input.Drop();
    const int signal = key == ControlKey::Interrupt ? SIGINT : key == ControlKey::Quit ? SIGQUIT : SIGTSTP;
    // The child leads a session of its own, so its group's id is its pid;
    // the unreaped child keeps that id from being reused.
    return ::kill(-session->m_child->pid(), signal) == 0;
}

bool CChildRedirect::SendTerminalControl(Session &session, ControlKey key)
{
    const int master = session.m_output.get();
    TerminalState state;
    if (!GetTerminalState(master, &state)) {
        return false;
    }
    unsigned char character = state.interrupt;
    int signal = SIGINT;
    switch (key) {
    case ControlKey::Interrupt:
        break;
    case ControlKey::EndOfInput:
        character = state.endOfInput;
        break;
    case ControlKey::Suspend:
        character = state.suspend;
        signal = SIGTSTP;
        break;
    case ControlKey::Quit:
        character = state.quit;
        signal = SIGQUIT;
        break;
    }
    if (character == 0) {
        SetLastError(ERROR_NOT_SUPPORTED); // the program turned the key off
        return false;
    }
    if (key == ControlKey::EndOfInput || !state.signals) {
        // Data for the program, in order with what it reads.
        return session.m_input.Push(std::string(1, char(character)));
    }
    // A signal jumps the queue, as the terminal's own keyboard would: the
    // queued input is dropped, and so is what the terminal holds unread
    // (the line discipline does the same when the character arrives,
    // unless NOFLSH). Then the character goes in at once, echoed and acted
    // on by the line discipline; a terminal with no room for it (a
    // program that set NOFLSH and reads nothing) gets the signal directly.
    session.m_input.Drop();
    if (state.flushOnSignal) {
        FlushTerminalInput(master);
    }
    if (wixen::posix::WriteOne(master, char(character))) {
        return true;
    }
    return SignalTerminalForeground(master, signal);
}

SessionStatus CChildRedirect::GetStatus() const
{
    SessionStatus status;
    status.transport = m_transport;
    const std::shared_ptr<Session> session = CurrentSession();
    if (!session) {
        return status;
    }
    status.transport = session->m_transport;
    status.running = !session->m_child->exitCode().has_value();
    status.queuedInputBytes = session->m_input.Queued();
    TerminalState state;
    if (session->m_transport == SessionTransport::Terminal
        && GetTerminalState(session->m_output.get(), &state)) {
        const pid_t shell = session->m_child->pid();
        status.foregroundIsShell = state.foregroundGroup == shell;
        ShellEchoWatch::Look look{status.foregroundIsShell, state.echo, 0, false};
        if (status.foregroundIsShell) {
            if (!session->m_shellReaped) {
                session->m_shellReaped.emplace(shell);
            }
            look.reapedMark = session->m_shellReaped->Read();
        } else {
            status.foregroundName = GetProcessGroupName(state.foregroundGroup);
            look.otherNotStarted = status.foregroundName == GetProcessGroupName(shell);
        }
        if (session->m_shellEcho.NeedsEchoOn(look) && SetTerminalEchoOn(session->m_output.get())) {
            state.echo = true;
        }
        status.echoOn = state.echo;
        status.canonical = state.canonical;
    }
    return status;
}
