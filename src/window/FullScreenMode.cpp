#include "window/FullScreenMode.h"

#include "box/CCommandCombo.h"
#include "pane/COutputEdit.h"
#include "session/CChildRedirect.h"

FullScreenMode::FullScreenMode(CChildRedirect &engine, COutputEdit &pane, CCommandCombo &box)
    : m_engine(engine), m_pane(pane), m_box(box)
{
    // Written at once and in order with any queued input; never waits for
    // a program that does not read.
    m_pane.Screens().Grid().SetWriter([&engine](std::string_view bytes) { engine.WriteInput(bytes); });
    connect(&m_pane.Screens(), &PaneScreens::FullScreenChanged, this, &FullScreenMode::OnFullScreenChanged);
}

bool FullScreenMode::IsActive() const
{
    return m_pane.Screens().IsFullScreen();
}

QString FullScreenMode::Follow(const SessionStatus &status)
{
    if (!IsActive()) {
        return QString();
    }
    // A program killed on the alternate screen never says it leaves. Once
    // the session is over, or the shell's own group holds the terminal
    // again after a job's did, nobody is left to draw the grid. (Over pipes
    // there is no foreground to go by.)
    const bool terminal = status.transport == SessionTransport::Terminal;
    if (terminal && !status.foregroundIsShell) {
        m_bJobHeldTerminal = true;
    }
    if (!status.running || (terminal && m_bJobHeldTerminal && status.foregroundIsShell)) {
        // What the reader holds already is the program's last drawing and
        // what came after it (the shell's lines, the session's end): it
        // belongs on the screen it was written for.
        m_pane.ShowBufferedOutput();
        m_pane.Screens().LeaveFullScreen();
        return QString();
    }
    m_pane.Screens().ProgramSeen();
    const QString name = status.foregroundName.empty() ? QStringLiteral("a program")
                                                       : QString::fromStdString(status.foregroundName);
    return QStringLiteral("Full screen: %1 (keys go to the program)").arg(name);
}

void FullScreenMode::OnFullScreenChanged(bool fullScreen)
{
    const bool boxHadFocus = m_box.hasFocus() || m_pane.hasFocus() || m_pane.Screens().Grid().hasFocus();
    m_box.setEnabled(!fullScreen);
    if (fullScreen) {
        // Taken now: the program that switched holds the terminal still.
        const SessionStatus status = m_engine.GetStatus();
        m_bJobHeldTerminal = status.transport == SessionTransport::Terminal && !status.foregroundIsShell;
        m_pane.Screens().Grid().setFocus(Qt::OtherFocusReason);
    } else if (boxHadFocus || m_box.window()->isActiveWindow()) {
        m_box.setFocus(Qt::OtherFocusReason);
    }
    emit Changed();
}
