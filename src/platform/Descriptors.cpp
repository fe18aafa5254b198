/*
 * Wraps pipe, eventfd, read, write and poll calls so that callers get a result and errno instead
 * of signals and interruptions. OpenPipe and the writing functions first have SIGPIPE ignored, so
 * a lost reader shows up as a failed write. WriteAllUntil turns to Poll when its descriptor is
 * full, and SignalEvent on its wake event ends that wait from outside. The only state kept between
 * calls is the once flag for the signal.
 */
#include "platform/Descriptors.h"

#include <chrono>
#include <csignal>
#include <cstdint>
#include <mutex>

#include <fcntl.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include "platform/Syscall.h"

namespace wixen::posix {

using kernel::retryOnInterrupt;

void IgnoreBrokenPipeSignal()
{
    static std::once_flag once;
    std::call_once(once, [] { ::signal(SIGPIPE, SIG_IGN); });
}

int OpenPipe(Pipe *pipe)
{
    IgnoreBrokenPipeSignal();
    int ends[2];
    // On failure `*pipe` keeps what it held: the ends are handed over only after the call
    // succeeded.
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        return errno;
    }
    pipe->read.reset(ends[0]);
    pipe->write.reset(ends[1]);
    return 0;
}

UniqueFd Duplicate(int descriptor)
{
    return UniqueFd(::fcntl(descriptor, F_DUPFD_CLOEXEC, 3));
}

bool MakeNonBlocking(int descriptor)
{
    const int flags = ::fcntl(descriptor, F_GETFL);
    // F_SETFL replaces the status flags as a whole, so the new one is added to those just read.
    return flags >= 0 && ((flags & O_NONBLOCK) || ::fcntl(descriptor, F_SETFL, flags | O_NONBLOCK) == 0);
}

UniqueFd OpenEvent()
{
    return UniqueFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
}

void SignalEvent(int event)
{
    const std::uint64_t one = 1;
    // EAGAIN: the counter is at its limit, which is signalled too.
    retryOnInterrupt([&] { return ::write(event, &one, sizeof one); });
}

void ClearEvent(int event)
{
    // One read takes the counter back to zero, however many signals went in.
    std::uint64_t count = 0;
    // EAGAIN: it was clear already.
    retryOnInterrupt([&] { return ::read(event, &count, sizeof count); });
}

ReadResult ReadSome(int descriptor, char *buffer, std::size_t size, std::size_t *count)
{
    *count = 0;
    // `size` must be above zero: a read of no bytes returns 0, which would be reported as Ended.
    const ssize_t got = retryOnInterrupt([&] { return ::read(descriptor, buffer, size); });
    if (got > 0) {
        *count = std::size_t(got);
        return ReadResult::Data;
    }
    if (got == 0) {
        return ReadResult::Ended;
    }
    if (errno == EAGAIN) {
        return ReadResult::Empty;
    }
    // A terminal's master once the last slave end has closed and all it
    // wrote has been read.
    return errno == EIO ? ReadResult::Ended : ReadResult::Failed;
}

int Poll(pollfd *entries, std::size_t count, int timeoutMs)
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
    for (;;) {
        int wait = timeoutMs;
        if (timeoutMs > 0) {
            // Rounded up, so that the wait never ends before the deadline: of 100 ms, an
            // interruption after 30.2 leaves 69.8, and the next wait is 70.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
            wait = left.count() > 0 ? int(left.count()) : 0;
        }
        const int ready = ::poll(entries, nfds_t(count), wait);
        if (ready >= 0) {
            // poll counts a POLLNVAL entry as ready, so without this pass a closed descriptor
            // would look like one with something to do.
            for (std::size_t i = 0; i < count; ++i) {
                if (entries[i].revents & POLLNVAL) {
                    errno = EBADF;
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

bool WriteAllUntil(int descriptor, const char *data, std::size_t size, std::size_t *written, int wake)
{
    IgnoreBrokenPipeSignal();
    *written = 0;
    while (*written < size) {
        const ssize_t count = retryOnInterrupt([&] { return ::write(descriptor, data + *written, size - *written); });
        if (count >= 0) {
            *written += std::size_t(count);
            continue;
        }
        if (errno != EAGAIN) {
            return false;
        }
        // Full: wait for the reader to make room, or for the wake-up.
        enum Slot { Room, Wake, SlotCount };
        pollfd entries[SlotCount] = {{descriptor, POLLOUT, 0}, {wake, POLLIN, 0}};
        if (Poll(entries, wake >= 0 ? SlotCount : 1, -1) < 0) {
            return false;
        }
        // Looked at only after a write found no room, so an event signalled earlier does not stop
        // data that fits. It wins over room that came at the same time, and it stays signalled, as
        // nothing here reads it. An error on `descriptor` also ends the wait, and the next write
        // reports it.
        if (wake >= 0 && (entries[Wake].revents & POLLIN)) {
            errno = ECANCELED;
            return false;
        }
    }
    return true;
}

bool WriteWhatFits(int descriptor, const char *data, std::size_t size, std::size_t *written)
{
    IgnoreBrokenPipeSignal();
    *written = 0;
    while (*written < size) {
        const ssize_t count = retryOnInterrupt([&] { return ::write(descriptor, data + *written, size - *written); });
        if (count < 0) {
            // A full descriptor counts as success with `*written` below `size`; the caller has to
            // keep the rest.
            return errno == EAGAIN;
        }
        *written += std::size_t(count);
    }
    return true;
}

bool WriteOne(int descriptor, char byte)
{
    IgnoreBrokenPipeSignal();
    return retryOnInterrupt([&] { return ::write(descriptor, &byte, 1); }) == 1;
}

} // namespace wixen::posix
