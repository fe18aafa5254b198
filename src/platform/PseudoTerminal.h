#pragma once

// A pseudo-terminal pair for a child: the engine keeps the master, the child
// opens the slave as its controlling terminal. The master is a handle of the
// pipe kind: ReadFile, WriteFile, PeekNamedPipe, waits and DuplicateHandle
// work on it as on a pipe end that is both the read and the write end.

#include <string>

#include <sys/types.h>

#include "platform/Kernel.h"

// What the terminal's settings and its foreground say at one moment.
struct TerminalState {
    pid_t foregroundGroup = 0;       // the process group that owns the terminal
    bool echo = true;                // the line discipline echoes input
    bool canonical = true;           // input goes to readers a line at a time (ICANON)
    unsigned char interrupt = 0;     // the characters that signal or end input;
    unsigned char endOfInput = 0;    // 0 when the key is disabled
    unsigned char suspend = 0;
    unsigned char quit = 0;
};

// Opens a new pair: the master (close-on-exec, not our controlling terminal)
// in `master`, the slave's path in `slavePath`. The terminal is canonical,
// echoes and turns its signal characters into signals; its window size is
// `rows` by `columns`.
BOOL CreatePseudoTerminal(HANDLE *master, std::string *slavePath, int rows, int columns);

// Sets the window size; the foreground job gets SIGWINCH.
BOOL SetTerminalWindowSize(HANDLE master, int rows, int columns);

BOOL GetTerminalState(HANDLE master, TerminalState *state);

// Turns the line discipline's echo on, leaving every other setting.
BOOL SetTerminalEchoOn(HANDLE master);

// A number that grows whenever process `pid` reaps a child that ran (the
// page faults its waited-for children made, from /proc): two equal readings
// mean it reaped none in between. 0 when it cannot be read.
unsigned long long GetReapedChildrenMark(pid_t pid);

// The command name of the leader of process group `group` (a file read under
// /proc, so only asked for when it is shown); empty when it is gone.
std::string GetProcessGroupName(pid_t group);
