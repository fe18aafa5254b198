#pragma once

#include <QString>

#include "session/SessionTypes.h"

// What the status bar says about a session, and when the command box hides
// what is typed.

// True while the running program reads a secret: the terminal's echo is off
// and the foreground job is not the shell (the shell's own line editor also
// turns echo off, and what it reads is an ordinary command).
bool IsPasswordInput(const SessionStatus &status);

// The view's one status message, most pressing first: `notice` (the answer
// to the user's last action), then `boxText` (the command box's own), then
// what the session is doing. Empty when there is nothing to say.
QString ComposeStatusMessage(const SessionStatus &status, const QString &notice, const QString &boxText);
