#pragma once

#include "platform/WinTypes.h"

// What the command box reports to those who registered with it.
class ICommandListener
{
public:
    virtual ~ICommandListener() = default;

    // A command was entered with Enter; `command` is the box's text at that
    // moment (UTF-8), possibly empty.
    virtual void OnCommandEntered(const CString &command) = 0;

    // A function key from F1 to F12 was pressed, F10 aside; `key` is its
    // Qt key code (Qt::Key_F1 to Qt::Key_F12).
    virtual void OnFunctionKey(int key) = 0;
};
