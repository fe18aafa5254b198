#pragma once

// The "Cmd" command line: on Linux the system command interpreter is an
// interactive shell that talks through pipes.

#include <string>
#include <vector>

// The environment variable that, when set to a non-blank command line,
// replaces the interpreter's own choice (split by the Windows rules).
inline constexpr const char *kShellVariable = "WIXEN_SHELL";

// True for the command line "Cmd" in any letter case.
bool IsSystemShellCommand(const char *commandLine);

// The interpreter's argument vector: WIXEN_SHELL's words when set, else
// "bash -i" with bash found on PATH, else "/bin/sh -i".
std::vector<std::string> SystemShellArguments();

// The interpreter's environment: ours, with TERM=dumb in place of any TERM,
// since its output goes to a plain text pane and not a terminal.
std::vector<std::string> SystemShellEnvironment();
