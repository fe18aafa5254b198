#pragma once

#include <cstdint>
#include <string>

#include "LatencyProbe.h"

class Workload;

// The measurements of the program itself; each prints one ResultRecord and
// returns the process's exit status (non-zero when the run went wrong).
// `childProgram` is wixen_bench_child. They need a QApplication, except
// RunWixenStartUp, which starts a fresh process of this harness for it.

// The time from Open until the session's end notice is in the pane, with
// the latency probe (its keys from `keys`) running throughout, the memory
// it took, and whether the pane holds what the child wrote. Every session
// runs over `transport` ("pipes" or "terminal").
int RunWixenThroughput(const Workload &workload, const std::string &childProgram, LatencyProbe::KeySource keys,
                       const std::string &transport, int timeoutSeconds);

// Start-up: starts `harnessProgram startup-child ...` and relays its result.
int RunWixenStartUp(const std::string &harnessProgram, const std::string &childProgram);
// The started process: from `spawnedAtNs` (just before it was started)
// until the shell's first prompt is in the pane.
int RunWixenStartUpChild(std::int64_t spawnedAtNs, const std::string &childProgram);

// Key to the child's echo on screen: a command typed into the box, Return
// sent through the X server, until the pane begins the paint that shows the
// child's "echo:" line; `samples` times, a quiet moment before each. With
// `flood` the child floods the pane with "y" lines meanwhile.
int RunWixenEcho(const std::string &childProgram, const std::string &transport, bool flood, int samples);

// Key to glyph on the full-screen grid: a child on the alternate screen in
// raw mode draws "key N" on its first row for each key; a key sent through
// the X server, until the grid begins the paint that shows it; `samples`
// times. With `flood` the child redraws the rest of the grid meanwhile.
int RunWixenGridEcho(const std::string &childProgram, bool flood, int samples);

// With the output of `workload` in the pane (over pipes): the time from a
// turn of the mouse wheel until the window has painted it, through the end
// and the middle of the text, and the same for a resize of the window.
int RunWixenScroll(const Workload &workload, const std::string &childProgram);

// With the output of `workload` in the pane (over pipes) and all of it
// selected, Ctrl+C: the time until the text is on the clipboard (or, past
// the clipboard's limit, saved to the file the user is offered), the
// longest gap between the firings of a 10 ms timer meanwhile, and the
// resident memory it took beside the size of the text on the clipboard.
int RunWixenCopy(const Workload &workload, const std::string &childProgram);
// With all of it selected, xclip reads the pane as the X primary selection.
int RunWixenPrimary(const Workload &workload, const std::string &childProgram);
