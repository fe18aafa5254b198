/*
 * Maps a key press to a control key, or to nothing when the press should keep its ordinary
 * meaning; the event overload only unpacks its argument.
 */
#include "window/ControlKeys.h"

#include <QKeyEvent>

std::optional<ControlKey> ControlKeyFor(int key, Qt::KeyboardModifiers modifiers)
{
    // Modifiers that may accompany Ctrl are masked out first, so the comparison below can be
    // exact: Ctrl+Alt+C still carries Alt and is refused.
    const Qt::KeyboardModifiers significant =
        modifiers & ~(Qt::ShiftModifier | Qt::KeypadModifier | Qt::GroupSwitchModifier);
    if (significant != Qt::ControlModifier) {
        return std::nullopt;
    }
    // Ctrl+Shift+C copies, as in a terminal window.
    if (key == Qt::Key_C && (modifiers & Qt::ShiftModifier)) {
        return std::nullopt;
    }
    switch (key) {
    case Qt::Key_C:
        return ControlKey::Interrupt;
    case Qt::Key_D:
        return ControlKey::EndOfInput;
    case Qt::Key_Z:
        return ControlKey::Suspend;
    case Qt::Key_Backslash:
        return ControlKey::Quit;
    default:
        return std::nullopt;
    }
}

std::optional<ControlKey> ControlKeyFor(const QKeyEvent &event)
{
    return ControlKeyFor(event.key(), event.modifiers());
}
