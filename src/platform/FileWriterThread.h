#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "platform/FileReplacement.h"

// A file replaced as FileReplacement replaces it, written on a thread of its
// own: the caller hands the content over in chunks and is never held up by
// the disk (a write the kernel throttles, the flush at the end), so a window
// that saves gigabytes stays live. At most a few chunks wait, so memory
// stays bounded whatever the file's size.
class FileWriterThread
{
public:
    enum class State { Writing, Done, Failed };

    explicit FileWriterThread(std::size_t capacity = 8);
    // Dropped before it is done, the chunks that wait are not written and
    // the file is not replaced (unless its last flush was already under
    // way); the thread finishes on its own and is not waited for.
    ~FileWriterThread();
    FileWriterThread(const FileWriterThread &) = delete;
    FileWriterThread &operator=(const FileWriterThread &) = delete;

    // Starts replacing `path` on the caller's thread, so that what keeps
    // it from starting is known at once. False with errno set.
    bool Begin(const std::string &path, const wixen::files::ReplaceOptions &options);
    // Hands `chunk` over (it is emptied); false, leaving it, while
    // `capacity` chunks still wait.
    bool Write(std::string &chunk);
    // No more chunks: what waits is written, flushed and renamed over the
    // target.
    void Commit();
    // Where it stands, and the errno of a failure.
    State Poll(int *error = nullptr) const;

private:
    struct Shared;
    std::shared_ptr<Shared> m_pShared;
};
