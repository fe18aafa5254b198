#pragma once

// The kernel services the session engine calls, under their Windows names,
// built on POSIX and Linux system calls. Handles are owned kernel objects
// (pipe ends, eventfd events, pidfd processes, thread records); each is closed
// exactly once with CloseHandle. The last-error code is errno, kept per thread.

#include "platform/WinTypes.h"

constexpr DWORD INFINITE = 0xFFFFFFFF;
constexpr DWORD WAIT_OBJECT_0 = 0;
constexpr DWORD WAIT_TIMEOUT = 0x102;
constexpr DWORD WAIT_FAILED = 0xFFFFFFFF;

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
