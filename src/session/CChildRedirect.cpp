#include "session/CChildRedirect.h"

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <thread>

#include <signal.h>
#include <unistd.h>

#include "platform/PseudoTerminal.h"
#include "platform/UniqueHandle.h"
#include "session/Session.h"

namespace {

constexpr DWORD kWaitTime = 100; // the reader's wait between drains
constexpr std::size_t kChunk = 255; // the most bytes the sink gets at once

const char kChildEndedNotice[] = "\r\n<TEST INFO>: Child process ended\r\n";
const char kReadErrorNotice[] = "Read stdout pipe error\r\n";
const char kDeadThreadNotice[] = "The redir thread is dead\r\n";

// What a reader thread is given when it starts.
struct ReaderStart {
    CChildRedirect *engine;
    std::shared_ptr<Session> session;
};

// Which engine and session the calling thread reads for, if it is a reader.
struct ReaderContext {
    const CChildRedirect *engine = nullptr;
    const Session *session = nullptr;
};
thread_local ReaderContext t_reader;

// The notice of a failed Open: the code in lower-case hexadecimal.
void WriteOpenError(CChildRedirect &engine, DWORD error)
{
    char notice[40];
    std::snprintf(notice, sizeof notice, "Redirect console error: %x\r\n", unsigned(error));
    engine.WriteStdError(notice);
}

// Whether the reader thread has ended within the stop bound. A wait that
// fails tells nothing about the reader; counting it as an end would release
// what the reader still uses, and let the object go while it runs on it. A
// failed wait is therefore tried again until the bound has passed.
bool ReaderEndsWithinBound(HANDLE thread, DWORD bound)
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(bound);
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        const DWORD woken = WaitForSingleObject(thread, DWORD(std::max<long long>(left.count(), 0)));
        if (woken != WAIT_FAILED) {
            return woken == WAIT_OBJECT_0;
        }
        if (left.count() <= 0) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// A second, non-inheritable handle on `source`.
BOOL DuplicateInto(HANDLE source, HANDLE *target)
{
    return DuplicateHandle(GetCurrentProcess(), source, GetCurrentProcess(), target, 0, FALSE,
                           DUPLICATE_SAME_ACCESS);
}

// The child over pipes: hidden, in a console of its own, with the three
// handles as its standard streams. Stores the process handle in `process`.
BOOL LaunchChild(const char *commandLine, HANDLE hStdOutput, HANDLE hStdInput, HANDLE hStdError,
                 UniqueHandle &process)
{
    STARTUPINFOA startup;
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES | STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_HIDE;
    startup.hStdInput = hStdInput;
    startup.hStdOutput = hStdOutput;
    startup.hStdError = hStdError;
    PROCESS_INFORMATION information;
    if (!CreateProcessA(nullptr, commandLine, nullptr, nullptr, TRUE, CREATE_NEW_CONSOLE, nullptr,
                        nullptr, &startup, &information)) {
        return FALSE;
    }
    process.reset(information.hProcess);
    CloseHandle(information.hThread);
    return TRUE;
}

// The pipes of a session and its child. The child's ends are closed once it
// has them: the output pipe then breaks once the child and all it started
// have closed theirs, which is how the reader learns the child ended.
BOOL ConnectByPipes(const char *commandLine, Session &session)
{
    SECURITY_ATTRIBUTES security;
    security.nLength = 12;
    security.lpSecurityDescriptor = nullptr;
    security.bInheritHandle = TRUE;
    const HANDLE self = GetCurrentProcess();
    UniqueHandle outputRead;
    UniqueHandle outputWrite;
    UniqueHandle errorWrite;
    UniqueHandle inputRead;
    UniqueHandle inputWrite;
    HANDLE engineInput = nullptr;
    if (!CreatePipe(outputRead.out(), outputWrite.out(), &security, 0)
        || !DuplicateHandle(self, outputWrite.get(), self, errorWrite.out(), 0, TRUE, DUPLICATE_SAME_ACCESS)
        || !CreatePipe(inputRead.out(), inputWrite.out(), &security, 0)
        || !DuplicateInto(outputRead.get(), session.m_hStdoutRead.out())
        || !DuplicateInto(inputWrite.get(), &engineInput) || !session.m_input.Start(engineInput)) {
        return FALSE;
    }
    outputRead.reset();
    inputWrite.reset();
    return LaunchChild(commandLine, outputWrite.get(), inputRead.get(), errorWrite.get(),
                       session.m_hChildProcess);
}

// A terminal of the child's own: the engine reads the master and writes a
// second handle on it; the child's only handles on the slave are its own.
BOOL ConnectByTerminal(const char *commandLine, Session &session, int rows, int columns)
{
    std::string slave;
    HANDLE engineInput = nullptr;
    if (!CreatePseudoTerminal(session.m_hStdoutRead.out(), &slave, rows, columns)
        || !DuplicateInto(session.m_hStdoutRead.get(), &engineInput)
        || !session.m_input.Start(engineInput)) {
        return FALSE;
    }
    PROCESS_INFORMATION information;
    if (!CreateProcessOnTerminal(commandLine, slave.c_str(), &information)) {
        return FALSE;
    }
    session.m_hChildProcess.reset(information.hProcess);
    CloseHandle(information.hThread);
    return TRUE;
}

} // namespace

CChildRedirect::CChildRedirect(DWORD stopBoundMs) : m_dwWaitTime(kWaitTime), m_dwStopBound(stopBoundMs)
{
}

CChildRedirect::~CChildRedirect()
{
    // The reader runs on this object: it must be gone before the memory is.
    // A reader that missed the bound is waited for until it has ended.
    Close();
    while (m_pAbandoned && !IsReaderThread()) {
        if (WaitForSingleObject(m_pAbandoned->m_hThread.get(), INFINITE) != WAIT_OBJECT_0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        AbandonedReaderRuns();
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
    try {
        session = std::make_shared<Session>(m_transport);
    } catch (const std::bad_alloc &) {
        WriteOpenError(*this, ERROR_NOT_ENOUGH_MEMORY);
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
    if (StartSession(commandLine, session)) {
        return TRUE;
    }
    const DWORD error = GetLastError();
    WriteOpenError(*this, error);
    session.reset(); // everything made so far
    Close();
    SetLastError(error);
    return FALSE;
}

BOOL CChildRedirect::StartSession(const char *commandLine, const std::shared_ptr<Session> &session)
{
    const BOOL connected = session->m_transport == SessionTransport::Terminal
        ? ConnectByTerminal(commandLine, *session, m_nRows, m_nColumns)
        : ConnectByPipes(commandLine, *session);
    if (!connected) {
        return FALSE;
    }
    // Without a stop event no Close could stop the reader in time: that
    // counts as a failure to open.
    session->m_hStopEvent.reset(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    if (!session->m_hStopEvent) {
        return FALSE;
    }
    {
        std::lock_guard lock(m_sessionMutex);
        m_pSession = session;
    }
    auto *start = new (std::nothrow) ReaderStart{this, session};
    const HANDLE thread = start != nullptr ? CreateThread(nullptr, 0, OutputThread, start, 0, nullptr) : nullptr;
    if (thread == nullptr) {
        const DWORD error = start != nullptr ? GetLastError() : DWORD(ERROR_NOT_ENOUGH_MEMORY);
        delete start;
        std::lock_guard lock(m_sessionMutex);
        m_pSession.reset();
        SetLastError(error);
        return FALSE;
    }
    session->m_hThread.reset(thread);
    return TRUE;
}

DWORD CChildRedirect::OutputThread(void *parameter)
{
    std::unique_ptr<ReaderStart> start(static_cast<ReaderStart *>(parameter));
    CChildRedirect *engine = start->engine;
    const std::shared_ptr<Session> session = std::move(start->session);
    t_reader = {engine, session.get()};

    // Besides the child and the stop event, the reader waits for the output
    // itself: it drains as soon as output arrives instead of at the next
    // time-out, so echoes show at once. The lower slot wins: the child's
    // end, then a stop, then output.
    enum WaitSlot { ChildEnded, StopAsked, OutputReady, WaitSlotCount };
    HANDLE waited[WaitSlotCount];
    waited[ChildEnded] = session->m_hChildProcess.get();
    waited[StopAsked] = session->m_hStopEvent.get();
    waited[OutputReady] = session->m_hStdoutRead.get();

    int result = engine->RedirectStdout(*session);
    while (result == 1) {
        const DWORD woken = WaitForMultipleObjects(WaitSlotCount, waited, FALSE, engine->m_dwWaitTime);
        if (woken == WAIT_OBJECT_0 + ChildEnded) {
            // The child has ended (and wins over a stop asked for at the
            // same time): take what is left, then end the session.
            result = engine->RedirectStdout(*session);
            if (result == 1) {
                result = 0;
            }
            break;
        }
        if (woken == WAIT_OBJECT_0 + StopAsked) {
            break;
        }
        result = engine->RedirectStdout(*session);
    }
    // The reader's last touch of the engine: once its Close has let go of
    // the session the owner may destroy the engine.
    engine->Close();
    t_reader = {};
    session->m_bReaderLeft.store(true);
    return DWORD(result);
}

int CChildRedirect::RedirectStdout(Session &session)
{
    const HANDLE pipe = session.m_hStdoutRead.get();
    char *const block = session.m_readBuffer.data();
    for (;;) {
        DWORD available = 0;
        if (!PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr)) {
            break;
        }
        if (available == 0) {
            return 1;
        }
        DWORD read = 0;
        const DWORD wanted = std::min<DWORD>(available, DWORD(session.m_readBuffer.size()));
        if (!ReadFile(pipe, block, wanted, &read, nullptr) || read == 0) {
            break;
        }
        for (DWORD at = 0; at < read; at += DWORD(kChunk)) {
            char chunk[kChunk + 1];
            const std::size_t size = std::min<std::size_t>(kChunk, read - at);
            std::memcpy(chunk, block + at, size);
            chunk[size] = '\0';
            WriteStdOut(chunk);
            // A child that writes without pause would keep this loop going
            // for ever: a stop request is looked at between chunks.
            if (session.StopRequested()) {
                return 1;
            }
        }
    }
    const DWORD error = GetLastError();
    if (error == ERROR_BROKEN_PIPE || error == ERROR_NO_DATA) {
        WriteStdOut(kChildEndedNotice);
        return 0;
    }
    WriteStdError(kReadErrorNotice);
    return -1;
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
    if (!session || !session->m_hThread) {
        return;
    }
    session->RequestStop();
    if (!ReaderEndsWithinBound(session->m_hThread.get(), m_dwStopBound)) {
        m_hNoticeStop = session->m_hStopEvent.get();
        WriteStdError(kDeadThreadNotice);
        m_hNoticeStop = nullptr;
        // A thread cannot be ended by force. It keeps its session and
        // releases it when it ends; only the child's input goes now.
        session->m_input.Stop();
        m_pAbandoned = std::move(session);
    }
    // Otherwise the session is released here, the reader having let go.
}

bool CChildRedirect::AbandonedReaderRuns()
{
    if (m_pAbandoned && m_pAbandoned->m_bReaderLeft.load()) {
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
    return CurrentSession() != nullptr || (m_pAbandoned && !m_pAbandoned->m_bReaderLeft.load());
}

HANDLE CChildRedirect::SinkStopEvent() const
{
    // A reader's session, and so its stop event, lasts as long as the reader.
    if (IsReaderThread()) {
        return t_reader.session->m_hStopEvent.get();
    }
    return m_hNoticeStop;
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
        return GetProcessWorkingDirectory(session->m_hChildProcess.get());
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
        SetTerminalWindowSize(session->m_hStdoutRead.get(), rows, columns);
    }
}

BOOL CChildRedirect::SendControl(ControlKey key)
{
    const std::shared_ptr<Session> session = CurrentSession();
    if (!session) {
        return FALSE;
    }
    if (session->m_transport == SessionTransport::Terminal) {
        TerminalState state;
        if (!GetTerminalState(session->m_hStdoutRead.get(), &state)) {
            return FALSE;
        }
        unsigned char character = state.interrupt;
        switch (key) {
        case ControlKey::Interrupt:
            break;
        case ControlKey::EndOfInput:
            character = state.endOfInput;
            break;
        case ControlKey::Suspend:
            character = state.suspend;
            break;
        case ControlKey::Quit:
            character = state.quit;
            break;
        }
        if (character == 0) {
            SetLastError(ERROR_NOT_SUPPORTED); // the program turned the key off
            return FALSE;
        }
        return session->m_input.Push(std::string(1, char(character)));
    }

    int signal = SIGINT;
    switch (key) {
    case ControlKey::Interrupt:
        break;
    case ControlKey::EndOfInput:
        SetLastError(ERROR_NOT_SUPPORTED);
        return FALSE;
    case ControlKey::Suspend:
        signal = SIGTSTP;
        break;
    case ControlKey::Quit:
        signal = SIGQUIT;
        break;
    }
    // The child leads a session of its own, so its group's id is its pid;
    // the unreaped child keeps that id from being reused.
    const DWORD pid = GetProcessId(session->m_hChildProcess.get());
    return pid != 0 && ::kill(-pid_t(pid), signal) == 0;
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
    DWORD code = 0;
    status.running = GetExitCodeProcess(session->m_hChildProcess.get(), &code) && code == STILL_ACTIVE;
    status.queuedInputBytes = session->m_input.Queued();
    TerminalState state;
    if (session->m_transport == SessionTransport::Terminal
        && GetTerminalState(session->m_hStdoutRead.get(), &state)) {
        const pid_t shell = pid_t(GetProcessId(session->m_hChildProcess.get()));
        status.foregroundIsShell = state.foregroundGroup == shell;
        const ShellEchoWatch::Look look{status.foregroundIsShell, state.echo,
                                        status.foregroundIsShell ? GetReapedChildrenMark(shell) : 0};
        if (session->m_shellEcho.NeedsEchoOn(look) && SetTerminalEchoOn(session->m_hStdoutRead.get())) {
            state.echo = true;
        }
        status.echoOn = state.echo;
        status.canonical = state.canonical;
        if (!status.foregroundIsShell) {
            status.foregroundName = GetProcessGroupName(state.foregroundGroup);
        }
    }
    return status;
}
