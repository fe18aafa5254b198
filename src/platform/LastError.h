#pragma once

// The last-error codes of the program's specified interfaces (the session
// engine's Open, WinExec): errno values, kept per thread, under the names the
// callers check. ENOENT is 2, as ERROR_FILE_NOT_FOUND is where the names come
// from.

#include <cerrno>

#include "platform/WinTypes.h"

constexpr DWORD ERROR_SUCCESS = 0;
constexpr DWORD ERROR_FILE_NOT_FOUND = ENOENT;
constexpr DWORD ERROR_ACCESS_DENIED = EACCES;
constexpr DWORD ERROR_NOT_ENOUGH_MEMORY = ENOMEM;
constexpr DWORD ERROR_INVALID_PARAMETER = EINVAL;
constexpr DWORD ERROR_BAD_FORMAT = ENOEXEC;
constexpr DWORD ERROR_BUSY = EBUSY;
constexpr DWORD ERROR_NOT_SUPPORTED = ENOTSUP;
// End of file on a pipe, and a write to a pipe that has no reader left.
constexpr DWORD ERROR_BROKEN_PIPE = EPIPE;

inline DWORD GetLastError()
{
    return DWORD(errno);
}

inline void SetLastError(DWORD code)
{
    errno = int(code);
}
