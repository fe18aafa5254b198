#pragma once

#include <string>
#include <string_view>

// Pieces that every writer of a whole file needs: the profile's atomic
// replacement and the pane's Save Output As share them.
namespace wixen::files {

// Writes all of `data` to `descriptor`, retrying short writes and
// interruptions. False with errno set on failure (ENOSPC for a write that
// took nothing).
bool WriteAll(int descriptor, std::string_view data);

// The file that `path` stands for when it is a symbolic link, so that a
// replacement goes to the file and the link stays; `path` itself otherwise.
std::string ThroughLink(const std::string &path);

} // namespace wixen::files
