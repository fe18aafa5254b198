/*
 * Pushes a whole buffer through a descriptor, and resolves a symbolic link to its final file, so
 * that a caller can replace that file and leave the link standing.
 */
#include "platform/FileWrites.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/Syscall.h"

namespace wixen::files {

bool WriteAll(int descriptor, std::string_view data)
{
    while (!data.empty()) {
        const ssize_t count = kernel::retryOnInterrupt([&] { return ::write(descriptor, data.data(), data.size()); });
        if (count <= 0) {
            if (count == 0) {
                errno = ENOSPC;
            }
            return false;
        }
        data.remove_prefix(std::size_t(count));
    }
    return true;
}

std::string ThroughLink(const std::string &path)
{
    struct stat status {};
    char resolved[PATH_MAX];
    // realpath() fails for a link whose target is missing, so such a link comes back as the
    // unchanged path.
    if (::lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode) && ::realpath(path.c_str(), resolved)) {
        return resolved;
    }
    return path;
}

} // namespace wixen::files
