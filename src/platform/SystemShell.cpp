#include "platform/SystemShell.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <mutex>
#include <span>
#include <string_view>
#include <utility>

#include <pwd.h>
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
// the terminal Wixen was started in would promise colours to nobody, and the
// desktop's start-up tokens were meant for Wixen's own window: a program
// started from the shell would otherwise claim them.
constexpr std::string_view kDroppedVariables[] = {"COLORTERM=", "DESKTOP_STARTUP_ID=", "XDG_ACTIVATION_TOKEN="};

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

namespace {

std::mutex &SessionCommandMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::vector<std::string> &SessionCommand()
{
    static std::vector<std::string> command;
    return command;
}

// How a shell's own line editor is turned off, if it can be. `Editing`
// shells cannot turn theirs off; `Other` is a name not known here.
enum class ShellKind { Bash, Zsh, Korn, Plain, Editing, Other };

// The kind a program name stands for: "-zsh" (a login shell's name),
// "zsh5" and "ksh93" count as the shell they name.
ShellKind KindOfName(std::string_view name)
{
    if (name.starts_with('-')) {
        name.remove_prefix(1);
    }
    while (!name.empty() && (std::isdigit(static_cast<unsigned char>(name.back())) || name.back() == '.')) {
        name.remove_suffix(1);
    }
    if (name == "bash" || name == "rbash") {
        return ShellKind::Bash;
    }
    if (name == "zsh") {
        return ShellKind::Zsh;
    }
    if (name == "ksh" || name == "mksh" || name == "lksh" || name == "pdksh" || name == "oksh") {
        return ShellKind::Korn;
    }
    if (name == "sh" || name == "dash" || name == "ash" || name == "posh") {
        return ShellKind::Plain;
    }
    if (name == "fish" || name == "tcsh" || name == "csh" || name == "nu" || name == "xonsh" || name == "elvish") {
        return ShellKind::Editing;
    }
    return ShellKind::Other;
}

std::string_view BaseName(std::string_view path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// What `path` is: by its name, or where that says little ("sh" may be bash,
// "myshell" may be zsh) by the name of the file it finally links to.
ShellKind KindOfProgram(const std::string &path)
{
    const ShellKind named = KindOfName(BaseName(path));
    if (named != ShellKind::Plain && named != ShellKind::Other) {
        return named;
    }
    char real[PATH_MAX];
    if (::realpath(path.c_str(), real) == nullptr) {
        return named;
    }
    const ShellKind resolved = KindOfName(BaseName(real));
    return resolved == ShellKind::Other ? named : resolved;
}

// A login shell entry that means "no shell" (system accounts).
bool RefusesLogin(const std::string &path)
{
    const std::string_view name = BaseName(path);
    return name == "nologin" || name == "false" || name == "true";
}

// The user's shell as an executable path: SHELL, else the login shell, else
// nothing.
std::string UsersShell(const ShellSources &sources)
{
    if (sources.shellVariable != nullptr && *sources.shellVariable != '\0') {
        std::string found = FindProgramOnPath(sources.shellVariable);
        if (!found.empty()) {
            return found;
        }
    }
    if (!sources.loginShell.empty() && !RefusesLogin(sources.loginShell)) {
        return FindProgramOnPath(sources.loginShell);
    }
    return {};
}

std::vector<std::string> ArgumentsFor(const std::string &path, ShellKind kind, ShellConnection connection)
{
    switch (kind) {
    case ShellKind::Bash:
        if (connection == ShellConnection::Terminal) {
            return {path, "--noediting", "-i"};
        }
        return {path, "-i"};
    case ShellKind::Zsh:
        return {path, "-o", "nozle", "-i"};
    case ShellKind::Korn:
        return {path, "+o", "emacs", "+o", "vi", "-i"};
    case ShellKind::Plain:
    case ShellKind::Editing:
    case ShellKind::Other:
        break;
    }
    return {path, "-i"};
}

// bash found on PATH, else /bin/sh.
std::vector<std::string> FallbackShell(ShellConnection connection)
{
    const std::string bash = FindProgramOnPath("bash");
    if (!bash.empty()) {
        return ArgumentsFor(bash, ShellKind::Bash, connection);
    }
    return ArgumentsFor("/bin/sh", KindOfProgram("/bin/sh"), connection);
}

std::string LoginShell()
{
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? std::size_t(size) : 16384);
    struct passwd entry {};
    struct passwd *found = nullptr;
    while (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == ERANGE) {
        buffer.resize(buffer.size() * 2);
    }
    return found != nullptr && found->pw_shell != nullptr ? std::string(found->pw_shell) : std::string();
}

} // namespace

void SetSessionCommand(std::vector<std::string> arguments)
{
    const std::lock_guard lock(SessionCommandMutex());
    SessionCommand() = std::move(arguments);
}

ShellChoice ChooseSystemShell(const ShellSources &sources, ShellConnection connection)
{
    if (!sources.sessionCommand.empty()) {
        return {sources.sessionCommand, {}};
    }
    if (sources.chosen != nullptr) {
        std::vector<std::string> words = SplitCommandLine(sources.chosen);
        if (!words.empty()) {
            return {std::move(words), {}};
        }
    }
    const std::string shell = UsersShell(sources);
    if (shell.empty()) {
        return {FallbackShell(connection), {}};
    }
    const ShellKind kind = KindOfProgram(shell);
    if (kind != ShellKind::Editing && kind != ShellKind::Other) {
        return {ArgumentsFor(shell, kind, connection), {}};
    }
    ShellChoice choice{FallbackShell(connection), {}};
    choice.notice = std::string(BaseName(shell)) + "'s own line editor cannot be turned off, so "
                    + std::string(BaseName(choice.arguments.front())) + " runs instead; set "
                    + kShellVariable + " to choose the shell";
    return choice;
}

ShellSources CurrentShellSources()
{
    ShellSources sources;
    {
        const std::lock_guard lock(SessionCommandMutex());
        sources.sessionCommand = SessionCommand();
    }
    sources.chosen = std::getenv(kShellVariable);
    sources.shellVariable = std::getenv("SHELL");
    sources.loginShell = LoginShell();
    return sources;
}

ShellChoice CurrentSystemShell(ShellConnection connection)
{
    return ChooseSystemShell(CurrentShellSources(), connection);
}

std::vector<std::string> SystemShellArguments(ShellConnection connection)
{
    return CurrentSystemShell(connection).arguments;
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
