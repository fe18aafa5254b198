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

// The command that runs in place of the user's shell for the rest of the run
// (the program's -e option), as an argument vector; empty gives the shell
// back.
void SetSessionCommand(std::vector<std::string> arguments);

// Where the interpreter is chosen from, in the order they count.
struct ShellSources {
    std::vector<std::string> sessionCommand; // SetSessionCommand's
    const char *chosen = nullptr;            // WIXEN_SHELL, a command line
    const char *shellVariable = nullptr;     // SHELL
    std::string loginShell;                  // the password database's entry
};

// The interpreter and what the pane should say about the choice (one line,
// empty when there is nothing to say).
struct ShellChoice {
    std::vector<std::string> arguments;
    std::string notice;
};

// The session command when there is one; else WIXEN_SHELL's words when it is
// not blank; else the user's shell: SHELL, else the login shell, else bash
// found on PATH, else /bin/sh (a candidate that is not an executable file
// does not count). The command box is the line editor and the terminal
// echoes, so the shell's own editor is turned off: "bash --noediting -i"
// ("bash -i" on pipes, where its echo is the only one), "zsh -o nozle -i",
// "ksh +o emacs +o vi -i", "dash -i" and the other plain shells "-i". A shell
// whose editor cannot be turned off (fish, tcsh, or one not known here) is
// replaced by bash (else /bin/sh), and the notice says so.
ShellChoice ChooseSystemShell(const ShellSources &sources, ShellConnection connection);

// The sources as this process has them now.
ShellSources CurrentShellSources();

// ChooseSystemShell(CurrentShellSources(), connection).
ShellChoice CurrentSystemShell(ShellConnection connection);

// The interpreter's argument vector: CurrentSystemShell(connection).arguments.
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
