/*
 * Tries a program name against the PATH directories in order and returns the first candidate that
 * is an executable regular file.
 */
#include "platform/ProgramPath.h"

#include <cstdlib>
#include <string_view>

#include <sys/stat.h>
#include <unistd.h>

namespace {

bool isExecutableFile(const std::string &path)
{
    struct stat info {};
    // Directories usually carry execute permission too, so access alone would accept them. stat
    // follows symbolic links, so a link to a program counts.
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

} // namespace

std::string FindProgramOnPath(const std::string &name)
{
    if (name.empty()) {
        return {};
    }
    if (name.find('/') != std::string::npos) {
        return isExecutableFile(name) ? name : std::string();
    }
    const char *path = std::getenv("PATH");
    // exec's own default when PATH is unset.
    std::string_view directories = path != nullptr ? path : "/bin:/usr/bin";
    for (;;) {
        const std::size_t colon = directories.find(':');
        std::string directory(directories.substr(0, colon));
        if (directory.empty()) {
            directory = ".";
        }
        const std::string candidate = directory + '/' + name;
        if (isExecutableFile(candidate)) {
            return candidate;
        }
        // The last entry has no colon after it. With "/bin:" the rest is empty, and the current
        // directory is tried before giving up.
        if (colon == std::string_view::npos) {
            return {};
        }
        directories.remove_prefix(colon + 1);
    }
}
