#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "platform/UniqueFd.h"

// An unlinked temporary file that only this process can reach: it holds the
// blocks of output that no longer fit in memory, and the kernel frees it when
// it is closed, even after a crash. Writes go at the end; reads anywhere.
class SpillFile
{
public:
    // Opens a new file in `folder` (O_TMPFILE, or a unique name unlinked at
    // once where the file system lacks it), making the folder itself when it
    // is missing. Empty with the reason in `error` when that fails.
    static std::optional<SpillFile> Open(const std::string &folder, std::string &error);

    // Appends `parts` one after the other and returns where they start, or
    // nothing with the reason in `error` (a full disk, a file size limit):
    // then the file is as it was before the call. They start at the first
    // offset past the end that is `pageOffset` bytes into a page (a hole of
    // less than a page before them), so that a reader copying them to that
    // place in a page of another file copies whole pages.
    std::optional<std::uint64_t> Append(std::initializer_list<std::string_view> parts, std::string &error,
                                        std::uint64_t pageOffset = 0);
    static constexpr std::uint64_t kPageBytes = 4096;
    // Gives the disk space of [offset, offset + size) back (its blocks are
    // dropped); the file keeps its size. Best effort.
    void Release(std::uint64_t offset, std::uint64_t size);
    // Reads `size` bytes at `offset`; false when they cannot all be read.
    bool Read(std::uint64_t offset, void *data, std::size_t size) const;

    std::uint64_t Size() const { return m_size; }
    // For a reader that copies what the file holds in the kernel.
    int Descriptor() const { return m_fd.get(); }

    ~SpillFile();
    SpillFile(SpillFile &&) = default;
    SpillFile &operator=(SpillFile &&) = default;

private:
    explicit SpillFile(UniqueFd fd) : m_fd(std::move(fd)) { }
    bool HandOver();

    UniqueFd m_fd;
    std::uint64_t m_size = 0;
    std::uint64_t m_cachedFrom = 0; // what lies before has left the page cache
};
