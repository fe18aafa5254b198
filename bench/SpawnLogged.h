#pragma once

#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

// Starts `words` (the program looked up on PATH) with its standard output
// and error appended to the file `log`; reports a failure to start on
// standard error.
std::optional<pid_t> SpawnLogged(std::vector<std::string> words, const std::string &log);
