#include "pane/GridKeyInput.h"

#include <optional>

#include <QList>

#include "pane/TerminalGrid.h"

namespace {

std::optional<TerminalGrid::Key> EditingKey(int key, Qt::KeyboardModifiers modifiers)
{
    using Key = TerminalGrid::Key;
    const bool keypad = modifiers.testFlag(Qt::KeypadModifier);
    switch (key) {
    case Qt::Key_Return: return Key::Enter;
    // The keypad's Enter sends a carriage return, as xterm's does with Num
    // Lock on (the library would send a line feed).
    case Qt::Key_Enter: return Key::Enter;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return Key::Tab;
    case Qt::Key_Backspace: return Key::Backspace;
    case Qt::Key_Escape: return Key::Escape;
    case Qt::Key_Up: return Key::Up;
    case Qt::Key_Down: return Key::Down;
    case Qt::Key_Left: return Key::Left;
    case Qt::Key_Right: return Key::Right;
    case Qt::Key_Insert: return Key::Insert;
    case Qt::Key_Delete: return Key::Delete;
    case Qt::Key_Home: return Key::Home;
    case Qt::Key_End: return Key::End;
    case Qt::Key_PageUp: return Key::PageUp;
    case Qt::Key_PageDown: return Key::PageDown;
    default: break;
    }
    if (!keypad) {
        return std::nullopt;
    }
    // The keypad's operators follow the program's keypad mode; its digits
    // (with Num Lock on) are text.
    switch (key) {
    case Qt::Key_Plus: return Key::KeypadPlus;
    case Qt::Key_Minus: return Key::KeypadMinus;
    case Qt::Key_Asterisk: return Key::KeypadMultiply;
    case Qt::Key_Slash: return Key::KeypadDivide;
    case Qt::Key_Period: return Key::KeypadPeriod;
    case Qt::Key_Comma: return Key::KeypadComma;
    default: return std::nullopt;
    }
}

bool IsLoneModifier(int key)
{
    switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
    case Qt::Key_ScrollLock:
    case Qt::Key_unknown:
        return true;
    default:
        return false;
    }
}

} // namespace

unsigned GridModifiers(Qt::KeyboardModifiers modifiers)
{
    unsigned bits = TerminalGrid::NoModifier;
    bits |= modifiers.testFlag(Qt::ShiftModifier) ? TerminalGrid::Shift : 0;
    bits |= modifiers.testFlag(Qt::ControlModifier) ? TerminalGrid::Control : 0;
    bits |= modifiers.testFlag(Qt::AltModifier) ? TerminalGrid::Alt : 0;
    return bits;
}

bool SendKeyToGrid(TerminalGrid &grid, int key, Qt::KeyboardModifiers modifiers, const QString &text)
{
    if (IsLoneModifier(key)) {
        return false;
    }
    unsigned bits = GridModifiers(modifiers);
    if (key == Qt::Key_Backtab) {
        bits |= TerminalGrid::Shift; // Qt names Shift+Tab apart
    }
    if (const std::optional<TerminalGrid::Key> editing = EditingKey(key, modifiers)) {
        grid.SendKey(*editing, bits);
        return true;
    }
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24) {
        grid.SendFunctionKey(key - Qt::Key_F1 + 1, bits);
        return true;
    }
    // With Ctrl the text is a control character or nothing; the key names
    // the character whatever the layout's Shift did (Ctrl+Shift+A is Ctrl+A).
    if ((bits & TerminalGrid::Control) != 0 && key >= 0x20 && key <= 0x7E) {
        const char32_t character = key >= 'A' && key <= 'Z' ? char32_t(key - 'A' + 'a') : char32_t(key);
        grid.SendCharacter(character, bits & ~TerminalGrid::Shift);
        return true;
    }
    if (text.isEmpty()) {
        return false;
    }
    // Text is sent as typed: Shift is already in it. Control characters that
    // come as text (Ctrl on a key outside ASCII) go as they are.
    const unsigned textBits = bits & TerminalGrid::Alt;
    for (const char32_t character : text.toUcs4()) {
        grid.SendCharacter(character, character < 0x20 ? 0 : textBits);
    }
    return true;
}
