#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

#include "platform/UniqueFd.h"

namespace wixen::kernel {

// One child of ours, known by its pid and a pidfd that turns readable when
// it ends. It stays a zombie (so its pid cannot be reused) until this record
// goes; then it is reaped at once if it has ended, else by the ChildReaper.
class ChildProcess
{
public:
    ChildProcess(pid_t pid, UniqueFd pidfd) : m_pid(pid), m_pidfd(std::move(pidfd)) { }
    ~ChildProcess();
    ChildProcess(const ChildProcess &) = delete;
    ChildProcess &operator=(const ChildProcess &) = delete;

    pid_t pid() const { return m_pid; }
    // Readable (POLLIN) once the child has ended.
    int pidfd() const { return m_pidfd.get(); }
    // The exit status (128 + signal number for a killed child), or nothing
    // while it runs. The child stays unreaped.
    std::optional<int> exitCode() const;
    // Its current working directory; empty once it has ended or when it
    // cannot be read.
    std::string workingDirectory() const;

private:
    pid_t m_pid;
    UniqueFd m_pidfd;
};

// How a child's standard stream is connected.
struct ChildStream {
    enum class Source { Inherit, Null, Descriptor };
    Source source = Source::Inherit;
    int descriptor = -1;

    static ChildStream inherit() { return {}; }
    static ChildStream null() { return {Source::Null, -1}; }
    static ChildStream from(int descriptor) { return {Source::Descriptor, descriptor}; }
};

struct SpawnRequest {
    std::vector<std::string> arguments;          // argv
    std::string program;                         // empty: arguments[0]
    std::optional<std::vector<std::string>> environment; // none: ours
    std::string workingDirectory;                // empty: ours
    ChildStream input, output, error;
    // When set, the path of a terminal's slave: the child opens it as its
    // controlling terminal and standard input, output and error, in place
    // of the three streams above.
    std::string terminal;
};

// Starts a child with posix_spawn, in a session of its own, with default
// signal actions and an empty signal mask, and no descriptor but the three
// standard ones (not even one we inherited without close-on-exec). The program is looked up on PATH unless it holds a slash.
// Returns 0 and the child, or the errno of the failure (of the exec too).
int spawnChild(const SpawnRequest &request, std::shared_ptr<ChildProcess> *child);

} // namespace wixen::kernel
