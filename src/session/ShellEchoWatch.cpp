#include "session/ShellEchoWatch.h"

bool ShellEchoWatch::NeedsEchoOn(const Look &look)
{
    if (!look.shellInForeground) {
        m_bOtherSeen = true;
        return false;
    }
    const bool reaped = m_bShellSeen && look.reapedMark != m_nReapedMark;
    const bool echoTurnedOff = m_bShellSeen && m_bShellEcho && !look.echo;
    const bool needed = !look.echo && (m_bOtherSeen || (reaped && echoTurnedOff));
    m_bOtherSeen = false;
    m_bShellSeen = true;
    m_bShellEcho = look.echo || needed;
    m_nReapedMark = look.reapedMark;
    return needed;
}
