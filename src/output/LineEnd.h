#pragma once

#include <cstddef>
#include <cstring>

// The first "\n" in [from, end), or end: a byte at a time over the first
// few bytes (memchr's call costs more than a short line), then memchr.
inline const char *FindLineEnd(const char *from, const char *end)
{
    constexpr std::ptrdiff_t kShortLine = 16;
    const char *const shortEnd = end - from > kShortLine ? from + kShortLine : end;
    for (; from < shortEnd; ++from) {
        if (*from == '\n') {
            return from;
        }
    }
    if (from == end) {
        return end;
    }
    const void *found = std::memchr(from, '\n', std::size_t(end - from));
    return found != nullptr ? static_cast<const char *>(found) : end;
}
