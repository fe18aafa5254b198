#include "TerminalRuns.h"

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

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "KernelActivity.h"
#include "MonotonicClock.h"
#include "ProcessMemory.h"
#include "ResultRecord.h"
#include "ScratchFolder.h"
#include "SpawnLogged.h"
#include "Stamp.h"
#include "Workload.h"

namespace {

struct TerminalExit {
    std::int64_t spawnedAtNs = 0;
    std::int64_t exitedAtNs = 0;
    long peakKb = 0; // the terminal's own
    long markKb = 0; // its resident memory at the moment asked for
    // What the terminal asked of the kernel from its child's start (once
    // the stamp is there) until its last look before it exited.
    KernelActivity activity;
    bool bExited = false;
};

std::string ReadAll(const std::string &file)
{
    std::ifstream in(file);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Starts the terminal on `command` with its messages going to `log` and
// its settings in `settings`, and waits for it to exit, looking every
// millisecond; meanwhile it reads the terminal's peak resident memory
// (which only grows), so the last reading is at most a millisecond old,
// and its resident memory `markSeconds` after the start, and its kernel
// activity from the moment `stamp` (when given) exists.
std::optional<TerminalExit> RunTerminal(const Terminal &terminal, const std::vector<std::string> &command,
                                        const ScratchFolder &settings, int timeoutSeconds, int markSeconds = 0,
                                        const std::string &stamp = {})
{
    const std::vector<std::string> words = terminal.CommandLine(command);
    const std::string log = settings.File(terminal.Name() + ".log");
    // No settings or caches of the user's: the terminal's own defaults.
    for (const char *variable : {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME"}) {
        ::setenv(variable, settings.Path().c_str(), 1);
    }
    TerminalExit result;
    result.spawnedAtNs = MonotonicNs();
    const std::optional<pid_t> started = SpawnLogged(words, log);
    if (!started) {
        return std::nullopt;
    }
    const pid_t pid = *started;
    const std::int64_t markAt = result.spawnedAtNs + std::int64_t(markSeconds) * 1000000000;
    const std::int64_t deadline = result.spawnedAtNs + std::int64_t(timeoutSeconds) * 1000000000;
    int status = 0;
    rusage usage{};
    std::optional<KernelActivity> activityFrom;
    KernelActivity activityNow;
    for (;;) {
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
            std::fprintf(stderr, "wixen_bench: %s did not end in %d s\n", words[0].c_str(), timeoutSeconds);
            return std::nullopt;
        }
        const MemoryReading memory = ReadProcessMemory(pid);
        result.peakKb = std::max(result.peakKb, memory.peakKb);
        if (markSeconds > 0 && result.markKb == 0 && MonotonicNs() >= markAt) {
            result.markKb = memory.residentKb;
        }
        if (!stamp.empty()) {
            // A process that is ending reads as nothing: the last real look counts.
            const KernelActivity activity = ReadProcessActivity(pid);
            if (activity.reads >= activityNow.reads) {
                activityNow = activity;
            }
            if (!activityFrom && ::access(stamp.c_str(), F_OK) == 0) {
                activityFrom = activityNow;
            }
        }
        ::usleep(1000);
    }
    if (activityFrom) {
        result.activity = activityNow - *activityFrom;
    }
    if (result.peakKb == 0) {
        // Ended before the first look: the kernel's figure, which is the
        // largest of the terminal and its own children.
        result.peakKb = usage.ru_maxrss;
    }
    result.bExited = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (!result.bExited) {
        std::fprintf(stderr, "wixen_bench: %s failed:\n%s", words[0].c_str(), ReadAll(log).c_str());
        return std::nullopt;
    }
    return result;
}

} // namespace

Terminal::Terminal(std::string name, std::vector<std::string> prefix)
    : m_name(std::move(name))
    , m_prefix(std::move(prefix))
{
}

std::optional<Terminal> Terminal::Named(const std::string &name)
{
    if (name == "xterm") {
        return Terminal(name, {"xterm", "-e"});
    }
    if (name == "konsole") {
        // In the foreground, so that its process is the one watched.
        return Terminal(name, {"konsole", "--nofork", "-e"});
    }
    if (name == "xfce4-terminal") {
        // A process of its own rather than a window of a running one.
        return Terminal(name, {"xfce4-terminal", "--disable-server", "-x"});
    }
    return std::nullopt;
}

std::vector<std::string> Terminal::CommandLine(const std::vector<std::string> &command) const
{
    std::vector<std::string> words = m_prefix;
    words.insert(words.end(), command.begin(), command.end());
    return words;
}

int RunTerminalThroughput(const Terminal &terminal, const Workload &workload, const std::string &childProgram,
                          int timeoutSeconds)
{
    ScratchFolder scratch;
    const std::string stamp = scratch.File("child-started");
    std::vector<std::string> command = {childProgram, "stamp", stamp};
    const std::vector<std::string> workloadArguments = workload.Arguments(childProgram);
    command.insert(command.end(), workloadArguments.begin(), workloadArguments.end());
    const std::optional<TerminalExit> run
        = RunTerminal(terminal, command, scratch, timeoutSeconds, int(workload.Seconds()), stamp);
    const std::optional<Stamp> started = ReadStamp(stamp);
    if (!run || !started) {
        return 1;
    }
    const double seconds = NsToMs(run->exitedAtNs - started->ns) / 1000.0;
    ResultRecord record;
    record.Set("tool", terminal.Name())
        .Set("workload", workload.Name())
        .Set("seconds", seconds)
        .Set("wall_seconds", NsToMs(run->exitedAtNs - run->spawnedAtNs) / 1000.0)
        .Set("peak_kb", double(run->peakKb));
    // What a timed workload wrote is not known: the terminal keeps no
    // more than its scrollback.
    if (!workload.IsTimed()) {
        record.Set("lines", double(workload.Lines()))
            .Set("bytes", double(workload.Bytes()))
            .Set("lines_per_s", double(workload.Lines()) / seconds)
            .Set("mib_per_s", double(workload.Bytes()) / kBytesPerMiB / seconds);
        AddKernelActivity(record, "", run->activity, double(workload.Bytes()));
    } else if (run->markKb > 0) {
        record.Set("rss_mark_kb", double(run->markKb));
    }
    record.Print();
    return 0;
}

int RunTerminalStartUp(const Terminal &terminal, const std::string &childProgram)
{
    ScratchFolder scratch;
    const std::string stamp = scratch.File("child-started");
    const std::optional<TerminalExit> run = RunTerminal(terminal, {childProgram, "stamp", stamp}, scratch, 60);
    const std::optional<Stamp> started = ReadStamp(stamp);
    if (!run || !started) {
        return 1;
    }
    ResultRecord record;
    record.Set("tool", terminal.Name())
        .Set("workload", "startup")
        .Set("child_ms", NsToMs(started->ns - run->spawnedAtNs))
        .Set("peak_kb", double(run->peakKb));
    record.Print();
    return 0;
}
