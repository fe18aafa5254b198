#pragma once

// The kernel services the session engine calls, under their Windows names,
// built on POSIX and Linux system calls. Handles are owned kernel objects
// (pipe ends, eventfd events, pidfd processes, thread records); each is closed
// exactly once with CloseHandle. The last-error code is errno, kept per thread.

#include <cerrno>

#include "platform/WinTypes.h"

constexpr DWORD INFINITE = 0xFFFFFFFF;
constexpr DWORD WAIT_OBJECT_0 = 0;
constexpr DWORD WAIT_TIMEOUT = 0x102;
constexpr DWORD WAIT_FAILED = 0xFFFFFFFF;

// Last-error codes are errno values; ENOENT is 2 as ERROR_FILE_NOT_FOUND is.
constexpr DWORD ERROR_SUCCESS = 0;
constexpr DWORD ERROR_FILE_NOT_FOUND = ENOENT;
constexpr DWORD ERROR_ACCESS_DENIED = EACCES;
constexpr DWORD ERROR_INVALID_HANDLE = EBADF;
constexpr DWORD ERROR_NOT_ENOUGH_MEMORY = ENOMEM;
constexpr DWORD ERROR_INVALID_PARAMETER = EINVAL;
constexpr DWORD ERROR_BROKEN_PIPE = EPIPE;
constexpr DWORD ERROR_BAD_FORMAT = ENOEXEC;

// Events (eventfd). Only the manual-reset kind is needed.
HANDLE CreateEventA(void *attributes, BOOL manualReset, BOOL initialState, const char *name);
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);

// Waits (poll). With several objects the lowest signalled index wins.
DWORD WaitForSingleObject(HANDLE object, DWORD milliseconds);
DWORD WaitForMultipleObjects(DWORD count, const HANDLE *objects, BOOL waitAll, DWORD milliseconds);

BOOL CloseHandle(HANDLE object);

DWORD GetLastError();
void SetLastError(DWORD code);
