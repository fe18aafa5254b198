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

std::vector<std::string> SystemShellArguments()
{
    if (const char *chosen = std::getenv(kShellVariable)) {
        std::vector<std::string> words = SplitCommandLine(chosen);
        if (!words.empty()) {
            return words;
        }
    }
    const std::string bash = FindProgramOnPath("bash");
    if (!bash.empty()) {
        return {bash, "-i"};
    }
    return {"/bin/sh", "-i"};
}

std::vector<std::string> SystemShellEnvironment()
{
    std::vector<std::string> environment;
    for (char **entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        if (std::string_view(*entry).starts_with("TERM=")) {
            continue;
        }
        environment.emplace_back(*entry);
    }
    environment.emplace_back("TERM=dumb");
    return environment;
}
