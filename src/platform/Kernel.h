#pragma once

// The kernel services the session engine calls, under their Windows names,
// built on POSIX and Linux system calls. Handles are owned kernel objects
// (pipe ends, eventfd events, pidfd processes, thread records); each is closed
// exactly once with CloseHandle. The last-error code is errno, kept per thread.
//
// Every descriptor is opened close-on-exec; a child receives exactly the three
// standard handles given in its STARTUPINFOA, whatever the "inheritable" flags
// say. SIGPIPE is ignored once any pipe or process exists, so a write to a
// pipe without a reader fails with ERROR_BROKEN_PIPE instead of killing us.

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/WinTypes.h"

constexpr DWORD INFINITE = 0xFFFFFFFF;
constexpr DWORD WAIT_OBJECT_0 = 0;
constexpr DWORD WAIT_TIMEOUT = 0x102;
constexpr DWORD WAIT_FAILED = 0xFFFFFFFF;
constexpr DWORD MAXIMUM_WAIT_OBJECTS = 64; // the most objects one wait takes

// Last-error codes are errno values; ENOENT is 2 as ERROR_FILE_NOT_FOUND is.
constexpr DWORD ERROR_SUCCESS = 0;
constexpr DWORD ERROR_FILE_NOT_FOUND = ENOENT;
constexpr DWORD ERROR_PATH_NOT_FOUND = ENOTDIR;
constexpr DWORD ERROR_ACCESS_DENIED = EACCES;
constexpr DWORD ERROR_INVALID_HANDLE = EBADF;
constexpr DWORD ERROR_NOT_ENOUGH_MEMORY = ENOMEM;
constexpr DWORD ERROR_INVALID_PARAMETER = EINVAL;
constexpr DWORD ERROR_BAD_FORMAT = ENOEXEC;
constexpr DWORD ERROR_BUSY = EBUSY;
constexpr DWORD ERROR_TIMEOUT = ETIMEDOUT;
constexpr DWORD ERROR_NOT_SUPPORTED = ENOTSUP;
constexpr DWORD ERROR_OPERATION_ABORTED = ECANCELED;
// End of file on a pipe, and a write to a pipe that has no reader left.
constexpr DWORD ERROR_BROKEN_PIPE = EPIPE;
// A pipe being closed. Linux has no such state; the code exists so that the
// callers' checks read as they do on Windows.
constexpr DWORD ERROR_NO_DATA = ENODATA;

// Events (eventfd). Only the manual-reset kind is needed.
HANDLE CreateEventA(void *attributes, BOOL manualReset, BOOL initialState, const char *name);
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);

// Waits (poll). With several objects the lowest signalled index wins. A
// process is signalled once it has ended, a thread once its routine has
// returned, a pipe's read end while it has data or no writer left.
DWORD WaitForSingleObject(HANDLE object, DWORD milliseconds);
DWORD WaitForMultipleObjects(DWORD count, const HANDLE *objects, BOOL waitAll, DWORD milliseconds);

// Releases one handle. Closing a thread's handle leaves the thread running,
// detached; closing a process's handle never ends the process (it is reaped
// in the background once it ends).
BOOL CloseHandle(HANDLE object);

DWORD GetLastError();
void SetLastError(DWORD code);

// Pipes and handles.
struct SECURITY_ATTRIBUTES {
    DWORD nLength = 0;
    void *lpSecurityDescriptor = nullptr;
    BOOL bInheritHandle = FALSE; // no effect: see the note at the top
};

constexpr DWORD DUPLICATE_CLOSE_SOURCE = 0x1;
constexpr DWORD DUPLICATE_SAME_ACCESS = 0x2;

// An anonymous pipe; `size` (0 for the default) asks for a buffer size.
BOOL CreatePipe(HANDLE *readPipe, HANDLE *writePipe, SECURITY_ATTRIBUTES *attributes, DWORD size);
// The pseudo-handle of this process; closing it does nothing.
HANDLE GetCurrentProcess();
// A second handle on the same object (a pipe end, event, process or thread).
// Both process handles must be GetCurrentProcess(): handles never cross
// processes here.
BOOL DuplicateHandle(HANDLE sourceProcess, HANDLE source, HANDLE targetProcess, HANDLE *target,
                     DWORD desiredAccess, BOOL inheritHandle, DWORD options);

// How much a pipe holds without taking it (FIONREAD). Only the byte counts
// can be asked for: a pipe cannot be read without consuming on Linux, so a
// non-empty `buffer` fails with ERROR_NOT_SUPPORTED. An empty pipe whose
// writers are all gone fails with ERROR_BROKEN_PIPE.
BOOL PeekNamedPipe(HANDLE pipe, void *buffer, DWORD bufferSize, DWORD *bytesRead,
                   DWORD *totalBytesAvailable, DWORD *bytesLeftThisMessage);
// One read of at most `bytesToRead` bytes; end of file is ERROR_BROKEN_PIPE,
// and so is a terminal's master whose last slave end has closed.
// `overlapped` must be null.
BOOL ReadFile(HANDLE file, void *buffer, DWORD bytesToRead, DWORD *bytesRead, void *overlapped);
// Writes all `bytesToWrite` bytes (or fails); `overlapped` must be null.
BOOL WriteFile(HANDLE file, const void *buffer, DWORD bytesToWrite, DWORD *bytesWritten,
               void *overlapped);
// As WriteFile, but waits for room in the pipe at most `milliseconds` in all;
// then fails with ERROR_TIMEOUT, `bytesWritten` telling how much went in.
// The pipe end becomes non-blocking for good: use it on ends no one else
// writes through.
BOOL WriteFileWithin(HANDLE file, const void *buffer, DWORD bytesToWrite, DWORD *bytesWritten,
                     DWORD milliseconds);

// As WriteFileWithin, but waits for room for as long as needed, until
// `stopEvent` is signalled; then fails with ERROR_OPERATION_ABORTED.
BOOL WriteFileUntil(HANDLE file, const void *buffer, DWORD bytesToWrite, DWORD *bytesWritten,
                    HANDLE stopEvent);

// Threads. A thread runs at once (creation flags other than 0 are refused);
// its identifier is known before it runs. Thread identifiers are this
// program's own, unique for the life of the process, never 0.
using LPTHREAD_START_ROUTINE = DWORD (*)(void *parameter);
HANDLE CreateThread(SECURITY_ATTRIBUTES *attributes, std::size_t stackSize,
                    LPTHREAD_START_ROUTINE routine, void *parameter, DWORD creationFlags,
                    DWORD *threadId);
DWORD GetCurrentThreadId();
constexpr DWORD STILL_ACTIVE = 259;
// The routine's result, or STILL_ACTIVE while it runs.
BOOL GetExitCodeThread(HANDLE thread, DWORD *exitCode);

// Processes.
constexpr DWORD STARTF_USESHOWWINDOW = 0x1;
constexpr DWORD STARTF_USESTDHANDLES = 0x100;
constexpr std::uint16_t SW_HIDE = 0;
constexpr std::uint16_t SW_SHOWNORMAL = 1;
constexpr std::uint16_t SW_SHOW = 5;
constexpr DWORD CREATE_NEW_CONSOLE = 0x10;

struct STARTUPINFOA {
    DWORD cb = 0;
    char *lpReserved = nullptr;
    char *lpDesktop = nullptr;
    char *lpTitle = nullptr;
    DWORD dwX = 0;
    DWORD dwY = 0;
    DWORD dwXSize = 0;
    DWORD dwYSize = 0;
    DWORD dwXCountChars = 0;
    DWORD dwYCountChars = 0;
    DWORD dwFillAttribute = 0;
    DWORD dwFlags = 0;
    std::uint16_t wShowWindow = 0;
    std::uint16_t cbReserved2 = 0;
    BYTE *lpReserved2 = nullptr;
    HANDLE hStdInput = nullptr;
    HANDLE hStdOutput = nullptr;
    HANDLE hStdError = nullptr;
};

struct PROCESS_INFORMATION {
    HANDLE hProcess = nullptr;
    HANDLE hThread = nullptr; // the primary thread: signalled when the process ends
    DWORD dwProcessId = 0;
    DWORD dwThreadId = 0;
};

// Starts a program, never through a shell. The command line is split by the
// Windows rules (CommandLine.h); its first word is looked up on PATH unless
// it holds a slash. The command line "Cmd" (any letter case) starts the
// system command interpreter (SystemShell.h). With STARTF_USESTDHANDLES the
// child's standard input, output and error are the three handles given (a
// null one becomes /dev/null); otherwise it shares ours. The child always
// gets a session of its own (setsid) and no terminal. `environment` is a
// Windows environment block ("NAME=value\0...\0\0") or null for ours;
// `currentDirectory` null means ours. A program that cannot be started fails
// with the errno of its exec (ERROR_FILE_NOT_FOUND when it does not exist).
BOOL CreateProcessA(const char *applicationName, const char *commandLine,
                    SECURITY_ATTRIBUTES *processAttributes, SECURITY_ATTRIBUTES *threadAttributes,
                    BOOL inheritHandles, DWORD creationFlags, void *environment,
                    const char *currentDirectory, STARTUPINFOA *startupInfo,
                    PROCESS_INFORMATION *processInformation);
// Starts a program as CreateProcessA does without STARTF_USESTDHANDLES, but
// on the terminal whose slave is `terminalPath`: the child leads a session
// of its own with that terminal as its controlling terminal and as its
// standard input, output and error. "Cmd" starts the interpreter in its
// terminal form (SystemShell.h).
BOOL CreateProcessOnTerminal(const char *commandLine, const char *terminalPath,
                             PROCESS_INFORMATION *processInformation);
// The exit status (or 128 + the signal that ended it), or STILL_ACTIVE.
BOOL GetExitCodeProcess(HANDLE process, DWORD *exitCode);
// The current working directory of a running process (ours for
// GetCurrentProcess()); empty when it has ended or cannot be read.
std::string GetProcessWorkingDirectory(HANDLE process);
// The process's identifier; 0 (ERROR_INVALID_HANDLE) for anything else.
DWORD GetProcessId(HANDLE process);
