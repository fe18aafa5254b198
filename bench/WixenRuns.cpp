#include "WixenRuns.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QLineEdit>
#include <QTest>
#include <QTextDocument>

#include "EventTimingApplication.h"
#include "LatencyProbe.h"
#include "MonotonicClock.h"
#include "PaneWatch.h"
#include "ProcessMemory.h"
#include "ProgramRun.h"
#include "ResultRecord.h"
#include "ScratchFolder.h"
#include "Stamp.h"
#include "Workload.h"
#include "window/CWixenView.h"

namespace {

constexpr char kPrompt[] = "wixen-bench$ ";

void Fail(const char *what)
{
    std::fprintf(stderr, "wixen_bench: %s\n", what);
}

// What the pane ends with, for a failure's message.
std::string PaneEnd(const QTextDocument &pane)
{
    QString tail = PaneWatch::Tail(pane, 300);
    tail.replace(u'\n', QStringLiteral("\n  | "));
    return "  | " + tail.toStdString();
}

void AddLatency(ResultRecord &record, const LatencyProbe &probe)
{
    record.Set("timer_n", double(probe.TimerLateness().Count()))
        .Set("timer_p50_ms", probe.TimerLateness().Percentile(50))
        .Set("timer_p99_ms", probe.TimerLateness().Percentile(99))
        .Set("timer_max_ms", probe.TimerLateness().Max())
        .Set("stall_ms", probe.TimerGaps().Max())
        .Set("key_sent", double(probe.KeysSent()))
        .Set("key_n", double(probe.KeyToScreen().Count()))
        .Set("key_lost", double(probe.KeysSent()) - double(probe.KeyToScreen().Count()))
        .Set("handled_p50_ms", probe.KeyToField().Percentile(50))
        .Set("handled_p99_ms", probe.KeyToField().Percentile(99))
        .Set("handled_max_ms", probe.KeyToField().Max())
        .Set("key_p50_ms", probe.KeyToScreen().Percentile(50))
        .Set("key_p99_ms", probe.KeyToScreen().Percentile(99))
        .Set("key_max_ms", probe.KeyToScreen().Max());
}

int MeasureThroughput(CWixenView &view, const Workload &workload, const std::string &childProgram,
                      LatencyProbe::KeySource keys, int timeoutSeconds)
{
    if (!QTest::qWaitForWindowExposed(view.window(), 10000)) {
        Fail("the main window was never shown");
        return 1;
    }
    // What a window manager does for a new window: it gets the keyboard.
    view.window()->activateWindow();
    if (!QTest::qWaitForWindowActive(view.window(), 10000)) {
        Fail("the main window never became the active window");
        return 1;
    }
    const QTextDocument &pane = *view.OutputPane().document();
    // The first session (a child that ends at once) must be over, so that
    // nothing of it arrives during the measured one.
    if (!PaneWatch(pane, &PaneWatch::EndNoticeShown).Wait(10000)) {
        Fail(("the first session never reported its end; the pane ends with:\n" + PaneEnd(pane)).c_str());
        return 1;
    }
    setenv("WIXEN_SHELL", JoinCommandLine(workload.Arguments(childProgram)).c_str(), 1);
    const MemoryReading before = ReadOwnMemory();

    LatencyProbe probe(view.CommandBox(), keys);
    probe.Start();
    const std::int64_t openedAt = MonotonicNs();
    // As the menu's New: the pane is cleared and a session starts on "Cmd".
    view.OnNewSession();
    PaneWatch end(pane, &PaneWatch::EndNoticeShown);
    const std::optional<std::int64_t> endedAt = end.Wait(timeoutSeconds * 1000);
    probe.Stop();
    if (!probe.TypistError().empty()) {
        Fail(("the typist could not type: " + probe.TypistError()).c_str());
        return 1;
    }
    if (!endedAt) {
        Fail(("the end notice did not come in time; the pane ends with:\n" + PaneEnd(pane)).c_str());
        return 1;
    }
    const MemoryReading after = ReadOwnMemory();
    if (auto *tracer = dynamic_cast<EventTimingApplication *>(QCoreApplication::instance());
        tracer != nullptr && tracer->IsTracing()) {
        std::fprintf(stderr, "The longest gaps between two firings of the 10 ms timer (times from Open):\n");
        for (const auto &[from, to] : probe.LongestGaps(3)) {
            tracer->PrintDeliveriesBetween(from, to, openedAt);
        }
    }

    const double seconds = NsToMs(*endedAt - openedAt) / 1000.0;
    const double megabytes = double(workload.Bytes()) / kBytesPerMiB;
    // All of the output, in order, and nothing else: the pane holds what
    // the child wrote, then the notice.
    const CString shown = view.OutputPane().GetWindowText();
    const bool complete = shown == workload.Output() + PaneWatch::EndNotice().toStdString();
    ResultRecord record;
    record.Set("tool", "wixen")
        .Set("workload", workload.Name())
        .Set("seconds", seconds)
        .Set("lines", double(workload.Lines()))
        .Set("bytes", double(workload.Bytes()))
        .Set("lines_per_s", double(workload.Lines()) / seconds)
        .Set("mib_per_s", megabytes / seconds)
        .Set("complete", complete ? "yes" : "no")
        .Set("pane_bytes", double(shown.size()))
        .Set("peak_kb", double(after.peakKb))
        .Set("before_kb", double(before.residentKb))
        .Set("after_kb", double(after.residentKb))
        .Set("rss_per_mib_kept", double(after.residentKb - before.residentKb) / 1024.0 / megabytes);
    AddLatency(record, probe);
    record.Print();
    return 0;
}

} // namespace

int RunWixenThroughput(const Workload &workload, const std::string &childProgram, LatencyProbe::KeySource keys,
                       int timeoutSeconds)
{
    ScratchFolder scratch;
    setenv("XDG_CONFIG_HOME", scratch.Path().c_str(), 1);
    // The first session's child ends at once; the measured one is the next.
    setenv("WIXEN_SHELL", "true", 1);
    SetUpApplicationAsProgram();
    return RunProgram({}, [&](CWixenView &view) {
        return MeasureThroughput(view, workload, childProgram, keys, timeoutSeconds);
    });
}

int RunWixenStartUp(const std::string &harnessProgram, const std::string &childProgram)
{
    std::vector<std::string> words = {harnessProgram, "startup-child", "--child", childProgram, "--spawned-ns", ""};
    // The reading is taken as close to the start as it can be.
    const std::int64_t spawnedAt = MonotonicNs();
    words.back() = std::to_string(spawnedAt);
    std::vector<char *> argv;
    for (std::string &word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (::posix_spawn(&pid, harnessProgram.c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
        Fail("cannot start the harness again for the start-up run");
        return 1;
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

int RunWixenStartUpChild(std::int64_t spawnedAtNs, const std::string &childProgram)
{
    ScratchFolder scratch;
    setenv("XDG_CONFIG_HOME", scratch.Path().c_str(), 1);
    // A shell with a known prompt and without the user's start-up files, so
    // that every machine measures the same; the stamp marks its start.
    const std::string stamp = scratch.File("child-started");
    setenv("PS1", kPrompt, 1);
    setenv("WIXEN_SHELL",
           JoinCommandLine({childProgram, "stamp", stamp, "bash", "--norc", "--noprofile", "-i"}).c_str(), 1);
    SetUpApplicationAsProgram();

    std::unique_ptr<PaneWatch> prompt;
    const auto watch = [&prompt](CWixenView &view) {
        prompt = std::make_unique<PaneWatch>(*view.OutputPane().document(), [](const QTextDocument &pane) {
            return PaneWatch::Tail(pane, int(std::strlen(kPrompt))) == QLatin1String(kPrompt);
        });
    };
    return RunProgram(watch, [&](CWixenView &) {
        const std::optional<std::int64_t> shown = prompt->Wait(30000);
        const std::optional<std::int64_t> started = ReadStamp(stamp);
        if (!shown || !started) {
            Fail("the shell's prompt did not show in time");
            return 1;
        }
        ResultRecord record;
        record.Set("tool", "wixen")
            .Set("workload", "startup")
            .Set("child_ms", NsToMs(*started - spawnedAtNs))
            .Set("prompt_ms", NsToMs(*shown - spawnedAtNs))
            .Set("peak_kb", double(ReadOwnMemory().peakKb));
        record.Print();
        return 0;
    });
}
