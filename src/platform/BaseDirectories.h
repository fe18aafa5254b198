#pragma once

#include <string>

// Where the program keeps what it keeps for the user, by the XDG base
// directory rules: the profile, the kept history, the pane's spill file.
namespace wixen::xdg {

// The variable `name` when it holds an absolute path; empty otherwise (the
// rules ignore a relative one).
std::string AbsolutePathVariable(const char *name);

// The user's home folder, without a trailing slash: $HOME when absolute,
// else the password database's entry, else "/".
std::string HomeFolder();

// A base directory: the variable `name` when it holds an absolute path,
// else `underHome` inside the home folder (".config" for XDG_CONFIG_HOME).
std::string BaseDirectory(const char *name, const char *underHome);

} // namespace wixen::xdg
