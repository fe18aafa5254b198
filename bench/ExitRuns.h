#pragma once

#include <cstdint>
#include <string>

// The time the real program takes to end: `wixenProgram` runs as its own
// process with a shell (bash without start-up files) over `transport`
// ("pipes" or "terminal"), and once the shell has started the run either
// chooses File > Exit ("menu": Alt+F, then X pressed through xdotool) or
// asks the window to close as a window manager does ("close": a
// WM_DELETE_WINDOW message). The time runs from the moment the key or the
// message is sent until the process has exited. With `storedBytes`, the
// shell starts only after that many bytes of mixed lines are in the pane
// (most of them in its spill file). Prints one ResultRecord; returns the
// process's exit status.
int RunWixenExit(const std::string &wixenProgram, const std::string &childProgram, const std::string &how,
                 const std::string &transport, std::uint64_t storedBytes = 0);
