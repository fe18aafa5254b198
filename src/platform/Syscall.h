#pragma once

// The one place that wraps raw system calls for the platform layer: calls are
// retried while a signal interrupts them, and descriptors are closed without
// touching the caller's errno.

#include <cerrno>
#include <unistd.h>

namespace wixen::kernel {

// Runs `call` until it fails with something other than EINTR.
template<typename Call>
auto retryOnInterrupt(Call call)
{
    decltype(call()) result;
    do {
        result = call();
    } while (result == -1 && errno == EINTR);
    return result;
}

// close() keeps the descriptor closed even on EINTR (Linux), so it is never
// retried; errno is preserved so that a clean-up never hides the real error.
inline void closeDescriptor(int descriptor)
{
    if (descriptor >= 0) {
        const int saved = errno;
        ::close(descriptor);
        errno = saved;
    }
}

} // namespace wixen::kernel
