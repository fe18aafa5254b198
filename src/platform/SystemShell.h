#pragma once

// The "Cmd" command line: on Linux the system command interpreter is an
// interactive shell, on a terminal of its own or on pipes.

#include <string>
#include <vector>

#include "platform/ChildProcess.h"

// The environment variable that, when set to a non-blank command line,
// replaces the interpreter's own choice (split by the Windows rules).
inline constexpr const char *kShellVariable = "WIXEN_SHELL";

// True for the command line "Cmd" in any letter case.
bool IsSystemShellCommand(const char *commandLine);

// What the interpreter's standard streams are connected to.
enum class ShellConnection { Terminal, Pipes };

// The interpreter's argument vector: WIXEN_SHELL's words when set, else bash
// found on PATH, else "/bin/sh -i". On a terminal bash runs as
// "bash --noediting -i": the terminal echoes each command, and readline's
// redisplay on a dumb terminal would cut long ones. On pipes it is
// "bash -i", whose own echo is the only one there.
std::vector<std::string> SystemShellArguments(ShellConnection connection);

// The interpreter's environment: ours, with every pager set to cat (output
// goes to the transcript, which keeps it and finds in it) and, on a terminal,
// TERM=xterm-256color and COLORTERM=truecolor, since the pane carries out
// what programs send an xterm; over pipes TERM=dumb and no COLORTERM.
std::vector<std::string> SystemShellEnvironment(ShellConnection connection);

// What starts `commandLine`: for "Cmd" the interpreter with its arguments and
// environment for `connection`; else the command line's words (split by the
// Windows rules), the first looked up on PATH, with our environment. The
// streams are left for the caller to connect.
wixen::kernel::SpawnRequest CommandLineRequest(const char *commandLine, ShellConnection connection);
