#include "platform/SystemShell.h"

#include <cstdlib>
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

// The variables the interpreter gets in place of ours of the same name.
constexpr std::string_view kReplacedVariables[] = {
    "TERM=dumb", "PAGER=cat", "GIT_PAGER=cat", "MANPAGER=cat", "SYSTEMD_PAGER=cat",
};

bool IsReplaced(std::string_view entry)
{
    for (std::string_view replaced : kReplacedVariables) {
        const std::string_view name = replaced.substr(0, replaced.find('=') + 1);
        if (entry.starts_with(name)) {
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

std::vector<std::string> SystemShellEnvironment()
{
    std::vector<std::string> environment;
    for (char **entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        if (!IsReplaced(*entry)) {
            environment.emplace_back(*entry);
        }
    }
    for (std::string_view replaced : kReplacedVariables) {
        environment.emplace_back(replaced);
    }
    return environment;
}
