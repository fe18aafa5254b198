#pragma once

// A pseudo-terminal pair for a child: the engine keeps the master, the child
// opens the slave as its controlling terminal. The master is both the
// engine's read end and its write end.

#include <string>

#include <sys/types.h>

#include "platform/UniqueFd.h"

// What the terminal's settings and its foreground say at one moment.
struct TerminalState {
    pid_t foregroundGroup = 0;       // the process group that owns the terminal
    bool echo = true;                // the line discipline echoes input
    bool signals = true;             // ISIG: the signal characters signal
    bool flushOnSignal = true;       // not NOFLSH: a signal drops the pending input
    bool canonical = true;           // input goes to readers a line at a time (ICANON)
    unsigned char interrupt = 0;     // the characters that signal or end input;
    unsigned char endOfInput = 0;    // 0 when the key is disabled
    unsigned char suspend = 0;
    unsigned char quit = 0;
};

struct PseudoTerminal {
    UniqueFd master;       // close-on-exec, not our controlling terminal
    std::string slavePath;
};

// Opens a new pair. The terminal is canonical, echoes and turns its signal
// characters into signals; its window size is `rows` by `columns`. 0, or the
// errno of the failure (EINVAL for a size a terminal cannot have).
int OpenPseudoTerminal(int rows, int columns, PseudoTerminal *terminal);

// Sets the window size; the foreground job gets SIGWINCH. False with errno
// set (EINVAL for a size a terminal cannot have, which changes nothing).
bool SetTerminalWindowSize(int master, int rows, int columns);

bool GetTerminalState(int master, TerminalState *state);

// Drops the input written to the master that the slave's reader has not
// taken yet: on its way to the line discipline and in its line buffer, as
// the terminal does itself when a signal character arrives.
bool FlushTerminalInput(int master);

// Sends `signal` (SIGINT, SIGQUIT or SIGTSTP) to the terminal's foreground
// process group at once, as its character would, without writing it.
bool SignalTerminalForeground(int master, int signal);

// Turns the line discipline's echo on, leaving every other setting.
bool SetTerminalEchoOn(int master);

// A number that grows whenever process `pid` reaps a child that ran (the
// page faults its waited-for children made, from /proc): two equal readings
// mean it reaped none in between. 0 when it cannot be read. The /proc file
// stays open between readings, since opening it costs as much as reading it
// and the number is read at every key the user presses; the open file keeps
// to the process it was opened for, and once that has gone reads as 0.
class ReapedChildrenMark
{
public:
    explicit ReapedChildrenMark(pid_t pid);
    unsigned long long Read();

private:
    pid_t m_pid;
    UniqueFd m_stat;
};

// The command name of the leader of process group `group` (a file read under
// /proc, so only asked for when it is shown); empty when it is gone.
std::string GetProcessGroupName(pid_t group);
