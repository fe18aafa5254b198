#pragma once

#include <optional>

#include <Qt>

#include "session/SessionTypes.h"

class QKeyEvent;

// The keys that signal the running program, as a terminal has them: Ctrl+C
// interrupts, Ctrl+D ends the input, Ctrl+Z suspends, Ctrl+\ quits. Shift
// and the keypad do not change them (Ctrl+Shift+C aside: it copies, as in a
// terminal window); Alt and Meta make other keys.
std::optional<ControlKey> ControlKeyFor(int key, Qt::KeyboardModifiers modifiers);
std::optional<ControlKey> ControlKeyFor(const QKeyEvent &event);
