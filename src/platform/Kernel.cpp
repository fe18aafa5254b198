#include "platform/Kernel.h"

#include <chrono>
#include <cstdint>
#include <vector>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include "platform/KernelObject.h"
#include "platform/Syscall.h"

namespace wixen::kernel {

DescriptorObject::~DescriptorObject()
{
    closeDescriptor(m_descriptor);
}

KernelObject *objectOf(HANDLE handle)
{
    if (handle == nullptr) {
        errno = ERROR_INVALID_HANDLE;
        return nullptr;
    }
    return static_cast<KernelObject *>(handle);
}

DescriptorObject *descriptorOf(HANDLE handle, KernelObject::Kind kind)
{
    KernelObject *object = objectOf(handle);
    if (object == nullptr || object->kind() != kind) {
        errno = ERROR_INVALID_HANDLE;
        return nullptr;
    }
    return static_cast<DescriptorObject *>(object);
}

namespace {

using Clock = std::chrono::steady_clock;

// The time poll() may still wait, in its own units (-1 for no limit).
int remainingMilliseconds(DWORD milliseconds, Clock::time_point deadline)
{
    if (milliseconds == INFINITE) {
        return -1;
    }
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    return left.count() > 0 ? int(left.count()) : 0;
}

bool isSignalled(const pollfd &entry)
{
    return (entry.revents & (POLLIN | POLLHUP | POLLERR)) != 0;
}

// One poll over `entries`, retried on EINTR until the deadline. Returns the
// number of ready entries, or -1 with errno set.
int pollUntil(std::vector<pollfd> &entries, DWORD milliseconds, Clock::time_point deadline)
{
    for (;;) {
        for (pollfd &entry : entries) {
            entry.revents = 0;
        }
        const int ready = ::poll(entries.data(), entries.size(),
                                 remainingMilliseconds(milliseconds, deadline));
        if (ready >= 0) {
            for (const pollfd &entry : entries) {
                if (entry.revents & POLLNVAL) {
                    errno = ERROR_INVALID_HANDLE;
                    return -1;
                }
            }
            return ready;
        }
        if (errno != EINTR) {
            return -1;
        }
    }
}

} // namespace
} // namespace wixen::kernel

using namespace wixen::kernel;

HANDLE CreateEventA(void *, BOOL manualReset, BOOL initialState, const char *name)
{
    // Auto-reset and named events have no user in this program.
    if (!manualReset || name != nullptr) {
        errno = ERROR_INVALID_PARAMETER;
        return nullptr;
    }
    const int descriptor = ::eventfd(initialState ? 1 : 0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (descriptor < 0) {
        return nullptr;
    }
    return handleOf(new DescriptorObject(KernelObject::Kind::Event, descriptor));
}

BOOL SetEvent(HANDLE event)
{
    DescriptorObject *object = descriptorOf(event, KernelObject::Kind::Event);
    if (object == nullptr) {
        return FALSE;
    }
    const std::uint64_t one = 1;
    const ssize_t written = retryOnInterrupt([&] { return ::write(object->descriptor(), &one, sizeof one); });
    // EAGAIN means the counter is already at its limit: the event is set.
    return written == sizeof one || errno == EAGAIN;
}

BOOL ResetEvent(HANDLE event)
{
    DescriptorObject *object = descriptorOf(event, KernelObject::Kind::Event);
    if (object == nullptr) {
        return FALSE;
    }
    std::uint64_t count = 0;
    const ssize_t got = retryOnInterrupt([&] { return ::read(object->descriptor(), &count, sizeof count); });
    // EAGAIN means the counter was zero: the event was already reset.
    return got == sizeof count || errno == EAGAIN;
}

DWORD WaitForSingleObject(HANDLE object, DWORD milliseconds)
{
    return WaitForMultipleObjects(1, &object, FALSE, milliseconds);
}

DWORD WaitForMultipleObjects(DWORD count, const HANDLE *objects, BOOL waitAll, DWORD milliseconds)
{
    if (count == 0 || objects == nullptr) {
        errno = ERROR_INVALID_PARAMETER;
        return WAIT_FAILED;
    }
    std::vector<pollfd> entries;
    entries.reserve(count);
    for (DWORD i = 0; i < count; ++i) {
        KernelObject *object = objectOf(objects[i]);
        if (object == nullptr || object->waitDescriptor() < 0) {
            errno = ERROR_INVALID_HANDLE;
            return WAIT_FAILED;
        }
        entries.push_back(pollfd{object->waitDescriptor(), POLLIN, 0});
    }
    const Clock::time_point deadline = milliseconds == INFINITE
        ? Clock::time_point::max()
        : Clock::now() + std::chrono::milliseconds(milliseconds);

    if (!waitAll) {
        const int ready = pollUntil(entries, milliseconds, deadline);
        if (ready < 0) {
            return WAIT_FAILED;
        }
        for (DWORD i = 0; i < count; ++i) {
            if (isSignalled(entries[i])) {
                return WAIT_OBJECT_0 + i;
            }
        }
        return WAIT_TIMEOUT;
    }

    // All of them: every object here stays signalled once it is, so wait for
    // the ones not yet signalled and then look at the whole set again.
    for (;;) {
        std::vector<pollfd> all = entries;
        if (pollUntil(all, 0, Clock::now()) < 0) {
            return WAIT_FAILED;
        }
        std::vector<pollfd> pending;
        for (const pollfd &entry : all) {
            if (!isSignalled(entry)) {
                pending.push_back(pollfd{entry.fd, POLLIN, 0});
            }
        }
        if (pending.empty()) {
            return WAIT_OBJECT_0;
        }
        if (remainingMilliseconds(milliseconds, deadline) == 0) {
            return WAIT_TIMEOUT;
        }
        const int ready = pollUntil(pending, milliseconds, deadline);
        if (ready < 0) {
            return WAIT_FAILED;
        }
        if (ready == 0) {
            return WAIT_TIMEOUT;
        }
    }
}

BOOL CloseHandle(HANDLE handle)
{
    KernelObject *object = objectOf(handle);
    if (object == nullptr) {
        return FALSE;
    }
    if (object->kind() == KernelObject::Kind::CurrentProcess) {
        return TRUE; // a pseudo-handle: nothing to release
    }
    delete object;
    return TRUE;
}

DWORD GetLastError()
{
    return DWORD(errno);
}

void SetLastError(DWORD code)
{
    errno = int(code);
}
