#pragma once

#include <QObject>
#include <QString>

#include "session/SessionTypes.h"

class CChildRedirect;
class CCommandCombo;
class COutputEdit;

// The view's side of a full-screen program: while the pane shows its grid,
// the grid has the keyboard and writes the program's keys straight to the
// terminal, the command box is disabled, and the status bar says "Full
// screen: NAME (keys go to the program)". When the program leaves (or dies
// there: the shell's group holds the terminal again after a program's did),
// the box takes the keyboard back. A switch made by the session's own
// process (a program run as the shell, or a shell's builtin printf) lasts
// until it switches back or the session ends: its keys go to it meanwhile.
class FullScreenMode : public QObject
{
    Q_OBJECT

public:
    FullScreenMode(CChildRedirect &engine, COutputEdit &pane, CCommandCombo &box);

    bool IsActive() const;
    // Takes the session's state: a grid left behind by a program that is
    // gone is closed. Returns the status message while full screen, else
    // an empty one.
    QString Follow(const SessionStatus &status);

Q_SIGNALS:
    void Changed();

private:
    void OnFullScreenChanged(bool fullScreen);

    CChildRedirect &m_engine;
    COutputEdit &m_pane;
    CCommandCombo &m_box;
    // A job of the shell's held the terminal since the grid came up.
    bool m_bJobHeldTerminal = false;
};
