#include "session/CChildRedirect.h"

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <new>
#include <string>
#include <thread>

#include <signal.h>

namespace {

constexpr DWORD kWaitTime = 100;     // the reader's wait between drains

const char kChildEndedNotice[] = "\r\n<TEST INFO>: Child process ended\r\n";
const char kReadErrorNotice[] = "Read stdout pipe error\r\n";
const char kDeadThreadNotice[] = "The redir thread is dead\r\n";

// The notice of a failed Open: the code in lower-case hexadecimal.
void FormatOpenError(char (&notice)[40], DWORD error)
{
    std::snprintf(notice, sizeof notice, "Redirect console error: %x\r\n", unsigned(error));
}

void CloseLocal(HANDLE &handle)
{
    if (handle != nullptr) {
        CloseHandle(handle);
        handle = nullptr;
    }
}

void Release(std::atomic<HANDLE> &field)
{
    if (HANDLE handle = field.exchange(nullptr)) {
        CloseHandle(handle);
    }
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

// A second, non-inheritable handle on `source`, stored in `field`.
BOOL DuplicateInto(HANDLE source, std::atomic<HANDLE> &field)
{
    HANDLE copy = nullptr;
    if (!DuplicateHandle(GetCurrentProcess(), source, GetCurrentProcess(), &copy, 0, FALSE,
                         DUPLICATE_SAME_ACCESS)) {
        return FALSE;
    }
    field.store(copy);
    return TRUE;
}

} // namespace

CChildRedirect::OwnerUse::OwnerUse(const CChildRedirect &engine) : m_engine(engine)
{
    m_engine.m_nOwnerUses.fetch_add(1);
}

CChildRedirect::OwnerUse::~OwnerUse()
{
    if (m_engine.m_nOwnerUses.fetch_sub(1) == 1) {
        m_engine.ReleaseLater();
    }
}

CChildRedirect::CChildRedirect(DWORD stopBoundMs) : m_dwWaitTime(kWaitTime), m_dwStopBound(stopBoundMs)
{
}

CChildRedirect::~CChildRedirect()
{
    // The reader runs on this object: it must be gone before the memory is.
    // A reader that missed the bound is waited for again until it has ended.
    Close();
    while (m_state.load() != SessionState::Idle && !IsReaderThread()) {
        Close();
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
    if (m_state.load() != SessionState::Idle) {
        // A reader that missed the stop bound still owns the last session;
        // a new one beside it would share this object's fields with it.
        char notice[40];
        FormatOpenError(notice, ERROR_BUSY);
        WriteStdError(notice);
        SetLastError(ERROR_BUSY);
        return FALSE;
    }

    SECURITY_ATTRIBUTES security;
    security.nLength = 12;
    security.lpSecurityDescriptor = nullptr;
    security.bInheritHandle = TRUE;
    HANDLE outputRead = nullptr;
    HANDLE outputWrite = nullptr;
    HANDLE errorWrite = nullptr;
    HANDLE inputRead = nullptr;
    HANDLE inputWrite = nullptr;
    HANDLE thread = nullptr;
    const HANDLE self = GetCurrentProcess();

    if (CreatePipe(&outputRead, &outputWrite, &security, 0)
        && DuplicateHandle(self, outputWrite, self, &errorWrite, 0, TRUE, DUPLICATE_SAME_ACCESS)
        && CreatePipe(&inputRead, &inputWrite, &security, 0)
        && DuplicateInto(outputRead, m_hStdoutRead)
        && DuplicateInto(inputWrite, m_hStdinWrite)) {
        CloseLocal(outputRead);
        CloseLocal(inputWrite);
        if (LaunchChild(commandLine, outputWrite, inputRead, errorWrite)) {
            // The output pipe breaks once the child and all it started have
            // closed these; that is how the reader learns the child ended.
            CloseLocal(outputWrite);
            CloseLocal(inputRead);
            CloseLocal(errorWrite);
            // Without a stop event no Close could stop the reader in time:
            // that counts as a failure to open.
            m_hStopEvent.store(CreateEventA(nullptr, TRUE, FALSE, nullptr));
            if (m_hStopEvent.load() != nullptr) {
                m_state.store(SessionState::Running);
                // CreateThread stores the reader's identifier before the
                // reader runs; the handle can only be stored once the reader
                // may already be running.
                thread = CreateThread(nullptr, 0, OutputThread, this, 0, &m_dwThreadId);
                m_hThread.store(thread);
                ReleaseThreadOfEndedSession();
            }
        }
    }
    if (thread != nullptr) {
        return TRUE;
    }

    const DWORD error = GetLastError();
    char notice[40];
    FormatOpenError(notice, error);
    WriteStdError(notice);
    CloseLocal(outputRead);
    CloseLocal(outputWrite);
    CloseLocal(errorWrite);
    CloseLocal(inputWrite);
    CloseLocal(inputRead);
    Close();
    SetLastError(error);
    return FALSE;
}

BOOL CChildRedirect::LaunchChild(const char *commandLine, HANDLE hStdOutput, HANDLE hStdInput,
                                 HANDLE hStdError)
{
    STARTUPINFOA startup;
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES | STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_HIDE;
    startup.hStdInput = hStdInput;
    startup.hStdOutput = hStdOutput;
    startup.hStdError = hStdError;
    PROCESS_INFORMATION process;
    if (!CreateProcessA(nullptr, commandLine, nullptr, nullptr, TRUE, CREATE_NEW_CONSOLE, nullptr,
                        nullptr, &startup, &process)) {
        return FALSE;
    }
    m_hChildProcess.store(process.hProcess);
    CloseHandle(process.hThread);
    return TRUE;
}

DWORD CChildRedirect::OutputThread(void *parameter)
{
    auto *engine = static_cast<CChildRedirect *>(parameter);
    // Besides the child and the stop event, the reader waits for the output
    // pipe itself: it drains as soon as output arrives instead of at the next
    // time-out, so echoes show at once and a child writing in bursts is not
    // held up for a whole wait each time its pipe runs empty. The lower
    // index still wins: the child's end, then a stop, then output.
    const HANDLE waited[3] = {engine->m_hChildProcess.load(), engine->m_hStopEvent.load(),
                              engine->m_hStdoutRead.load()};

    int result = engine->RedirectStdout();
    while (result == 1) {
        const DWORD woken = WaitForMultipleObjects(3, waited, FALSE, engine->m_dwWaitTime);
        if (woken == WAIT_OBJECT_0) {
            // The child has ended (and wins over a stop asked for at the
            // same time): take what is left, then end the session.
            result = engine->RedirectStdout();
            if (result == 1) {
                result = 0;
            }
            break;
        }
        if (woken == WAIT_OBJECT_0 + 1) {
            result = 1;
            break;
        }
        result = engine->RedirectStdout();
    }
    engine->Close();
    return DWORD(result);
}

int CChildRedirect::RedirectStdout()
{
    const HANDLE pipe = m_hStdoutRead.load();
    const HANDLE stop = m_hStopEvent.load();
    for (;;) {
        DWORD available = 0;
        if (!PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr)) {
            break;
        }
        if (available == 0) {
            return 1;
        }
        char buffer[256];
        DWORD read = 0;
        if (!ReadFile(pipe, buffer, std::min<DWORD>(available, 255), &read, nullptr) || read == 0) {
            break;
        }
        buffer[read] = '\0';
        WriteStdOut(buffer);
        // A child that writes without pause would keep this loop going for
        // ever: a stop request is looked at between chunks.
        if (WaitForSingleObject(stop, 0) == WAIT_OBJECT_0) {
            return 1;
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
        CloseOnReaderThread();
    } else {
        CloseOnOwnerThread();
    }
}

void CChildRedirect::CloseOnReaderThread()
{
    // Nothing is signalled or waited for here. If the owner is stopping
    // this reader it releases everything once the thread has ended.
    SessionState expected = SessionState::Running;
    if (!m_state.compare_exchange_strong(expected, SessionState::ReaderClosing)) {
        expected = SessionState::Abandoned;
        if (!m_state.compare_exchange_strong(expected, SessionState::ReaderClosing)) {
            return;
        }
    }
    Release(m_hThread); // the thread runs on, detached, to its end
    ReleaseSharedWithOwner(m_hStopEvent, StopEventSlot);
    ReleaseSharedWithOwner(m_hChildProcess, ChildProcessSlot);
    ReleaseSharedWithOwner(m_hStdinWrite, StdinWriteSlot);
    Release(m_hStdoutRead);
    SetReaderThreadId(0);
    // The last touch of this object by the reader.
    m_state.store(SessionState::Idle);
}

void CChildRedirect::CloseOnOwnerThread()
{
    for (;;) {
        SessionState state = m_state.load();
        switch (state) {
        case SessionState::Idle:
            // No reader: whatever is left (an Open that failed half-way, a
            // thread handle stored after its reader had ended) is ours.
            ReleaseAll();
            return;
        case SessionState::ReaderClosing:
            // The reader is releasing the session; that takes no time.
            std::this_thread::yield();
            continue;
        case SessionState::OwnerClosing:
            return; // a sink called during this Close closing again
        case SessionState::Running:
        case SessionState::Abandoned:
            if (!m_state.compare_exchange_strong(state, SessionState::OwnerClosing)) {
                continue;
            }
            break;
        }
        break;
    }

    // From here the reader releases nothing: its handles stay valid.
    if (HANDLE thread = m_hThread.load()) {
        SetEvent(m_hStopEvent.load());
        if (!ReaderEndsWithinBound(thread, m_dwStopBound)) {
            WriteStdError(kDeadThreadNotice);
            // A thread cannot be ended by force. It keeps the handles it
            // uses (its own, the stop event, the child, the output pipe) and
            // releases them when it gets to its own Close. Only the input
            // pipe, which it never touches, goes now: the child sees end of
            // input and Printf fails.
            Release(m_hStdinWrite);
            m_state.store(SessionState::Abandoned);
            return;
        }
    }
    ReleaseAll();
    m_state.store(SessionState::Idle);
}

void CChildRedirect::ReleaseThreadOfEndedSession()
{
    // A reader that ended its session before its handle was stored could
    // not release the handle: it is released here instead.
    while (m_state.load() == SessionState::ReaderClosing) {
        std::this_thread::yield();
    }
    if (m_state.load() == SessionState::Idle) {
        Release(m_hThread);
    }
}

void CChildRedirect::ReleaseAll()
{
    Release(m_hThread);
    Release(m_hStopEvent);
    Release(m_hChildProcess);
    Release(m_hStdinWrite);
    Release(m_hStdoutRead);
    ReleaseLater();
    SetReaderThreadId(0);
}

void CChildRedirect::ReleaseSharedWithOwner(std::atomic<HANDLE> &field, LaterSlot slot)
{
    HANDLE handle = field.exchange(nullptr);
    if (handle == nullptr) {
        return;
    }
    // Leave it in its slot; if no owner use is in progress it goes at once,
    // else the use's end releases it. Whoever takes it from the slot first
    // closes it (all these operations are sequentially consistent).
    m_hReleaseLater[slot].store(handle);
    if (m_nOwnerUses.load() == 0) {
        if (HANDLE left = m_hReleaseLater[slot].exchange(nullptr)) {
            CloseHandle(left);
        }
    }
}

void CChildRedirect::ReleaseLater() const
{
    for (std::atomic<HANDLE> &slot : m_hReleaseLater) {
        if (HANDLE handle = slot.exchange(nullptr)) {
            CloseHandle(handle);
        }
    }
}

BOOL CChildRedirect::Printf(const char *format, ...)
{
    OwnerUse use(*this);
    const HANDLE input = m_hStdinWrite.load();
    if (input == nullptr) {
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
    // A child that does not read its input (a shell running a program that
    // ignores it) fills the pipe; the user-interface thread then waits at
    // most as long as Close waits for the reader, instead of for ever.
    DWORD written = 0;
    return WriteFileWithin(input, text.data(), DWORD(text.size()), &written, m_dwStopBound);
}

std::string CChildRedirect::GetChildWorkingDirectory() const
{
    OwnerUse use(*this);
    const HANDLE process = m_hChildProcess.load();
    if (process == nullptr) {
        return {};
    }
    try {
        return GetProcessWorkingDirectory(process);
    } catch (const std::bad_alloc &) {
        return {};
    }
}

bool CChildRedirect::IsReaderThread() const
{
    const DWORD reader = ReaderThreadId();
    return reader != 0 && reader == GetCurrentThreadId();
}

DWORD CChildRedirect::ReaderThreadId() const
{
    // CreateThread writes the field before the reader exists; afterwards
    // both threads read it and either may clear it.
    return std::atomic_ref<const DWORD>(m_dwThreadId).load();
}

void CChildRedirect::SetReaderThreadId(DWORD id)
{
    std::atomic_ref<DWORD>(m_dwThreadId).store(id);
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
    m_nRows = rows;
    m_nColumns = columns;
}

BOOL CChildRedirect::SendControl(ControlKey key)
{
    OwnerUse use(*this);
    const DWORD pid = GetProcessId(m_hChildProcess.load());
    if (pid == 0 || key == ControlKey::EndOfInput) {
        return FALSE;
    }
    int signal = SIGINT;
    if (key == ControlKey::Quit) {
        signal = SIGQUIT;
    } else if (key == ControlKey::Suspend) {
        signal = SIGTSTP;
    }
    // The child leads a session of its own: its group's id is its pid.
    return ::kill(-pid_t(pid), signal) == 0;
}

SessionStatus CChildRedirect::GetStatus() const
{
    OwnerUse use(*this);
    SessionStatus status;
    status.transport = m_transport;
    DWORD code = 0;
    status.running = GetExitCodeProcess(m_hChildProcess.load(), &code) && code == STILL_ACTIVE;
    return status;
}
