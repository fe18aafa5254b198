#pragma once

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>

// Key and mouse events delivered straight to a widget, as a user's would be,
// for the dialog and picker tests (which link Qt Widgets without Qt Test).
namespace SyntheticInput {

inline QString TextOfKey(Qt::Key key)
{
    switch (key) {
    case Qt::Key_Space:
        return QStringLiteral(" ");
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return QStringLiteral("\r");
    case Qt::Key_Escape:
        return QStringLiteral("\x1b");
    case Qt::Key_Tab:
        return QStringLiteral("\t");
    default:
        return QString();
    }
}

// Presses and releases `key` on `widget`.
inline void KeyClick(QWidget *widget, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    if (key == Qt::Key_Enter) {
        modifiers |= Qt::KeypadModifier;
    }
    QKeyEvent press(QEvent::KeyPress, key, modifiers, TextOfKey(key));
    QApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, TextOfKey(key));
    QApplication::sendEvent(widget, &release);
}

// Moves the pointer to `position` in `widget`, no button held.
inline void MouseMove(QWidget *widget, QPoint position)
{
    QMouseEvent move(QEvent::MouseMove, QPointF(position), QPointF(widget->mapToGlobal(position)),
                     Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &move);
}

// Presses and releases the left button at `position` in `widget` (its
// middle when not given).
inline void MouseClick(QWidget *widget, QPoint position = QPoint(-1, -1))
{
    if (position == QPoint(-1, -1)) {
        position = widget->rect().center();
    }
    const QPointF global(widget->mapToGlobal(position));
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(position), global, Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(position), global, Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(widget, &release);
}

} // namespace SyntheticInput
