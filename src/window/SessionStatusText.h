#pragma once

#include <QString>

#include "session/SessionTypes.h"

// What the status bar says about a session, and when the command box hides
// what is typed.

// True while a secret is read, whoever holds the terminal (the shell's own
// `read -s` too): echo off with input a line at a time, as password readers
// set it. A line editor (readline, curses, ssh's raw mode) turns line mode
// off as well, and what it reads is ordinary text.
bool IsPasswordInput(const SessionStatus &status);

// The view's one status message, most pressing first: `notice` (the answer
// to the user's last action), then `boxText` (the command box's own), then
// what the session is doing. Empty when there is nothing to say.
QString ComposeStatusMessage(const SessionStatus &status, const QString &notice, const QString &boxText);
