/*
 * Runs xterm as a separate process and times it from outside, for a whole workload or for start-up
 * alone. Both public functions run the bench child's stamp mode inside xterm, which writes the
 * monotonic clock to a scratch file. RunXterm supplies the spawn time, exit time and peak memory,
 * and the stamp supplies the moment the child started. A failed run or an unreadable stamp gives
 * status 1 and no record.
 */
#include "XtermRuns.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "MonotonicClock.h"
#include "ProcessMemory.h"
#include "ResultRecord.h"
#include "ScratchFolder.h"
#include "Stamp.h"
#include "Workload.h"

namespace {


struct XtermExit {
    std::int64_t spawnedAtNs = 0;
    std::int64_t exitedAtNs = 0;
    long peakKb = 0; // xterm's own
    bool bExited = false;
};

std::string ReadAll(const std::string &file)
{
    std::ifstream in(file);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Starts `xterm -e <command...>` with its messages going to `log`, and
// waits for it to exit, looking every millisecond; meanwhile it reads
// xterm's peak resident memory (which only grows), so the last reading is
// at most a millisecond old.
std::optional<XtermExit> RunXterm(const std::vector<std::string> &command, const std::string &log,
                                  int timeoutSeconds)
{
    // Everything after -e is the command to xterm, so it has to come last.
    std::vector<std::string> words = {"xterm", "-e"};
    words.insert(words.end(), command.begin(), command.end());
    // These pointers lead into the strings of `words`, which must not change or go away before the
    // spawn.
    std::vector<char *> argv;
    for (std::string &word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);

    // The actions run in order: standard output is opened on the log first, then standard error is
    // made a copy of it.
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    XtermExit result;
    pid_t pid = 0;
    // Read before the spawn, so that the cost of starting the process counts.
    result.spawnedAtNs = MonotonicNs();
    const int error = ::posix_spawnp(&pid, "xterm", &actions, nullptr, argv.data(), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    // posix_spawnp returns the error number itself, so errno is not consulted.
    if (error != 0) {
        std::fprintf(stderr, "wixen_bench: cannot start xterm: %s\n", std::strerror(error));
        return std::nullopt;
    }
    // Widened before multiplying: 600 s is 600,000,000,000 ns, far beyond a 32-bit int.
    const std::int64_t deadline = result.spawnedAtNs + std::int64_t(timeoutSeconds) * 1000000000;
    int status = 0;
    rusage usage{};
    for (;;) {
        // With WNOHANG the call returns 0 while xterm still runs, and the loop goes on to the
        // deadline check.
        const pid_t ended = ::wait4(pid, &status, WNOHANG, &usage);
        if (ended == pid) {
            result.exitedAtNs = MonotonicNs();
            break;
        }
        if (ended < 0 && errno != EINTR) {
            return std::nullopt;
        }
        if (MonotonicNs() > deadline) {
            ::kill(pid, SIGKILL);
            ::wait4(pid, &status, 0, &usage);
            std::fprintf(stderr, "wixen_bench: xterm did not end in %d s\n", timeoutSeconds);
            return std::nullopt;
        }
        // The maximum keeps an earlier peak if a later reading comes back lower.
        result.peakKb = std::max(result.peakKb, ReadProcessMemory(pid).peakKb);
        ::usleep(1000);
    }
    if (result.peakKb == 0) {
        // Ended before the first look: the kernel's figure, which is the
        // largest of xterm and its own children.
        result.peakKb = usage.ru_maxrss;
    }
    result.bExited = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (!result.bExited) {
        std::fprintf(stderr, "wixen_bench: xterm failed:\n%s", ReadAll(log).c_str());
        return std::nullopt;
    }
    return result;
}

} // namespace

int RunXtermThroughput(const Workload &workload, const std::string &childProgram, int timeoutSeconds)
{
    ScratchFolder scratch;
    const std::string stamp = scratch.File("child-started");
    std::vector<std::string> command = {childProgram, "stamp", stamp};
    const std::vector<std::string> workloadArguments = workload.Arguments(childProgram);
    command.insert(command.end(), workloadArguments.begin(), workloadArguments.end());
    const std::optional<XtermExit> run = RunXterm(command, scratch.File("xterm.log"), timeoutSeconds);
    const std::optional<std::int64_t> started = ReadStamp(stamp);
    if (!run || !started) {
        return 1;
    }
    // Counts from the child's stamp, so xterm's own start-up is left out here but included in
    // wall_seconds. 2,500,000,000 ns become 2500 ms, then 2.5 s.
    const double seconds = NsToMs(run->exitedAtNs - *started) / 1000.0;
    ResultRecord record;
    record.Set("tool", "xterm")
        .Set("workload", workload.Name())
        .Set("seconds", seconds)
        .Set("wall_seconds", NsToMs(run->exitedAtNs - run->spawnedAtNs) / 1000.0)
        .Set("lines", double(workload.Lines()))
        .Set("bytes", double(workload.Bytes()))
        .Set("lines_per_s", double(workload.Lines()) / seconds)
        .Set("mib_per_s", double(workload.Bytes()) / kBytesPerMiB / seconds)
        .Set("peak_kb", double(run->peakKb));
    record.Print();
    return 0;
}

int RunXtermStartUp(const std::string &childProgram)
{
    ScratchFolder scratch;
    const std::string stamp = scratch.File("child-started");
    // With no program after FILE the child exits with 0 once the stamp is written, which lets
    // xterm end well within the 60 seconds.
    const std::optional<XtermExit> run = RunXterm({childProgram, "stamp", stamp}, scratch.File("xterm.log"), 60);
    const std::optional<std::int64_t> started = ReadStamp(stamp);
    if (!run || !started) {
        return 1;
    }
    ResultRecord record;
    record.Set("tool", "xterm")
        .Set("workload", "startup")
        .Set("child_ms", NsToMs(*started - run->spawnedAtNs))
        .Set("peak_kb", double(run->peakKb));
    record.Print();
    return 0;
}
