#pragma once

#include <string>

// Points XDG_CONFIG_HOME at a fresh temporary folder, so that the profile a
// test reads and writes is its own.
namespace TestProfile {

// Makes a new empty configuration folder and sets XDG_CONFIG_HOME to it;
// returns its path. Called once by the test main, and by any test that wants
// an empty profile of its own. The folder and all it holds are removed when
// the test program ends.
std::string IsolateConfigHome();

// The path of the profile file inside the current XDG_CONFIG_HOME.
std::string ProfilePath();

} // namespace TestProfile
