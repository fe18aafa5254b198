#pragma once

#include <optional>
#include <string>
#include <vector>

class Workload;

// The other terminals the bench runs beside Wixen; each prints one
// ResultRecord and returns the process's exit status.
class Terminal
{
public:
    // "xterm", "konsole" or "xfce4-terminal" (a VTE terminal).
    static std::optional<Terminal> Named(const std::string &name);

    const std::string &Name() const { return m_name; }
    // The terminal's command line that runs `command` in a new window and
    // ends with it.
    std::vector<std::string> CommandLine(const std::vector<std::string> &command) const;

private:
    Terminal(std::string name, std::vector<std::string> prefix);

    std::string m_name;
    std::vector<std::string> m_prefix;
};

// The time from the start of the workload inside the terminal until the
// terminal has exited, and its memory.
int RunTerminalThroughput(const Terminal &terminal, const Workload &workload, const std::string &childProgram,
                          int timeoutSeconds);
// From just before the terminal is started until its child has started.
int RunTerminalStartUp(const Terminal &terminal, const std::string &childProgram);
