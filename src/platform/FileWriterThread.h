#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/FileReplacement.h"
#include "platform/UniqueFd.h"

// A file replaced as FileReplacement replaces it, written on a thread of its
// own: the caller hands the content over in pieces (bytes, or ranges of
// another file that the kernel copies) and is never held up by the disk (a
// write the kernel throttles, the flush at the end), so a window that saves
// gigabytes stays live. At most a few pieces wait, so memory stays bounded
// whatever the file's size. Save Output As and Save Selection As both write
// through it.
class FileWriterThread
{
public:
    enum class State { Writing, Done, Failed };

    // `capacity`: how many chunks of bytes may wait; ranges of files hold
    // no memory, and up to kRangeCapacity of them may wait besides.
    explicit FileWriterThread(std::size_t capacity = 8);
    // Dropped before it is done, the pieces that wait are not written and
    // the file is not replaced (unless its last flush was already under
    // way); the thread finishes on its own and is not waited for.
    ~FileWriterThread();
    FileWriterThread(const FileWriterThread &) = delete;
    FileWriterThread &operator=(const FileWriterThread &) = delete;

    static constexpr std::size_t kRangeCapacity = 32;

    // Starts replacing `path` on the caller's thread, so that what keeps
    // it from starting is known at once. False with errno set.
    bool Begin(const std::string &path, const wixen::files::ReplaceOptions &options);
    // Hands `chunk` over (it is emptied); false, leaving it, while
    // `capacity` chunks still wait.
    bool Write(std::string &chunk);
    // Hands over bytes [offset, offset + length) of the file open as
    // `source` (the descriptor is taken; it stays open until they are
    // copied); false, leaving it, while kRangeCapacity ranges still wait.
    bool Copy(UniqueFd &source, std::uint64_t offset, std::uint64_t length);
    // No more pieces: what waits is written, flushed and renamed over the
    // target.
    void Commit();
    // Where it stands, and the errno of a failure.
    State Poll(int *error = nullptr) const;
    // Whether every piece handed over is in the file (or it failed).
    bool Drained() const;
    // Bytes in the file so far.
    std::uint64_t Written() const;
    // Waits at most `most` for the thread to take a piece or to end: for a
    // caller with nothing else to do meanwhile.
    void Wait(std::chrono::nanoseconds most) const;

private:
    struct Shared;
    std::shared_ptr<Shared> m_pShared;
};
