#pragma once

#include <QString>
#include <Qt>

class TerminalGrid;

// A key the user pressed, sent to the full-screen program as xterm sends
// it: text as UTF-8, the editing and cursor keys and F1-F12 through the
// grid's encodings (which follow the program's cursor and keypad modes),
// Ctrl and Alt with letters as control characters and ESC prefixes. False
// for a key that sends nothing (a lone modifier, a lock key).
bool SendKeyToGrid(TerminalGrid &grid, int key, Qt::KeyboardModifiers modifiers, const QString &text);

// The grid's modifier bits for Qt's (Shift, Ctrl, Alt; Meta is not sent).
unsigned GridModifiers(Qt::KeyboardModifiers modifiers);
