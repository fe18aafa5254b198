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

// Whose history the command box uses (see CCommandCombo::SetProgram): the
// shell's (empty) at the shell's prompt, over pipes and without a session;
// else the command name of the program that holds the terminal. When that
// name cannot be read (its leader just ended), `current` stays.
QString HistoryProgram(const SessionStatus &status, const QString &current);

// The view's one status message, most pressing first: `notice` (the answer
// to the user's last action), then `boxText` (the command box's own), then
// what the session is doing. Empty when there is nothing to say.
QString ComposeStatusMessage(const SessionStatus &status, const QString &notice, const QString &boxText);
