/*
 * Provides Win32-style events, pipes, waits and handle calls on top of Linux descriptors. A handle
 * holds the address of a KernelObject: an event wraps an eventfd and a pipe handle wraps one end
 * of a pipe, so a single poll() can wait for a mixture of them. The public calls turn the handle
 * back into its object, check its kind where that matters, and then work on the descriptor.
 * Failures travel through errno, which doubles as the last-error code. Handles from the create and
 * duplicate calls belong to the caller until CloseHandle.
 */
#include "platform/Kernel.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <mutex>
#include <span>

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "platform/KernelObject.h"
#include "platform/Syscall.h"

namespace wixen::kernel {

DescriptorObject::~DescriptorObject()
{
    closeDescriptor(m_descriptor);
}

// The copy gets a descriptor of its own but shares the open file description, so setting a
// duplicated event signals the original too, and either handle can be closed first. The 3 asks for
// the lowest free number from 3 up, which keeps the copy out of the standard input, output and
// error slots.
KernelObject *DescriptorObject::duplicate() const
{
    const int copy = ::fcntl(m_descriptor, F_DUPFD_CLOEXEC, 3);
    if (copy < 0) {
        return nullptr;
    }
    return new DescriptorObject(kind(), copy);
}

// Null is the one bad value caught here. Anything else is taken as the address of a live object,
// so a handle must not be used once CloseHandle has deleted it.
KernelObject *objectOf(HANDLE handle)
{
    if (handle == nullptr) {
        errno = ERROR_INVALID_HANDLE;
        return nullptr;
    }
    return static_cast<KernelObject *>(handle);
}

KernelObject *objectOf(HANDLE handle, KernelObject::Kind kind)
{
    KernelObject *object = objectOf(handle);
    if (object == nullptr || object->kind() != kind) {
        errno = ERROR_INVALID_HANDLE;
        return nullptr;
    }
    return object;
}

// A null from the kind check passes through the cast as null, with errno already set. The cast
// itself is unchecked, so `kind` must be one whose objects are DescriptorObjects, as Event and
// Pipe are.
DescriptorObject *descriptorOf(HANDLE handle, KernelObject::Kind kind)
{
    return static_cast<DescriptorObject *>(objectOf(handle, kind));
}

// Writing to a pipe without a reader raises SIGPIPE, which by default ends the process; once
// ignored, the write fails with EPIPE instead and the caller gets FALSE. The setting holds for the
// whole process, and call_once keeps later calls from overriding a handler installed since.
void ignoreBrokenPipeSignal()
{
    static std::once_flag once;
    std::call_once(once, [] { ::signal(SIGPIPE, SIG_IGN); });
}

namespace {

using Clock = std::chrono::steady_clock;

// The time poll() may still wait, in its own units (-1 for no limit).
int remainingMilliseconds(DWORD milliseconds, Clock::time_point deadline)
{
    if (milliseconds == INFINITE) {
        return -1;
    }
    // Rounded up, so that 0.4 ms left gives 1 and not 0: rounding down would make poll() return at
    // once and end the wait before its deadline. A deadline already past gives 0, a plain look
    // without waiting.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    return left.count() > 0 ? int(left.count()) : 0;
}

bool isSignalled(const pollfd &entry)
{
    // poll() reports POLLHUP and POLLERR without being asked. They count as signalled so that a
    // waiter on a pipe whose writers have gone wakes up and learns of it from its next read.
    return (entry.revents & (POLLIN | POLLHUP | POLLERR)) != 0;
}

// One poll over `entries`, retried on EINTR until the deadline. Returns the
// number of ready entries, or -1 with errno set.
int pollUntil(std::span<pollfd> entries, DWORD milliseconds, Clock::time_point deadline)
{
    for (;;) {
        for (pollfd &entry : entries) {
            entry.revents = 0;
        }
        const int ready = ::poll(entries.data(), entries.size(),
                                 remainingMilliseconds(milliseconds, deadline));
        if (ready >= 0) {
            // poll() counts a descriptor that is not open as ready. Turning that into an error
            // keeps callers from taking it for a signal.
            for (const pollfd &entry : entries) {
                if (entry.revents & POLLNVAL) {
                    errno = ERROR_INVALID_HANDLE;
                    return -1;
                }
            }
            return ready;
        }
        // After an interruption the loop works out the remaining time afresh from the fixed
        // deadline, so repeated signals cannot stretch the wait.
        if (errno != EINTR) {
            return -1;
        }
    }
}

// The stand-in for the current process's pseudo-handle.
class CurrentProcessObject : public KernelObject
{
public:
    CurrentProcessObject() : KernelObject(Kind::CurrentProcess) { }
    // No descriptor to poll: WaitForMultipleObjects refuses this object as an invalid handle.
    int waitDescriptor() const override { return -1; }
    // Duplicating yields the same object. That needs no counting of owners, because CloseHandle
    // never deletes this kind.
    KernelObject *duplicate() const override { return const_cast<CurrentProcessObject *>(this); }
};

// The pipe descriptor that ReadFile or WriteFile works on, with the count
// zeroed first; -1 with errno set when the call cannot be made.
int transferDescriptor(HANDLE file, const void *buffer, DWORD size, DWORD *count, void *overlapped)
{
    if (count != nullptr) {
        *count = 0;
    }
    DescriptorObject *object = descriptorOf(file, KernelObject::Kind::Pipe);
    if (object == nullptr) {
        return -1;
    }
    // Overlapped transfers are refused. A null buffer is accepted for a transfer of zero bytes
    // only.
    if (overlapped != nullptr || (buffer == nullptr && size > 0)) {
        errno = ERROR_INVALID_PARAMETER;
        return -1;
    }
    return object->descriptor();
}

} // namespace
} // namespace wixen::kernel

using namespace wixen::kernel;

HANDLE CreateEventA(void *, BOOL manualReset, BOOL initialState, const char *name)
{
    // Auto-reset and named events have no user in this program.
    if (!manualReset || name != nullptr) {
        errno = ERROR_NOT_SUPPORTED;
        return nullptr;
    }
    // A non-zero counter is the signalled state. poll() sees it without consuming it, so every
    // waiter is released until ResetEvent reads it, which is what manual reset means. EFD_NONBLOCK
    // makes a read at zero or a write at the limit fail with EAGAIN rather than block.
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
    object->releaseSignal();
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
    // One read takes the entire counter: after three SetEvent calls it holds 3, and this brings it
    // to 0 in one go.
    std::uint64_t count = 0;
    const ssize_t got = retryOnInterrupt([&] { return ::read(object->descriptor(), &count, sizeof count); });
    // EAGAIN means the counter was zero: the event was already reset.
    return got == sizeof count || errno == EAGAIN;
}

DWORD WaitForSingleObject(HANDLE object, DWORD milliseconds)
{
    return WaitForMultipleObjects(1, &object, FALSE, milliseconds);
}

// Checks every handle before waiting on any, then polls their descriptors together. With waitAll
// false the lowest signalled index wins: if objects 1 and 2 are both ready, the result is
// WAIT_OBJECT_0 + 1 and acquireSignal is called on object 1 alone.
DWORD WaitForMultipleObjects(DWORD count, const HANDLE *objects, BOOL waitAll, DWORD milliseconds)
{
    if (count == 0 || count > MAXIMUM_WAIT_OBJECTS || objects == nullptr) {
        errno = ERROR_INVALID_PARAMETER;
        return WAIT_FAILED;
    }
    // Fixed arrays: the reader waits between every two chunks it drains, and
    // that loop allocates nothing.
    std::array<KernelObject *, MAXIMUM_WAIT_OBJECTS> waited;
    std::array<pollfd, MAXIMUM_WAIT_OBJECTS> entries;
    for (DWORD i = 0; i < count; ++i) {
        KernelObject *object = objectOf(objects[i]);
        if (object == nullptr || object->waitDescriptor() < 0) {
            errno = ERROR_INVALID_HANDLE;
            return WAIT_FAILED;
        }
        waited[i] = object;
        entries[i] = pollfd{object->waitDescriptor(), POLLIN, 0};
    }
    const std::span<pollfd> polled(entries.data(), count);
    const Clock::time_point deadline = milliseconds == INFINITE
        ? Clock::time_point::max()
        : Clock::now() + std::chrono::milliseconds(milliseconds);

    if (!waitAll) {
        if (pollUntil(polled, milliseconds, deadline) < 0) {
            return WAIT_FAILED;
        }
        for (DWORD i = 0; i < count; ++i) {
            if (isSignalled(entries[i])) {
                waited[i]->acquireSignal();
                return WAIT_OBJECT_0 + i;
            }
        }
        return WAIT_TIMEOUT;
    }

    // All of them: every object here stays signalled once it is, so wait for
    // the ones not yet signalled and then look at the whole set again.
    for (;;) {
        // A look without waiting at the whole set, so that success rests on all objects being
        // signalled in the same poll, not at different moments.
        if (pollUntil(polled, 0, Clock::now()) < 0) {
            return WAIT_FAILED;
        }
        // Objects already signalled are left out, since poll() would return at once for them and
        // the loop would spin. With A set and B clear, only B is waited for; when it is ready, the
        // next round checks A again as well.
        std::array<pollfd, MAXIMUM_WAIT_OBJECTS> pending;
        std::size_t pendingCount = 0;
        for (const pollfd &entry : polled) {
            if (!isSignalled(entry)) {
                pending[pendingCount++] = pollfd{entry.fd, POLLIN, 0};
            }
        }
        if (pendingCount == 0) {
            for (DWORD i = 0; i < count; ++i) {
                waited[i]->acquireSignal();
            }
            return WAIT_OBJECT_0;
        }
        // With a timeout of 0 this ends the call after the first look. INFINITE gives -1 here and
        // goes on waiting.
        if (remainingMilliseconds(milliseconds, deadline) == 0) {
            return WAIT_TIMEOUT;
        }
        const int ready = pollUntil(std::span<pollfd>(pending.data(), pendingCount), milliseconds, deadline);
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
    // Success leaves the last-error code alone, as on Windows.
    const int saved = errno;
    // The current-process object is static and not from new, so closing its handle succeeds and
    // does nothing.
    if (object->kind() != KernelObject::Kind::CurrentProcess) {
        delete object;
    }
    errno = saved;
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

BOOL CreatePipe(HANDLE *readPipe, HANDLE *writePipe, SECURITY_ATTRIBUTES *, DWORD size)
{
    if (readPipe == nullptr || writePipe == nullptr) {
        errno = ERROR_INVALID_PARAMETER;
        return FALSE;
    }
    // Done before a write end exists, so that no write to it can meet the default signal action.
    ignoreBrokenPipeSignal();
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        return FALSE;
    }
    // The request is capped at 1 MiB, which also keeps it within int: a wish for 4 MiB asks for
    // 1048576 bytes. A refusal leaves the pipe at its default size and is not reported.
    if (size > 0) {
        // Only a wish, as on Windows: the kernel rounds it or refuses it.
        const int saved = errno;
        ::fcntl(ends[1], F_SETPIPE_SZ, int(std::min<DWORD>(size, 1u << 20)));
        errno = saved;
    }
    *readPipe = handleOf(new DescriptorObject(KernelObject::Kind::Pipe, ends[0]));
    *writePipe = handleOf(new DescriptorObject(KernelObject::Kind::Pipe, ends[1]));
    return TRUE;
}

HANDLE GetCurrentProcess()
{
    // One object for the life of the program, so each call returns the same handle and
    // DuplicateHandle can compare against it.
    static CurrentProcessObject current;
    return handleOf(&current);
}

BOOL DuplicateHandle(HANDLE sourceProcess, HANDLE source, HANDLE targetProcess, HANDLE *target,
                     DWORD, BOOL, DWORD options)
{
    if (sourceProcess != GetCurrentProcess() || targetProcess != GetCurrentProcess()
        || target == nullptr) {
        errno = ERROR_INVALID_PARAMETER;
        return FALSE;
    }
    KernelObject *object = objectOf(source);
    if (object == nullptr) {
        return FALSE;
    }
    KernelObject *copy = object->duplicate();
    if (copy == nullptr) {
        return FALSE;
    }
    *target = handleOf(copy);
    // Reached only once the copy exists: when duplication fails, the source stays open and still
    // belongs to the caller.
    if (options & DUPLICATE_CLOSE_SOURCE) {
        CloseHandle(source);
    }
    return TRUE;
}

BOOL PeekNamedPipe(HANDLE pipe, void *buffer, DWORD bufferSize, DWORD *bytesRead,
                   DWORD *totalBytesAvailable, DWORD *bytesLeftThisMessage)
{
    DescriptorObject *object = descriptorOf(pipe, KernelObject::Kind::Pipe);
    if (object == nullptr) {
        return FALSE;
    }
    // Only the byte count can be asked for; looking at the content without taking it is refused.
    if (buffer != nullptr && bufferSize > 0) {
        errno = ERROR_NOT_SUPPORTED;
        return FALSE;
    }
    int available = 0;
    if (::ioctl(object->descriptor(), FIONREAD, &available) != 0) {
        return FALSE;
    }
    if (available == 0) {
        // Empty: broken once no writer is left. POLLHUP is reported only on
        // a read end whose writers have all closed.
        pollfd entry{object->descriptor(), POLLIN, 0};
        if (retryOnInterrupt([&] { return ::poll(&entry, 1, 0); }) < 0) {
            return FALSE;
        }
        // POLLHUP together with POLLIN means that bytes came in after the count and before the
        // last writer left. They are counted below, so the pipe is reported as broken only once it
        // has been emptied.
        if ((entry.revents & POLLHUP) && !(entry.revents & POLLIN)) {
            errno = ERROR_BROKEN_PIPE;
            return FALSE;
        }
        // A terminal's master may have output still on its way from the
        // slave, which the count leaves out and poll() has just taken in.
        if ((entry.revents & POLLIN) && ::ioctl(object->descriptor(), FIONREAD, &available) != 0) {
            return FALSE;
        }
    }
    if (bytesRead != nullptr) {
        *bytesRead = 0;
    }
    if (totalBytesAvailable != nullptr) {
        *totalBytesAvailable = DWORD(available);
    }
    if (bytesLeftThisMessage != nullptr) {
        *bytesLeftThisMessage = 0;
    }
    return TRUE;
}

// Makes a single read, so it may return fewer bytes than asked for, and on a blocking descriptor
// it waits until there is something to read.
BOOL ReadFile(HANDLE file, void *buffer, DWORD bytesToRead, DWORD *bytesRead, void *overlapped)
{
    const int descriptor = transferDescriptor(file, buffer, bytesToRead, bytesRead, overlapped);
    if (descriptor < 0) {
        return FALSE;
    }
    const ssize_t got = retryOnInterrupt([&] { return ::read(descriptor, buffer, bytesToRead); });
    if (got < 0) {
        if (errno == EIO) {
            // A terminal's master once the last slave end has closed.
            errno = ERROR_BROKEN_PIPE;
        }
        return FALSE;
    }
    // A request for zero bytes also reads 0, which says nothing about the writers, so it counts as
    // success.
    if (got == 0 && bytesToRead > 0) {
        errno = ERROR_BROKEN_PIPE; // every writer has closed its end
        return FALSE;
    }
    if (bytesRead != nullptr) {
        *bytesRead = DWORD(got);
    }
    return TRUE;
}

namespace {

// Writes all of `buffer` to a pipe end made non-blocking, waiting for room
// until `milliseconds` have passed or `stopEvent` (may be null) is signalled.
BOOL writeWaitingForRoom(HANDLE file, const void *buffer, DWORD bytesToWrite, DWORD *bytesWritten,
                         DWORD milliseconds, HANDLE stopEvent)
{
    const int descriptor = transferDescriptor(file, buffer, bytesToWrite, bytesWritten, nullptr);
    if (descriptor < 0) {
        return FALSE;
    }
    // The cast checks no kind: a stop handle must already be known to be an event, as
    // WriteFileUntil makes sure.
    const int stop = stopEvent != nullptr
        ? static_cast<DescriptorObject *>(objectOf(stopEvent))->descriptor()
        : -1;
    ignoreBrokenPipeSignal();
    const int flags = ::fcntl(descriptor, F_GETFL);
    // A blocking write could sleep inside the kernel past the deadline or the stop event.
    // Non-blocking, it takes what fits and then fails with EAGAIN, and the waiting is left to
    // pollUntil.
    if (flags < 0 || (!(flags & O_NONBLOCK) && ::fcntl(descriptor, F_SETFL, flags | O_NONBLOCK) < 0)) {
        return FALSE;
    }
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
    const char *bytes = static_cast<const char *>(buffer);
    DWORD done = 0;
    BOOL result = TRUE;
    while (done < bytesToWrite) {
        // With room for 65536 bytes, a write of 100000 may take 65536 in the first round; the next
        // gets EAGAIN and waits, and the rest follows from bytes + done.
        const ssize_t written = retryOnInterrupt([&] { return ::write(descriptor, bytes + done, bytesToWrite - done); });
        if (written >= 0) {
            done += DWORD(written);
            continue;
        }
        if (errno != EAGAIN) {
            result = FALSE;
            break;
        }
        // The pipe is full: wait for its reader to make room, within the bound.
        std::array<pollfd, 2> room = {pollfd{descriptor, POLLOUT, 0}, pollfd{stop, POLLIN, 0}};
        // Without a stop event only the first entry is polled, and room[1].revents keeps its
        // initial 0, so the test below stays false.
        const int ready = pollUntil(std::span<pollfd>(room.data(), stop >= 0 ? 2 : 1), milliseconds, deadline);
        // The stop event is looked at only when the pipe is full: a write that finds room
        // completes even if the event is set. When both are ready, stopping wins. An error on the
        // pipe itself falls through to the next write, which reports it.
        if (ready <= 0 || (room[1].revents & POLLIN)) {
            if (ready == 0) {
                errno = ERROR_TIMEOUT;
            } else if (ready > 0) {
                errno = ERROR_OPERATION_ABORTED;
            }
            result = FALSE;
            break;
        }
    }
    // Set on failure too, so after a timeout or a stop the caller knows how many bytes the pipe
    // has already taken.
    if (bytesWritten != nullptr) {
        *bytesWritten = done;
    }
    return result;
}

} // namespace

BOOL WriteFileWithin(HANDLE file, const void *buffer, DWORD bytesToWrite, DWORD *bytesWritten,
                     DWORD milliseconds)
{
    return writeWaitingForRoom(file, buffer, bytesToWrite, bytesWritten, milliseconds, nullptr);
}

BOOL WriteFileUntil(HANDLE file, const void *buffer, DWORD bytesToWrite, DWORD *bytesWritten,
                    HANDLE stopEvent)
{
    // Refused before the shared helper runs, so the count is zeroed here, as transferDescriptor
    // would have done.
    if (descriptorOf(stopEvent, KernelObject::Kind::Event) == nullptr) {
        if (bytesWritten != nullptr) {
            *bytesWritten = 0;
        }
        return FALSE;
    }
    // With INFINITE no deadline applies: a full pipe is waited for until its reader makes room,
    // the event is signalled or an error occurs.
    return writeWaitingForRoom(file, buffer, bytesToWrite, bytesWritten, INFINITE, stopEvent);
}

BOOL WriteFile(HANDLE file, const void *buffer, DWORD bytesToWrite, DWORD *bytesWritten,
               void *overlapped)
{
    const int descriptor = transferDescriptor(file, buffer, bytesToWrite, bytesWritten, overlapped);
    if (descriptor < 0) {
        return FALSE;
    }
    ignoreBrokenPipeSignal();
    const char *bytes = static_cast<const char *>(buffer);
    DWORD done = 0;
    while (done < bytesToWrite) {
        const ssize_t written = retryOnInterrupt([&] { return ::write(descriptor, bytes + done, bytesToWrite - done); });
        // Bytes from earlier rounds are already in the pipe, so a failure still reports them in
        // the count; a caller that tries again must start after them.
        if (written < 0) {
            if (bytesWritten != nullptr) {
                *bytesWritten = done;
            }
            return FALSE;
        }
        done += DWORD(written);
    }
    if (bytesWritten != nullptr) {
        *bytesWritten = done;
    }
    return TRUE;
}
