#pragma once

#include <string>

// Where exec would find `name`: a name with a slash stands for itself, any
// other is looked up in the directories of PATH (an empty entry is the
// current directory). Empty when no executable file of that name is found.
std::string FindProgramOnPath(const std::string &name);
