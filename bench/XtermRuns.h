#pragma once

#include <string>

class Workload;

// The same measurements in xterm under the same X server, for comparison.
// Each prints one ResultRecord and returns the exit status.

// `xterm -e <stamp> <workload>`: the time from the workload's start (its
// stamp, taken inside xterm) until xterm has exited, and xterm's peak
// resident memory.
int RunXtermThroughput(const Workload &workload, const std::string &childProgram, int timeoutSeconds);

// `xterm -e <stamp>`: the time from starting xterm until the child it runs
// has started.
int RunXtermStartUp(const std::string &childProgram);
