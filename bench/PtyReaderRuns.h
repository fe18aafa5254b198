#pragma once

#include <cstddef>
#include <string>

class Workload;

// The limit a terminal sets: the workload's child on the slave side of a
// pseudo-terminal of its own, read from the master side by a bare loop of
// read() calls of at most `readBytes`, with nothing else done with the
// bytes (but counting the line ends of a timed workload). The time runs from just before the child is started until the
// read that reports its end. Prints one ResultRecord; returns the
// process's exit status.
int RunPtyReader(const Workload &workload, const std::string &childProgram, std::size_t readBytes,
                 int timeoutSeconds);
