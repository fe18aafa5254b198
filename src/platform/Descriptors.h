#pragma once

// The system calls on descriptors that the session engine makes, in one
// place: pipes, reads and writes that never block the caller for good, and
// waits. Every descriptor made here is close-on-exec; interruptions are
// retried. SIGPIPE never kills the program once a pipe exists: a write to a
// pipe without a reader fails with EPIPE instead.

#include <cstddef>

#include <poll.h>

#include "platform/UniqueFd.h"

namespace wixen::posix {

// Ignores SIGPIPE for the whole program, once. Children get the default
// action back (spawnChild).
void IgnoreBrokenPipeSignal();

// The two ends of an anonymous pipe.
struct Pipe {
    UniqueFd read;
    UniqueFd write;
};

// A new pipe; 0, or the errno of the failure.
int OpenPipe(Pipe *pipe);

// A second descriptor on the same open file, above the standard three;
// invalid with errno set on failure.
UniqueFd Duplicate(int descriptor);

// Makes reads and writes on the open file fail with EAGAIN instead of
// waiting (for every descriptor that shares it). False with errno set.
bool MakeNonBlocking(int descriptor);

// An eventfd, non-blocking: readable while signalled. Invalid with errno
// set on failure.
UniqueFd OpenEvent();
// Makes `event` readable until it is cleared.
void SignalEvent(int event);
void ClearEvent(int event);

// What one read found.
enum class ReadResult {
    Data,   // `*count` bytes were read
    Empty,  // nothing to read now (the descriptor is non-blocking)
    Ended,  // end of file: every writer has closed, or a terminal's last slave end
    Failed, // errno tells why
};
ReadResult ReadSome(int descriptor, char *buffer, std::size_t size, std::size_t *count);

// poll(), retried on interruption with what is left of `timeoutMs` (-1 for
// no limit). The number of ready entries, 0 on time-out, -1 with errno set;
// an entry that is no open descriptor (POLLNVAL) fails with EBADF.
int Poll(pollfd *entries, std::size_t count, int timeoutMs);

// Whether the entry was woken for reading (data, end of file or an error).
inline bool IsReadable(const pollfd &entry)
{
    return (entry.revents & (POLLIN | POLLHUP | POLLERR)) != 0;
}

// Writes all `size` bytes to a non-blocking `descriptor`, waiting for room
// as long as needed, until `wake` (an eventfd, may be -1) turns readable:
// then it stops with ECANCELED. `*written` tells how much went in. False
// with errno set on failure (EPIPE: no reader left).
bool WriteAllUntil(int descriptor, const char *data, std::size_t size, std::size_t *written, int wake);

// Writes one byte if there is room for it now; false otherwise (EAGAIN on a
// full non-blocking descriptor).
bool WriteOne(int descriptor, char byte);

// Writes as much of `size` bytes as a non-blocking `descriptor` takes now
// (`*written` tells how much, perhaps nothing); false with errno set when a
// write failed otherwise than for want of room.
bool WriteWhatFits(int descriptor, const char *data, std::size_t size, std::size_t *written);

} // namespace wixen::posix
