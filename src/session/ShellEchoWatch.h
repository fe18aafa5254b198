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
        // GetReapedChildrenMark of the shell; read only while it holds the terminal.
        unsigned long long reapedMark = 0;
    };

    // True when echo is to be switched on now. A program is known to have
    // had the terminal since the last look at the shell when a look saw it
    // in the foreground, or, for one too short to be seen, when the shell
    // reaped a child while echo went off.
    bool NeedsEchoOn(const Look &look);

private:
    bool m_bOtherSeen = false;
    bool m_bShellSeen = false;
    bool m_bShellEcho = true;
    unsigned long long m_nReapedMark = 0;
};
