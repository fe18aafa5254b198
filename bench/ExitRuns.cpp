#include "ExitRuns.h"

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include <X11/Xlib.h>

#include "MonotonicClock.h"
#include "ResultRecord.h"
#include "ScratchFolder.h"
#include "SpawnLogged.h"
#include "Stamp.h"
#include "Workload.h"

namespace {

constexpr std::int64_t kMsNs = 1000000;

int Fail(const std::string &what)
{
    std::fprintf(stderr, "wixen_bench: exit run: %s\n", what.c_str());
    return 1;
}

// Waits up to `patienceMs` for `pid` to end, looking every 200 us; the
// moment it was seen to end and its status.
std::optional<std::pair<std::int64_t, int>> WaitForExit(pid_t pid, int patienceMs)
{
    const std::int64_t deadline = MonotonicNs() + patienceMs * kMsNs;
    int status = 0;
    for (;;) {
        const pid_t ended = ::waitpid(pid, &status, WNOHANG);
        if (ended == pid) {
            return std::pair(MonotonicNs(), status);
        }
        if ((ended < 0 && errno != EINTR) || MonotonicNs() > deadline) {
            return std::nullopt;
        }
        ::usleep(200);
    }
}

bool RunTool(const std::vector<std::string> &words, const std::string &log)
{
    const std::optional<pid_t> pid = SpawnLogged(words, log);
    const std::optional<std::pair<std::int64_t, int>> ended = pid ? WaitForExit(*pid, 10000) : std::nullopt;
    return ended && WIFEXITED(ended->second) && WEXITSTATUS(ended->second) == 0;
}

// The program's main window, found by its process and its caption.
std::optional<unsigned long> FindMainWindow(pid_t pid)
{
    const std::string command = "xdotool search --all --onlyvisible --pid " + std::to_string(pid)
        + " --name ' - Wixen$' 2>/dev/null";
    for (int attempt = 0; attempt < 200; ++attempt) {
        if (FILE *found = ::popen(command.c_str(), "r")) {
            unsigned long window = 0;
            const bool bRead = std::fscanf(found, "%lu", &window) == 1;
            ::pclose(found);
            if (bRead) {
                return window;
            }
        }
        ::usleep(100000);
    }
    return std::nullopt;
}

// What a window manager sends when the user clicks the close box.
bool SendClose(Display *display, unsigned long window)
{
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    const Status sent = XSendEvent(display, window, False, NoEventMask, &event);
    XFlush(display);
    return sent != 0;
}

// Words as a POSIX shell reads them back, each in single quotes.
std::string ShellWords(const std::vector<std::string> &words)
{
    std::string line;
    for (const std::string &word : words) {
        line += line.empty() ? "'" : " '";
        for (const char c : word) {
            line += c == '\'' ? std::string("'\\''") : std::string(1, c);
        }
        line += "'";
    }
    return line;
}

} // namespace

int RunWixenExit(const std::string &wixenProgram, const std::string &childProgram, const std::string &how,
                 const std::string &transport, std::uint64_t storedBytes)
{
    if (how != "menu" && how != "close") {
        return Fail("the way to exit must be menu or close");
    }
    ScratchFolder scratch;
    const std::string stamp = scratch.File("shell-started");
    const std::string log = scratch.File("wixen.log");
    ::setenv("XDG_CONFIG_HOME", scratch.Path().c_str(), 1);
    ::setenv("WIXEN_TERMINAL", transport == "terminal" ? "1" : "0", 1);
    ::setenv("PS1", "wixen-bench$ ", 1);
    std::vector<std::string> shell = {childProgram, "stamp", stamp, "bash", "--norc", "--noprofile", "-i"};
    if (storedBytes > 0) {
        // The output first, then the shell: its start stamp comes once the
        // pane has taken nearly all of it (the child waits for the pane).
        const std::optional<Workload> output = Workload::Parse("mixed:" + std::to_string(storedBytes));
        if (!output) {
            return Fail("cannot make the stored output");
        }
        shell = {"bash", "-c", ShellWords(output->Arguments(childProgram)) + " && exec " + ShellWords(shell)};
    }
    ::setenv("WIXEN_SHELL", JoinCommandLine(shell).c_str(), 1);
    Display *display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        return Fail("cannot connect to the X server");
    }
    const std::optional<pid_t> pid = SpawnLogged({wixenProgram}, log);
    if (!pid) {
        XCloseDisplay(display);
        return 1;
    }
    const auto giveUp = [&](const std::string &why) {
        ::kill(*pid, SIGKILL);
        ::waitpid(*pid, nullptr, 0);
        XCloseDisplay(display);
        return Fail(why);
    };
    const std::optional<unsigned long> window = FindMainWindow(*pid);
    if (!window) {
        return giveUp("the main window did not show");
    }
    std::optional<Stamp> started;
    const int attempts = 200 + int(storedBytes / (std::uint64_t(1) << 20)); // 50 ms each, and a second for 20 MiB
    for (int attempt = 0; attempt < attempts && !(started = ReadStamp(stamp)); ++attempt) {
        ::usleep(50000);
    }
    if (!started) {
        return giveUp("the shell did not start");
    }
    // Time for the shell to reach its prompt and the pane to show it.
    ::usleep(500000);

    std::optional<std::pair<std::int64_t, int>> ended;
    std::int64_t sentAt = 0;
    int tries = 0;
    const std::string id = std::to_string(*window);
    while (!ended && tries < 5) {
        ++tries;
        if (how == "close") {
            sentAt = MonotonicNs();
            if (!SendClose(display, *window)) {
                return giveUp("cannot send the close message");
            }
        } else {
            // A key sent the instant a menu opens can come before it takes
            // the keyboard: the menu gets its time, and Escape closes what a
            // lost key left open before the next try.
            if (tries > 1) {
                RunTool({"xdotool", "key", "Escape"}, log);
            }
            RunTool({"xdotool", "windowfocus", "--sync", id}, log);
            RunTool({"xdotool", "key", "alt+f"}, log);
            ::usleep(300000);
            sentAt = MonotonicNs();
            const std::optional<pid_t> presser = SpawnLogged({"xdotool", "key", "x"}, log);
            if (!presser) {
                return giveUp("cannot run xdotool");
            }
            ended = WaitForExit(*pid, 5000);
            WaitForExit(*presser, 5000);
            continue;
        }
        ended = WaitForExit(*pid, 5000);
    }
    if (!ended) {
        return giveUp("the program did not end");
    }
    XCloseDisplay(display);
    if (!WIFEXITED(ended->second) || WEXITSTATUS(ended->second) != 0) {
        return Fail("the program did not exit cleanly");
    }
    const double milliseconds = NsToMs(ended->first - sentAt);
    ResultRecord record;
    record.Set("tool", "wixen")
        .Set("transport", transport)
        .Set("transport_seen", started->output)
        .Set("workload", "exit:" + how + (storedBytes > 0 ? ":stored:" + std::to_string(storedBytes) : ""))
        .Set("exit_ms", milliseconds)
        .Set("exit_max_ms", milliseconds)
        .Set("attempts", double(tries));
    record.Print();
    return 0;
}
