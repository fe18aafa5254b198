#pragma once

#include <QApplication>
#include <QDeadlineTimer>
#include <QKeyEvent>
#include <QString>
#include <QWidget>

// Exported by Qt GUI for Qt Test: offers a key press to the shortcut map the
// way the window system's key handling does, focus object first. True when
// a shortcut took the key.
Q_GUI_EXPORT bool qt_sendShortcutOverrideEvent(QObject *o, ulong timestamp, int k, Qt::KeyboardModifiers mods,
                                               const QString &text = QString(), bool autorep = false,
                                               ushort count = 1);

// Key events as a keyboard delivers them, for the widget tests: each press is
// offered to the window's shortcuts first, then sent as a spontaneous-looking
// press to the widget, then released. This is what QTest::keyClick does; the
// widget tests link Qt Widgets only.
namespace KeyInput {

inline QString TextOfKey(Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    if (modifiers & (Qt::ControlModifier | Qt::AltModifier)) {
        return QString();
    }
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return QStringLiteral("\r");
    case Qt::Key_Backspace:
        return QStringLiteral("\b");
    case Qt::Key_Delete:
        return QStringLiteral("\x7f");
    case Qt::Key_Tab:
        return QStringLiteral("\t");
    default:
        if (key >= Qt::Key_Space && key <= Qt::Key_AsciiTilde) {
            const QChar character{char16_t(key)};
            return (modifiers & Qt::ShiftModifier) ? QString(character) : QString(character).toLower();
        }
        return QString();
    }
}

inline void Press(QWidget *widget, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
                  QString text = QString(), bool autoRepeat = false)
{
    if (text.isNull()) {
        text = TextOfKey(key, modifiers);
    }
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text, autoRepeat);
    if (qt_sendShortcutOverrideEvent(widget, press.timestamp(), key, modifiers, text, autoRepeat)) {
        return;
    }
    QApplication::sendEvent(widget, &press);
}

inline void Release(QWidget *widget, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
                    QString text = QString())
{
    if (text.isNull()) {
        text = TextOfKey(key, modifiers);
    }
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
    QApplication::sendEvent(widget, &release);
}

inline void Click(QWidget *widget, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    Press(widget, key, modifiers);
    Release(widget, key, modifiers);
}

// Types `text` character by character, each with its own key and text, as
// QTest::keyClicks does.
inline void Type(QWidget *widget, const QString &text)
{
    for (const QChar character : text) {
        const char16_t unit = character.unicode();
        Qt::Key key = Qt::Key_unknown;
        Qt::KeyboardModifiers modifiers = Qt::NoModifier;
        if (unit >= u'a' && unit <= u'z') {
            key = Qt::Key(Qt::Key_A + (unit - u'a'));
        } else if (unit >= u'A' && unit <= u'Z') {
            key = Qt::Key(unit);
            modifiers = Qt::ShiftModifier;
        } else if (unit >= u' ' && unit <= u'~') {
            key = Qt::Key(unit);
        }
        Press(widget, key, modifiers, QString(character));
        Release(widget, key, modifiers, QString(character));
    }
}

// Shows `window`, makes it the active window and waits (up to five seconds)
// until the window system agrees, so that focus changes deliver their events.
inline bool ShowActive(QWidget *window)
{
    window->show();
    window->activateWindow();
    const QDeadlineTimer deadline(5000);
    while (QApplication::activeWindow() != window && !deadline.hasExpired()) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return QApplication::activeWindow() == window;
}

} // namespace KeyInput
