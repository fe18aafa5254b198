/*
 * Decides where an entered command goes by its first four characters; the child is the default
 * target.
 */
#include "window/CommandDispatch.h"

#include <algorithm>
#include <cctype>

namespace {
bool EqualsIgnoringCase(const CString &left, const char *right)
{
    const CString other(right);
    // The lengths must match too, so a command shorter than four characters never matches.
    return std::equal(left.begin(), left.end(), other.begin(), other.end(), [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
    });
}
} // namespace

CommandRoute RouteCommand(const CString &command)
{
    CommandRoute route;
    if (EqualsIgnoringCase(command.substr(0, 4), "edit")) {
        route.target = CommandRoute::Target::Editor;
        // What follows is kept unchanged: "edit a.txt" leaves " a.txt", so two spaces come after
        // the program name.
        route.editorCommandLine = "notepad.exe " + command.substr(4);
    }
    return route;
}
