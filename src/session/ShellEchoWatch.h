#pragma once

// The shell runs without a line editor, so its prompt expects the
// terminal's echo. A program of another process group that turns echo off
// and ends without turning it on again (`stty -echo`, a password reader that
// crashed) would leave the prompt typing blind, and the command box taking
// every command for a secret. The watch sees, from the looks the engine
// takes at the terminal, when the shell has taken the terminal back from
// such a program; the engine then switches echo on. The shell's own
// `read -s` turns echo off while the shell holds the terminal and no child
// ended, and is left alone.
class ShellEchoWatch
{
public:
    struct Look {
        bool shellInForeground = true;
        bool echo = true;
        // The shell's ReapedChildrenMark; read only while it holds the terminal.
        unsigned long long reapedMark = 0;
        // Another group holds the terminal, but its leader is still a copy
        // of the shell, between fork and exec: what it will do to echo is
        // not known yet.
        bool otherNotStarted = false;
    };

    // True when echo is to be switched on now: the shell holds the terminal
    // with echo off, and since the last look at the shell either a look saw
    // another program hold it with echo off, or, for one too short to be
    // seen, the shell reaped a child while echo went off. The looks cannot
    // tell the shell's own `read -s` from such a program when both come in
    // one command line (`x=$(date); read -s`): then echo comes back too.
    // Nor a program last seen with echo still on, which then turned it off
    // and ended, from `sleep 1; read -s`: then echo stays off, the safe way,
    // until the look after the next program.
    bool NeedsEchoOn(const Look &look);

private:
    bool m_bOtherSeen = false;
    bool m_bOtherEcho = true;
    bool m_bShellSeen = false;
    bool m_bShellEcho = true;
    unsigned long long m_nReapedMark = 0;
};
