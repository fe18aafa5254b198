#pragma once

#include <functional>

class CWixenView;

// Runs the real program as its main() does (the application object, the
// main frame, its menu, toolbar and status bar, the console view) in this
// process, whose QApplication must exist.
// - `onViewCreated` runs as soon as the view exists, before its first
//   session starts (may be empty);
// - `task` runs once the event loop turns, with the view; the program ends
//   when it returns, and its result is the result here. When the program
//   cannot start, the result is 1.
int RunProgram(const std::function<void(CWixenView &)> &onViewCreated,
               const std::function<int(CWixenView &)> &task);

// The application-wide settings that the program's main() makes.
void SetUpApplicationAsProgram();
