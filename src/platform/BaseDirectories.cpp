/*
 * Finds per-user folders from the environment, falling back to the password database and then the
 * root, so the result is never empty.
 */
#include "platform/BaseDirectories.h"

#include <cstdlib>

#include <pwd.h>
#include <unistd.h>

namespace wixen::xdg {

std::string AbsolutePathVariable(const char *name)
{
    const char *value = std::getenv(name);
    if (value && value[0] == '/') {
        return value;
    }
    return {};
}

std::string HomeFolder()
{
    std::string home = AbsolutePathVariable("HOME");
    if (home.empty()) {
        struct passwd entry;
        struct passwd *found = nullptr;
        char buffer[4096];
        // A user without an entry also returns 0, with `found` null. The entry's strings lie in
        // `buffer`, so the path is copied out before it goes.
        if (getpwuid_r(getuid(), &entry, buffer, sizeof buffer, &found) == 0 && found && found->pw_dir
            && found->pw_dir[0] == '/') {
            home = found->pw_dir;
        } else {
            home = "/";
        }
    }
    if (home.size() > 1 && home.back() == '/') {
        home.pop_back();
    }
    return home;
}

std::string BaseDirectory(const char *name, const char *underHome)
{
    std::string folder = AbsolutePathVariable(name);
    if (!folder.empty()) {
        return folder;
    }
    const std::string home = HomeFolder();
    // A home of "/" is dropped before joining, giving "/.config" and not "//.config".
    return (home == "/" ? std::string() : home) + "/" + underHome;
}

} // namespace wixen::xdg
