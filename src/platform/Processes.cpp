// CreateProcessA and what can be asked of a child, on ChildProcess.

#include "platform/Kernel.h"

#include <climits>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <poll.h>
#include <unistd.h>

#include "platform/ChildProcess.h"
#include "platform/CommandLine.h"
#include "platform/KernelObject.h"
#include "platform/SystemShell.h"

using namespace wixen::kernel;

namespace {

// "NAME=value\0NAME=value\0\0" into its entries.
std::vector<std::string> environmentFromBlock(const char *block)
{
    // Each step skips an entry's text and its NUL, so "A=1\0B=2\0\0" advances by 4 twice, yields
    // two entries and stops at the empty string that closes the block. A block that begins with
    // NUL gives an empty list, which is not the same as a null block: the caller then sets an
    // environment with no entries.
    std::vector<std::string> entries;
    for (const char *entry = block; *entry != '\0'; entry += std::strlen(entry) + 1) {
        entries.emplace_back(entry);
    }
    return entries;
}

// A standard handle of STARTUPINFOA as the child's stream. Only pipe ends
// can be given; null becomes /dev/null.
bool streamOf(HANDLE handle, ChildStream *stream)
{
    if (handle == nullptr) {
        *stream = ChildStream::null();
        return true;
    }
    // A handle of another kind, such as an event, fails here with the last error already set by
    // the lookup, so the caller only has to return FALSE.
    DescriptorObject *object = descriptorOf(handle, KernelObject::Kind::Pipe);
    if (object == nullptr) {
        return false;
    }
    *stream = ChildStream::from(object->descriptor());
    return true;
}

// Polls the pidfd with a zero timeout, so it never blocks. The result is 1 once the child has
// ended and 0 while it runs; a failed poll gives -1 and therefore counts as ended as well.
bool hasEnded(const ChildProcess &child)
{
    pollfd entry{child.pidfd(), POLLIN, 0};
    return ::poll(&entry, 1, 0) != 0;
}

// Starts `request` and fills in what the caller learns of the child.
BOOL spawnInto(const SpawnRequest &request, PROCESS_INFORMATION *processInformation)
{
    // Both handles made below share this one child record, so closing one leaves the other usable.
    std::shared_ptr<ChildProcess> child;
    const int error = spawnChild(request, &child);
    if (error != 0) {
        // spawnChild returns its error as a value; it is copied to errno because that is what
        // GetLastError callers read. The output structure is left untouched on failure.
        errno = error;
        return FALSE;
    }
    // The caller owns both objects from here on and must close each with CloseHandle.
    processInformation->hProcess = handleOf(new ProcessObject(child));
    processInformation->hThread = handleOf(new ProcessObject(child));
    processInformation->dwProcessId = DWORD(child->pid());
    // On Linux the first thread of a process has the process's own identifier, so one number
    // serves for both fields.
    processInformation->dwThreadId = DWORD(child->pid());
    return TRUE;
}

} // namespace

// Builds a SpawnRequest step by step and hands it to spawnInto. The unnamed parameters (both
// security attributes, the inherit flag and the creation flags) have no effect.
BOOL CreateProcessA(const char *applicationName, const char *commandLine, SECURITY_ATTRIBUTES *,
                    SECURITY_ATTRIBUTES *, BOOL, DWORD, void *environment,
                    const char *currentDirectory, STARTUPINFOA *startupInfo,
                    PROCESS_INFORMATION *processInformation)
{
    if (processInformation == nullptr) {
        errno = ERROR_INVALID_PARAMETER;
        return FALSE;
    }
    SpawnRequest request;
    // The request holds only a pointer to its environment, so both vectors are declared at
    // function level to outlive the branches that fill them and last until the spawn is done.
    std::vector<std::string> shellEnvironment;
    std::vector<std::string> givenEnvironment;
    // The interpreter is chosen only when no application name is given; with one, "Cmd" is split
    // like any other command line.
    if (applicationName == nullptr && IsSystemShellCommand(commandLine)) {
        request.arguments = SystemShellArguments(ShellConnection::Pipes);
        shellEnvironment = SystemShellEnvironment(ShellConnection::Pipes);
        request.environment = &shellEnvironment;
    } else {
        request.arguments = SplitCommandLine(commandLine);
        if (applicationName != nullptr) {
            // The program is named apart; the command line gives its argv.
            request.program = applicationName;
            // A child needs an argv[0]: "/bin/ls" with an empty command line gets the argument
            // list {"/bin/ls"}.
            if (request.arguments.empty()) {
                request.arguments.emplace_back(applicationName);
            }
        }
    }
    // This comes after the shell branch on purpose: a block given by the caller replaces the
    // interpreter's environment as a whole, and the two are not merged.
    if (environment != nullptr) {
        givenEnvironment = environmentFromBlock(static_cast<const char *>(environment));
        request.environment = &givenEnvironment;
    }
    if (currentDirectory != nullptr) {
        request.workingDirectory = currentDirectory;
    }
    // Without the flag the three handle fields are ignored, whatever they hold. With it, the first
    // unusable handle stops the call before any process is started.
    if (startupInfo != nullptr && (startupInfo->dwFlags & STARTF_USESTDHANDLES)) {
        if (!streamOf(startupInfo->hStdInput, &request.input)
            || !streamOf(startupInfo->hStdOutput, &request.output)
            || !streamOf(startupInfo->hStdError, &request.error)) {
            return FALSE;
        }
    }

    return spawnInto(request, processInformation);
}

BOOL CreateProcessOnTerminal(const char *commandLine, const char *terminalPath,
                             PROCESS_INFORMATION *processInformation)
{
    // An empty path is refused along with a null one, before any request is built.
    if (processInformation == nullptr || terminalPath == nullptr || *terminalPath == '\0') {
        errno = ERROR_INVALID_PARAMETER;
        return FALSE;
    }
    SpawnRequest request;
    std::vector<std::string> shellEnvironment;
    if (IsSystemShellCommand(commandLine)) {
        request.arguments = SystemShellArguments(ShellConnection::Terminal);
        shellEnvironment = SystemShellEnvironment(ShellConnection::Terminal);
        request.environment = &shellEnvironment;
    } else {
        request.arguments = SplitCommandLine(commandLine);
    }
    // The terminal takes the place of the three streams, which stay at their defaults in this
    // request.
    request.terminal = terminalPath;
    return spawnInto(request, processInformation);
}

BOOL GetExitCodeProcess(HANDLE process, DWORD *exitCode)
{
    // The kind check is what makes the cast to ProcessObject below valid. It also runs before the
    // pointer check, so a bad handle is reported as such even when exitCode is null.
    KernelObject *object = objectOf(process, KernelObject::Kind::Process);
    if (object == nullptr) {
        return FALSE;
    }
    // STILL_ACTIVE (259) cannot be mistaken for a real result: an exit status is at most 255, and
    // 128 plus the highest Linux signal, 64, is 192.
    if (exitCode == nullptr) {
        errno = ERROR_INVALID_PARAMETER;
        return FALSE;
    }
    *exitCode = static_cast<ProcessObject *>(object)->child().exitCode().value_or(STILL_ACTIVE);
    return TRUE;
}

std::string GetProcessWorkingDirectory(HANDLE process)
{
    // The pseudo-handle has no child record behind it, so it must be handled before the lookup for
    // process objects.
    if (process == GetCurrentProcess()) {
        char buffer[PATH_MAX];
        return ::getcwd(buffer, sizeof buffer) != nullptr ? std::string(buffer) : std::string();
    }
    KernelObject *object = objectOf(process, KernelObject::Kind::Process);
    if (object == nullptr) {
        return {};
    }
    const ChildProcess &child = static_cast<ProcessObject *>(object)->child();
    // An ended child is a zombie whose directory is gone; while it runs, the
    // unreaped pid cannot have been given to another process.
    if (hasEnded(child)) {
        return {};
    }
    const std::string link = "/proc/" + std::to_string(child.pid()) + "/cwd";
    char buffer[PATH_MAX];
    const ssize_t length = ::readlink(link.c_str(), buffer, sizeof buffer);
    // readlink cuts a long target without an error, so a result that fills the whole buffer may be
    // incomplete and is dropped. With a PATH_MAX of 4096, 4095 bytes are accepted and 4096 are
    // not.
    if (length <= 0 || std::size_t(length) >= sizeof buffer) {
        return {};
    }
    // readlink writes no terminating NUL, so the length has to be passed along.
    return std::string(buffer, std::size_t(length));
}

DWORD GetProcessId(HANDLE process)
{
    KernelObject *object = objectOf(process, KernelObject::Kind::Process);
    if (object == nullptr) {
        return 0;
    }
    // The zero returned above cannot be confused with a child, since no child process has the
    // identifier 0.
    return DWORD(static_cast<ProcessObject *>(object)->child().pid());
}
