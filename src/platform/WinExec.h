#pragma once

// Starting a program that runs on by itself, such as the desktop's editor.

#include <string>
#include <vector>

#include "platform/LastError.h"
#include "platform/WinTypes.h"

// How a started program's window is shown; a program started here shows
// its windows as it likes.
constexpr UINT SW_HIDE = 0;
constexpr UINT SW_SHOWNORMAL = 1;
constexpr UINT SW_SHOW = 5;

// The environment variable that, when set to a non-blank command line, is
// the editor that "notepad.exe" starts (split by the Windows rules; the file
// arguments follow its own).
inline constexpr const char *kEditorVariable = "WIXEN_EDITOR";

// Starts `commandLine` (split by the Windows rules, its program looked up on
// PATH) detached: in a session of its own, with no shell in between, its
// standard input /dev/null, in `workingDirectory` (empty: ours); reaped in
// the background whenever it ends. The program "notepad.exe" (any letter
// case) is the desktop's text editor: WIXEN_EDITOR, else the first of a few
// graphical editors found on PATH, else xdg-open for each file argument.
// `showCommand` has no meaning here. Returns a value above 31 on success,
// else a small error code (ERROR_FILE_NOT_FOUND when there is nothing to
// run), which is also left as the last-error code. Never throws.
UINT WinExec(const char *commandLine, UINT showCommand);
UINT WinExec(const char *commandLine, UINT showCommand, const std::string &workingDirectory);

// The argument vectors WinExec runs for a command line, in order (one each,
// except xdg-open, which takes one file at a time); empty when nothing fits.
std::vector<std::vector<std::string>> WinExecArguments(const char *commandLine);
