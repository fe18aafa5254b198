#include "session/ShellEchoWatch.h"

bool ShellEchoWatch::NeedsEchoOn(const Look &look)
{
    if (!look.shellInForeground) {
        if (!look.otherNotStarted) {
            m_bOtherSeen = true;
            m_bOtherEcho = look.echo;
        }
        return false;
    }
    bool needed = false;
    if (!look.echo && m_bOtherSeen) {
        // The program was seen: it left echo off if that is how it had it.
        // One seen with echo on is followed by the shell's own read -s
        // (`sleep 1; read -s`).
        needed = !m_bOtherEcho;
    } else if (!look.echo && m_bShellSeen) {
        // None was seen: one too short for a look (`stty -echo`) ran when
        // the shell reaped a child while echo went off.
        needed = m_bShellEcho && look.reapedMark != m_nReapedMark;
    }
    m_bOtherSeen = false;
    m_bShellSeen = true;
    m_bShellEcho = look.echo || needed;
    m_nReapedMark = look.reapedMark;
    return needed;
}
