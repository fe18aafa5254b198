#include "platform/SystemShell.h"

#include <cstdlib>
#include <span>
#include <string_view>

#include <strings.h>
#include <unistd.h>

#include "platform/CommandLine.h"
#include "platform/ProgramPath.h"

bool IsSystemShellCommand(const char *commandLine)
{
    return commandLine != nullptr && ::strcasecmp(commandLine, "cmd") == 0;
}

namespace {

// The variables the interpreter gets in place of ours of the same name. The
// pane emulates an xterm on a terminal (its normal screen is the transcript,
// the alternate screen a full grid); over pipes there is no terminal at all.
// The pagers are cat either way: output belongs in the transcript, where it
// is kept and found.
constexpr std::string_view kTerminalVariables[] = {
    "TERM=xterm-256color", "COLORTERM=truecolor", "PAGER=cat", "GIT_PAGER=cat", "MANPAGER=cat",
    "SYSTEMD_PAGER=cat",
};
constexpr std::string_view kPipeVariables[] = {
    "TERM=dumb", "PAGER=cat", "GIT_PAGER=cat", "MANPAGER=cat", "SYSTEMD_PAGER=cat",
};
// Ours that the interpreter never inherits: over pipes a COLORTERM left from
// the terminal Wixen was started in would promise colours to nobody.
constexpr std::string_view kDroppedVariables[] = {"COLORTERM="};

bool HasName(std::string_view entry, std::string_view assignment)
{
    return entry.starts_with(assignment.substr(0, assignment.find('=') + 1));
}

template <typename List>
bool NamedIn(std::string_view entry, const List &list)
{
    for (std::string_view assignment : list) {
        if (HasName(entry, assignment)) {
            return true;
        }
    }
    return false;
}

} // namespace

std::vector<std::string> SystemShellArguments(ShellConnection connection)
{
    if (const char *chosen = std::getenv(kShellVariable)) {
        std::vector<std::string> words = SplitCommandLine(chosen);
        if (!words.empty()) {
            return words;
        }
    }
    const std::string bash = FindProgramOnPath("bash");
    if (!bash.empty()) {
        if (connection == ShellConnection::Terminal) {
            return {bash, "--noediting", "-i"};
        }
        return {bash, "-i"};
    }
    return {"/bin/sh", "-i"};
}

std::vector<std::string> SystemShellEnvironment(ShellConnection connection)
{
    const std::span<const std::string_view> replaced =
        connection == ShellConnection::Terminal ? std::span<const std::string_view>(kTerminalVariables)
                                                : std::span<const std::string_view>(kPipeVariables);
    std::vector<std::string> environment;
    for (char **entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        if (!NamedIn(*entry, replaced) && !NamedIn(*entry, kDroppedVariables)) {
            environment.emplace_back(*entry);
        }
    }
    for (std::string_view assignment : replaced) {
        environment.emplace_back(assignment);
    }
    return environment;
}

wixen::kernel::SpawnRequest CommandLineRequest(const char *commandLine, ShellConnection connection)
{
    wixen::kernel::SpawnRequest request;
    if (IsSystemShellCommand(commandLine)) {
        request.arguments = SystemShellArguments(connection);
        request.environment = SystemShellEnvironment(connection);
    } else {
        request.arguments = SplitCommandLine(commandLine);
    }
    return request;
}
