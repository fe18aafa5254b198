#include "platform/ChildProcess.h"

#include <climits>
#include <csignal>
#include <thread>

#include <fcntl.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/ChildReaper.h"
#include "platform/Descriptors.h"
#include "platform/Syscall.h"

namespace wixen::kernel {
namespace {

int openProcessDescriptor(pid_t pid)
{
    return int(::syscall(SYS_pidfd_open, pid, 0));
}

// Spawn attributes and file actions, released however spawnChild leaves.
class SpawnSetup
{
public:
    SpawnSetup()
    {
        ::posix_spawnattr_init(&attributes);
        ::posix_spawn_file_actions_init(&actions);
    }
    ~SpawnSetup()
    {
        ::posix_spawn_file_actions_destroy(&actions);
        ::posix_spawnattr_destroy(&attributes);
    }
    SpawnSetup(const SpawnSetup &) = delete;
    SpawnSetup &operator=(const SpawnSetup &) = delete;

    posix_spawnattr_t attributes;
    posix_spawn_file_actions_t actions;
    std::vector<UniqueFd> copies; // closed once the child has its own
};

// Puts one standard stream in place in the child. A descriptor is first
// copied above 2: a dup2 onto itself would keep its close-on-exec flag.
int connectStream(SpawnSetup &setup, const ChildStream &stream, int target)
{
    switch (stream.source) {
    case ChildStream::Source::Inherit:
        return 0;
    case ChildStream::Source::Null:
        return ::posix_spawn_file_actions_addopen(&setup.actions, target, "/dev/null",
                                                  target == STDIN_FILENO ? O_RDONLY : O_WRONLY, 0);
    case ChildStream::Source::Descriptor: {
        UniqueFd copy(::fcntl(stream.descriptor, F_DUPFD_CLOEXEC, 3));
        if (!copy) {
            return errno;
        }
        const int descriptor = copy.get();
        setup.copies.push_back(std::move(copy));
        return ::posix_spawn_file_actions_adddup2(&setup.actions, descriptor, target);
    }
    }
    return EINVAL;
}

std::vector<char *> pointersTo(const std::vector<std::string> &strings)
{
    std::vector<char *> pointers;
    pointers.reserve(strings.size() + 1);
    for (const std::string &text : strings) {
        pointers.push_back(const_cast<char *>(text.c_str()));
    }
    pointers.push_back(nullptr);
    return pointers;
}

} // namespace

ChildProcess::~ChildProcess()
{
    const int saved = errno;
    siginfo_t info{};
    const int result = retryOnInterrupt([&] { return ::waitid(P_PID, id_t(m_pid), &info, WEXITED | WNOHANG); });
    if (result == 0 && info.si_pid == 0) {
        ChildReaper::adopt(m_pid, m_pidfd.release()); // still running
    }
    errno = saved;
}

std::optional<int> ChildProcess::exitCode() const
{
    siginfo_t info{};
    const int result = retryOnInterrupt([&] {
        return ::waitid(P_PID, id_t(m_pid), &info, WEXITED | WNOHANG | WNOWAIT);
    });
    if (result != 0 || info.si_pid == 0) {
        return std::nullopt;
    }
    return info.si_code == CLD_EXITED ? info.si_status : 128 + info.si_status;
}

std::string ChildProcess::workingDirectory() const
{
    // An ended child is a zombie whose directory is gone; while it runs, the
    // unreaped pid cannot have been given to another process.
    if (exitCode()) {
        return {};
    }
    const std::string link = "/proc/" + std::to_string(m_pid) + "/cwd";
    char buffer[PATH_MAX];
    const ssize_t length = ::readlink(link.c_str(), buffer, sizeof buffer);
    if (length <= 0 || std::size_t(length) >= sizeof buffer) {
        return {};
    }
    return std::string(buffer, std::size_t(length));
}

int spawnChild(const SpawnRequest &request, std::shared_ptr<ChildProcess> *child)
{
    const std::string &program = request.program.empty() && !request.arguments.empty()
        ? request.arguments.front()
        : request.program;
    if (request.arguments.empty() || program.empty()) {
        return ENOENT;
    }
    posix::IgnoreBrokenPipeSignal();
    SpawnSetup setup;

    int error = 0;
    if (!request.terminal.empty()) {
        // The child leads a new session (setsid comes before the file
        // actions) and has no terminal yet: opening one without O_NOCTTY
        // makes it its controlling terminal.
        error = ::posix_spawn_file_actions_addopen(&setup.actions, STDIN_FILENO,
                                                   request.terminal.c_str(), O_RDWR, 0);
        if (error == 0) {
            error = ::posix_spawn_file_actions_adddup2(&setup.actions, STDIN_FILENO, STDOUT_FILENO);
        }
        if (error == 0) {
            error = ::posix_spawn_file_actions_adddup2(&setup.actions, STDIN_FILENO, STDERR_FILENO);
        }
    } else {
        error = connectStream(setup, request.input, STDIN_FILENO);
        if (error == 0) {
            error = connectStream(setup, request.output, STDOUT_FILENO);
        }
        if (error == 0) {
            error = connectStream(setup, request.error, STDERR_FILENO);
        }
    }
    // Ours are all close-on-exec; this also keeps out what we inherited
    // from our own parent without the flag.
    if (error == 0) {
        error = ::posix_spawn_file_actions_addclosefrom_np(&setup.actions, 3);
    }
    if (error == 0 && !request.workingDirectory.empty()) {
        error = ::posix_spawn_file_actions_addchdir_np(&setup.actions, request.workingDirectory.c_str());
    }
    if (error != 0) {
        return error;
    }

    // Our ignored SIGPIPE and any blocked signals must not reach the child.
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    ::posix_spawnattr_setsigmask(&setup.attributes, &none);
    ::posix_spawnattr_setsigdefault(&setup.attributes, &all);
    ::posix_spawnattr_setflags(&setup.attributes,
                               POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    std::vector<char *> argv = pointersTo(request.arguments);
    std::vector<char *> envp;
    if (request.environment) {
        envp = pointersTo(*request.environment);
    }
    pid_t pid = 0;
    // posix_spawnp searches PATH only for a name without a slash; glibc
    // reports a failed exec's errno here and never falls back to a shell.
    error = ::posix_spawnp(&pid, program.c_str(), &setup.actions, &setup.attributes, argv.data(),
                           request.environment ? envp.data() : environ);
    if (error != 0) {
        return error;
    }

    UniqueFd pidfd(openProcessDescriptor(pid));
    if (!pidfd) {
        // Cannot happen short of running out of descriptors. The child runs
        // on without a handle; a thread of its own still reaps it.
        error = errno;
        std::thread([pid] { retryOnInterrupt([&] { return ::waitpid(pid, nullptr, 0); }); }).detach();
        return error;
    }
    *child = std::make_shared<ChildProcess>(pid, std::move(pidfd));
    return 0;
}

} // namespace wixen::kernel
