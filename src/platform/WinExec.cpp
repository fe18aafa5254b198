/*
 * Turns a command line into one or more argument vectors and spawns each without waiting for it to
 * end. WinExec keeps exceptions from its caller and leaves the work to start, which gets the
 * vectors from WinExecArguments; a leading notepad.exe is swapped there for an editor by
 * editorArguments. A failure comes back as a small number, with the full code in the last error.
 */
#include "platform/WinExec.h"

#include <cstdlib>
#include <memory>
#include <new>
#include <strings.h>

#include "platform/ChildProcess.h"
#include "platform/CommandLine.h"
#include "platform/LastError.h"
#include "platform/ProgramPath.h"

using namespace wixen::kernel;

namespace {

// What WinExec returns when it has started everything.
constexpr UINT kStarted = 33;

// Graphical text editors, the desktops' own first.
constexpr const char *kEditors[] = {
    "gnome-text-editor", "gedit", "kate", "kwrite", "mousepad", "pluma", "xed",
};

std::vector<std::vector<std::string>> editorArguments(std::vector<std::string> files)
{
    if (const char *chosen = std::getenv(kEditorVariable)) {
        std::vector<std::string> editor = SplitCommandLine(chosen);
        // A blank variable gives no words and falls through to the list below; "kate -n" with
        // a.txt becomes kate, -n, a.txt.
        if (!editor.empty()) {
            editor.insert(editor.end(), files.begin(), files.end());
            return {editor};
        }
    }
    for (const char *name : kEditors) {
        const std::string path = FindProgramOnPath(name);
        if (!path.empty()) {
            std::vector<std::string> editor{path};
            editor.insert(editor.end(), files.begin(), files.end());
            return {editor};
        }
    }
    // Two files give two commands here; no files give an empty result, which start reports as
    // ERROR_FILE_NOT_FOUND.
    std::vector<std::vector<std::string>> openers;
    for (std::string &file : files) {
        openers.push_back({"xdg-open", std::move(file)});
    }
    return openers;
}

// A failure as WinExec reports it: codes above 31 would read as success.
UINT failureCode(int error)
{
    // Error 13 is returned as 13, but 110 as 0; start has already stored the full code as the last
    // error.
    return error > 0 && error <= 31 ? UINT(error) : 0;
}

UINT start(const char *commandLine, const std::string &workingDirectory)
{
    const std::vector<std::vector<std::string>> commands = WinExecArguments(commandLine);
    if (commands.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return ERROR_FILE_NOT_FOUND;
    }
    for (const std::vector<std::string> &arguments : commands) {
        SpawnRequest request;
        request.arguments = arguments;
        request.workingDirectory = workingDirectory;
        request.input = ChildStream::null();
        std::shared_ptr<ChildProcess> child;
        const int error = spawnChild(request, &child);
        // The first failure ends the loop, and children started before it keep running although
        // the caller gets an error.
        if (error != 0) {
            SetLastError(DWORD(error));
            return failureCode(error);
        }
        // Dropping the record hands the running child to the reaper.
    }
    return kStarted;
}

} // namespace

std::vector<std::vector<std::string>> WinExecArguments(const char *commandLine)
{
    std::vector<std::string> words = SplitCommandLine(commandLine);
    if (words.empty()) {
        return {};
    }
    // The whole first word must match: a path ending in notepad.exe runs as an ordinary program.
    if (::strcasecmp(words.front().c_str(), "notepad.exe") != 0) {
        return {words};
    }
    words.erase(words.begin());
    return editorArguments(std::move(words));
}

UINT WinExec(const char *commandLine, UINT showCommand)
{
    return WinExec(commandLine, showCommand, std::string());
}

UINT WinExec(const char *commandLine, UINT, const std::string &workingDirectory)
{
    try {
        return start(commandLine, workingDirectory);
    } catch (const std::bad_alloc &) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    } catch (...) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
}
