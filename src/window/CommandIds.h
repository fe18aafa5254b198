#pragma once

#include "platform/WinTypes.h"

// The program's own commands. The framework's standard commands keep their
// standard numbers (the shell's resource tables list them).
constexpr UINT ID_CONSOLE_NEW = 32771;       // new console session
constexpr UINT ID_VIEW_TRANSPARENCY = 32772; // Transparency dialog
constexpr UINT ID_VIEW_COLOURS = 32773;      // Colours dialog
