#pragma once

#include "platform/WinTypes.h"

// What the console view does with a command entered in the command box.
struct CommandRoute {
    enum class Target { Child, Editor };
    Target target = Target::Child;
    // For the editor: the command line to start, "notepad.exe " followed by
    // the command without its first four characters.
    CString editorCommandLine;
};

// A command whose first four characters are "edit", in any letter case, goes
// to the editor; only those four characters decide. Every other command goes
// to the child.
CommandRoute RouteCommand(const CString &command);
