#pragma once

#include <string>

#include <QString>

#include "platform/WinTypes.h"

// The notice the console shows when WinExec could not start the editor of
// `commandLine` ("notepad.exe" and the files) in `workingDirectory` (empty:
// ours): the command line that was tried, the folder, and `error` (a
// last-error code, an errno value) in words. For example
//   Cannot start the editor: gedit "my notes.txt" (in /home/me): No such file or directory
QString EditorFailureNotice(const char *commandLine, const std::string &workingDirectory, DWORD error);
