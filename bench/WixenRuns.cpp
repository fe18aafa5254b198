#include "WixenRuns.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <filesystem>

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QDeadlineTimer>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QProcess>
#include <QTimer>
#include <QScrollBar>
#include <QWheelEvent>
#include <QWindow>
#include <QTest>

#include "EventTimingApplication.h"
#include "KernelActivity.h"
#include "LatencyProbe.h"
#include "MemorySampler.h"
#include "MonotonicClock.h"
#include "PaneText.h"
#include "PaneWatch.h"
#include "ProcessMemory.h"
#include "ProgramRun.h"
#include "ResultRecord.h"
#include "Samples.h"
#include "ScratchFolder.h"
#include "Stamp.h"
#include "Workload.h"
#include "XKeySender.h"
#include "pane/COutputEdit.h"
#include "platform/qt/ModalDialog.h"
#include "window/CWixenView.h"

namespace {

constexpr char kPrompt[] = "wixen-bench$ ";
// Above this the whole text is not taken at once: the first, a middle and
// the last line are read back instead.
constexpr unsigned long long kWholeTextCheckBytes = 256ull << 20;
// A run whose resident memory passes this ends (the pane keeps everything
// in memory); the machine has other work to do.
constexpr long kMemoryLimitKb = 2l << 20;

void Fail(const char *what)
{
    std::fprintf(stderr, "wixen_bench: %s\n", what);
}

// What the pane ends with, for a failure's message.
std::string PaneEnd(const PaneText &pane)
{
    const std::uint64_t count = pane.LineCount();
    std::string end;
    for (std::uint64_t index = count - std::min<std::uint64_t>(count, 6); index < count; ++index) {
        end += "  | " + pane.Line(index).left(200).toStdString() + "\n";
    }
    return end;
}

// The percentiles of one set of samples; none for a set without samples
// (a run too short for a key or a timer firing).
void AddPercentiles(ResultRecord &record, const std::string &prefix, const Samples &samples)
{
    if (samples.Count() == 0) {
        return;
    }
    record.Set(prefix + "_p50_ms", samples.Percentile(50))
        .Set(prefix + "_p99_ms", samples.Percentile(99))
        .Set(prefix + "_max_ms", samples.Max());
}

void AddLatency(ResultRecord &record, const LatencyProbe &probe)
{
    record.Set("timer_n", double(probe.TimerLateness().Count()));
    AddPercentiles(record, "timer", probe.TimerLateness());
    if (probe.TimerGaps().Count() > 0) {
        record.Set("stall_ms", probe.TimerGaps().Max());
    }
    record.Set("key_sent", double(probe.KeysSent()))
        .Set("key_n", double(probe.KeyToScreen().Count()))
        .Set("key_lost", double(probe.KeysSent()) - double(probe.KeyToScreen().Count()));
    AddPercentiles(record, "handled", probe.KeyToField());
    AddPercentiles(record, "key", probe.KeyToScreen());
}

// What the pane holds after a run: the child's lines, then the end notice.
struct PaneCheck {
    bool bComplete = false;
    unsigned long long lines = 0; // the child's lines in the pane
    std::string problem;
};

PaneCheck CheckPane(const PaneText &pane, const Workload &workload)
{
    PaneCheck check;
    // The notice begins with a line end of its own: an empty line, the
    // notice's line, and perhaps the empty line after it.
    const QString notice = PaneWatch::EndNotice().trimmed();
    const std::uint64_t count = pane.LineCount();
    if (count >= 3 && pane.Line(count - 1).isEmpty() && pane.Line(count - 2) == notice) {
        check.lines = count - 3;
    } else if (count >= 2 && pane.Line(count - 1) == notice) {
        check.lines = count - 2;
    } else {
        check.problem = "the pane does not end with the end notice";
        return check;
    }
    if (!pane.Line(check.lines).isEmpty()) {
        check.problem = "the child's output does not end with a line end";
        return check;
    }
    if (!workload.IsTimed() && check.lines != workload.Lines()) {
        check.problem = "the pane holds " + std::to_string(check.lines) + " of the child's lines, not "
            + std::to_string(workload.Lines());
        return check;
    }
    const unsigned long long bytes = workload.IsTimed() ? check.lines * 2 : workload.Bytes();
    if (bytes <= kWholeTextCheckBytes) {
        // All of the output, in order, and nothing else.
        std::string expected;
        if (workload.IsTimed()) {
            for (unsigned long long line = 0; line < check.lines; ++line) {
                expected += workload.Line(line) + "\n";
            }
        } else if (!workload.IsFullScreen()) {
            expected = workload.Output(); // a full-screen program leaves nothing
        }
        check.bComplete = pane.Whole() == expected + PaneWatch::EndNotice().toStdString();
        if (!check.bComplete) {
            check.problem = "the pane's text is not what the child wrote";
        }
        return check;
    }
    for (const unsigned long long line : {0ull, check.lines / 2, check.lines - 1}) {
        if (pane.Line(line).toStdString() != workload.Line(line)) {
            check.problem = "line " + std::to_string(line) + " is not what the child wrote";
            return check;
        }
    }
    check.bComplete = true;
    return check;
}

// CPU time used so far: by this (the user-interface) thread, and by the
// whole process, whose other threads are the session's reader above all.
struct CpuTimes {
    std::int64_t uiThreadNs = 0;
    std::int64_t processNs = 0;
};

CpuTimes ReadCpuTimes()
{
    const auto ns = [](clockid_t clock) {
        timespec time{};
        ::clock_gettime(clock, &time);
        return std::int64_t(time.tv_sec) * 1000000000 + time.tv_nsec;
    };
    return {ns(CLOCK_THREAD_CPUTIME_ID), ns(CLOCK_PROCESS_CPUTIME_ID)};
}

// A run of the program with its profile in `scratch` and every session over
// `transport`; the record that names the run.
ResultRecord SetUpMeasuredRun(const ScratchFolder &scratch, const std::string &transport, const std::string &workload)
{
    setenv("XDG_CONFIG_HOME", scratch.Path().c_str(), 1);
    // The transport of every session of this run.
    setenv("WIXEN_TERMINAL", transport == "terminal" ? "1" : "0", 1);
    // The first session's child ends at once; the measured one is the next.
    setenv("WIXEN_SHELL", "true", 1);
    SetUpApplicationAsProgram();
    ResultRecord identity;
    identity.Set("tool", "wixen").Set("transport", transport).Set("workload", workload);
    return identity;
}

// The main window shown and active, and the first session (a child that
// ends at once) over, so that nothing of it arrives during the measured one.
bool WaitUntilReady(CWixenView &view, const PaneText &pane)
{
    if (!QTest::qWaitForWindowExposed(view.window(), 10000)) {
        Fail("the main window was never shown");
        return false;
    }
    // What a window manager does for a new window: it gets the keyboard.
    view.window()->activateWindow();
    if (!QTest::qWaitForWindowActive(view.window(), 10000)) {
        Fail("the main window never became the active window");
        return false;
    }
    if (!PaneWatch(pane, &PaneWatch::EndNoticeShown).Wait(10000)) {
        Fail(("the first session never reported its end; the pane ends with:\n" + PaneEnd(pane)).c_str());
        return false;
    }
    return true;
}

int MeasureThroughput(CWixenView &view, const Workload &workload, const std::string &childProgram,
                      LatencyProbe::KeySource keys, int timeoutSeconds, const ResultRecord &identity)
{
    const PaneText pane(view.OutputPane());
    if (!WaitUntilReady(view, pane)) {
        return 1;
    }
    ScratchFolder scratch;
    const std::string stamp = scratch.File("child-started");
    std::vector<std::string> command = {childProgram, "stamp", stamp};
    const std::vector<std::string> workloadArguments = workload.Arguments(childProgram);
    command.insert(command.end(), workloadArguments.begin(), workloadArguments.end());
    setenv("WIXEN_SHELL", JoinCommandLine(command).c_str(), 1);
    const MemoryReading before = ReadOwnMemory();

    const std::int64_t watchedFrom = MonotonicNs();
    MemorySampler memory(kMemoryLimitKb, [&identity, watchedFrom](long residentKb) {
        ResultRecord record = identity;
        record.Set("complete", "no")
            .Set("aborted", "memory")
            .Set("stopped_s", NsToMs(MonotonicNs() - watchedFrom) / 1000.0)
            .Set("peak_kb", double(residentKb));
        record.Print();
        Fail("resident memory passed the limit; the run ends here");
    });
    LatencyProbe probe(view.CommandBox(), keys);
    probe.Start();
    const CpuTimes cpuBefore = ReadCpuTimes();
    const KernelActivity processBefore = ReadOwnActivity();
    const KernelActivity uiBefore = ReadThreadActivity();
    const std::int64_t openedAt = MonotonicNs();
    memory.MarkAt(openedAt + std::int64_t(workload.Seconds()) * 1000000000);
    // As the menu's New: the pane is cleared and a session starts.
    view.OnNewSession();
    PaneWatch end(pane, &PaneWatch::EndNoticeShown);
    const std::optional<std::int64_t> endedAt = end.Wait(timeoutSeconds * 1000);
    const CpuTimes cpuAfter = ReadCpuTimes();
    const KernelActivity ui = ReadThreadActivity() - uiBefore;
    const KernelActivity others = (ReadOwnActivity() - processBefore) - ui;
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
    const PaneCheck check = CheckPane(pane, workload);
    if (!check.problem.empty()) {
        Fail(check.problem.c_str());
    }
    const double lines = workload.IsTimed() ? double(check.lines) : double(workload.Lines());
    const double bytes = workload.IsTimed() ? double(check.lines) * 2 : double(workload.Bytes());
    const std::optional<Stamp> started = ReadStamp(stamp);
    ResultRecord record = identity;
    record.Set("transport_seen", started ? started->output : std::string("?"))
        .Set("seconds", seconds)
        .Set("lines", lines)
        .Set("bytes", bytes)
        .Set("lines_per_s", lines / seconds)
        .Set("mib_per_s", bytes / kBytesPerMiB / seconds)
        .Set("complete", check.bComplete ? "yes" : "no")
        .Set("peak_kb", double(after.peakKb))
        .Set("before_kb", double(before.residentKb))
        .Set("after_kb", double(after.residentKb))
        .Set("rss_per_mib_kept", double(after.residentKb - before.residentKb) / 1024.0 / (bytes / kBytesPerMiB))
        .Set("ui_cpu_ms_per_mib", NsToMs(cpuAfter.uiThreadNs - cpuBefore.uiThreadNs) / (bytes / kBytesPerMiB))
        .Set("other_cpu_ms_per_mib", NsToMs((cpuAfter.processNs - cpuAfter.uiThreadNs)
                                             - (cpuBefore.processNs - cpuBefore.uiThreadNs))
                                         / (bytes / kBytesPerMiB));
    AddKernelActivity(record, "", others, bytes);
    AddKernelActivity(record, "ui_", ui, bytes);
    if (workload.IsTimed()) {
        record.Set("rss_mark_kb", double(memory.MarkKb() > 0 ? memory.MarkKb() : after.residentKb));
    }
    AddLatency(record, probe);
    record.Print();
    return 0;
}

} // namespace

int RunWixenThroughput(const Workload &workload, const std::string &childProgram, LatencyProbe::KeySource keys,
                       const std::string &transport, int timeoutSeconds)
{
    ScratchFolder scratch;
    const ResultRecord identity = SetUpMeasuredRun(scratch, transport, workload.Name());
    return RunProgram({}, [&](CWixenView &view) {
        return MeasureThroughput(view, workload, childProgram, keys, timeoutSeconds, identity);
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

    std::unique_ptr<PaneText> pane;
    std::unique_ptr<PaneWatch> prompt;
    const auto watch = [&pane, &prompt](CWixenView &view) {
        pane = std::make_unique<PaneText>(view.OutputPane());
        // The pane holds only the prompt: its whole text is cheap. A line
        // editor on a terminal that cannot clear a line blanks it out with
        // spaces after the prompt, so blanks at the end do not count.
        prompt = std::make_unique<PaneWatch>(*pane, [](const PaneText &text) {
            CString shown = text.Whole();
            shown.erase(shown.find_last_not_of(' ') + 1);
            return shown.ends_with(std::string_view(kPrompt, std::strlen(kPrompt) - 1));
        });
    };
    return RunProgram(watch, [&](CWixenView &) {
        const std::optional<std::int64_t> shown = prompt->Wait(30000);
        const std::optional<Stamp> started = ReadStamp(stamp);
        if (!shown || !started) {
            Fail(("the shell's prompt did not show in time; the pane ends with:\n" + PaneEnd(*pane)).c_str());
            return 1;
        }
        ResultRecord record;
        record.Set("tool", "wixen")
            .Set("workload", "startup")
            .Set("transport", started->output == "terminal" ? "terminal" : "pipes")
            .Set("transport_seen", started->output)
            .Set("child_ms", NsToMs(started->ns - spawnedAtNs))
            .Set("prompt_ms", NsToMs(*shown - spawnedAtNs))
            .Set("peak_kb", double(ReadOwnMemory().peakKb));
        record.Print();
        return 0;
    });
}

namespace {

// Notes the moment the pane begins the first paint that shows `token` as a
// line on screen. The moment is taken before the watch looks at what the
// paint draws, so that its own look is not counted.
class EchoPaintWatch : public QObject
{
public:
    EchoPaintWatch(const COutputEdit &pane, const PaneText &text)
        : m_pane(pane)
        , m_text(text)
    {
        pane.viewport()->installEventFilter(this);
    }

    void Expect(const QString &token)
    {
        m_token = token;
        m_paintedAt.reset();
    }
    std::optional<std::int64_t> PaintedAt() const { return m_paintedAt; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && !m_token.isEmpty() && !m_paintedAt) {
            const std::int64_t now = MonotonicNs();
            if (Holds()) {
                m_paintedAt = now;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    // What this paint draws: the lines the pane lays out on screen.
    bool Holds() const
    {
        for (const std::uint64_t index : m_pane.LinesOnScreen()) {
            if (m_text.Line(index) == m_token) {
                return true;
            }
        }
        return false;
    }

    const COutputEdit &m_pane;
    const PaneText &m_text;
    QString m_token;
    std::optional<std::int64_t> m_paintedAt;
};

// Once the view is ready, starts `childProgram MODE quiet|flood` (behind
// the stamp `stamp`) as its next session. False when the view never got ready.
bool StartAnsweringChild(CWixenView &view, const PaneText &pane, const std::string &stamp,
                         const std::string &childProgram, const char *mode, bool flood)
{
    if (!WaitUntilReady(view, pane)) {
        return false;
    }
    setenv("WIXEN_SHELL",
           JoinCommandLine({childProgram, "stamp", stamp, childProgram, mode, flood ? "flood" : "quiet"}).c_str(), 1);
    view.OnNewSession();
    return true;
}

// The answers to `samples` keys: before each a quiet moment (while flooding,
// the flood has gone on again for a while after the pause that followed
// the last answer), then `prepare(sample)` names what to look for, `key` is
// sent through the X server, and the time until `shownAt` has the paint
// that shows the answer is taken. Nothing when a key cannot be sent.
struct EchoSamples {
    Samples echoes;
    int lost = 0;
};

std::optional<EchoSamples> SampleEchoes(XKeySender &keys, XKeySender::Key key, bool flood, int samples,
                                        const std::function<void(int)> &prepare,
                                        const std::function<std::optional<std::int64_t>()> &shownAt)
{
    EchoSamples result;
    for (int sample = 0; sample < samples; ++sample) {
        prepare(sample);
        QTest::qWait(flood ? 200 : 100);
        const std::int64_t sentAt = MonotonicNs();
        if (!keys.Click(key)) {
            Fail("cannot send the key");
            return std::nullopt;
        }
        const QDeadlineTimer deadline(2000);
        while (!shownAt() && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        }
        if (const std::optional<std::int64_t> shown = shownAt()) {
            result.echoes.Add(NsToMs(*shown - sentAt));
        } else {
            ++result.lost;
        }
    }
    return result;
}

int ReportEchoes(const ResultRecord &identity, const Stamp &started, const std::optional<EchoSamples> &sampled,
                 int samples)
{
    if (!sampled) {
        return 1;
    }
    ResultRecord record = identity;
    record.Set("transport_seen", started.output)
        .Set("echo_n", double(sampled->echoes.Count()))
        .Set("echo_lost", double(sampled->lost));
    AddPercentiles(record, "echo", sampled->echoes);
    record.Print();
    return sampled->lost == samples ? 1 : 0;
}

int MeasureEcho(CWixenView &view, const std::string &childProgram, bool flood, int samples,
                const ResultRecord &identity)
{
    const PaneText pane(view.OutputPane());
    ScratchFolder scratch;
    const std::string stamp = scratch.File("child-started");
    if (!StartAnsweringChild(view, pane, stamp, childProgram, "echo", flood)) {
        return 1;
    }
    QLineEdit *field = view.CommandBox().lineEdit();
    field->setFocus();
    QTest::qWait(500);
    const std::optional<Stamp> started = ReadStamp(stamp);
    if (!started) {
        Fail("the echoing child did not start");
        return 1;
    }
    XKeySender keys;
    if (!keys.Open(view.window()->winId())) {
        Fail(("cannot send keys: " + keys.Error()).c_str());
        return 1;
    }
    EchoPaintWatch watch(view.OutputPane(), pane);
    const auto prepare = [&](int sample) {
        const QString command = QStringLiteral("k%1").arg(sample);
        field->setText(command);
        watch.Expect(QStringLiteral("echo:") + command);
    };
    return ReportEchoes(identity, *started,
                        SampleEchoes(keys, XKeySender::Key::Return, flood, samples, prepare,
                                     [&] { return watch.PaintedAt(); }),
                        samples);
}

} // namespace

namespace {

// Notes the moment the full-screen grid begins the first paint that shows
// `token` on its first row.
class GridPaintWatch : public QObject
{
public:
    explicit GridPaintWatch(TerminalGridView &grid) : m_grid(grid) { grid.installEventFilter(this); }

    void Expect(const std::string &token)
    {
        m_token = token;
        m_paintedAt.reset();
    }
    std::optional<std::int64_t> PaintedAt() const { return m_paintedAt; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && !m_token.empty() && !m_paintedAt) {
            const std::int64_t now = MonotonicNs();
            if (m_grid.Grid().TextBetween(0, 0, 0, m_grid.Grid().Columns() - 1) == m_token) {
                m_paintedAt = now;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    TerminalGridView &m_grid;
    std::string m_token;
    std::optional<std::int64_t> m_paintedAt;
};

int MeasureGridEcho(CWixenView &view, const std::string &childProgram, bool flood, int samples,
                    const ResultRecord &identity)
{
    const PaneText pane(view.OutputPane());
    ScratchFolder scratch;
    const std::string stamp = scratch.File("child-started");
    if (!StartAnsweringChild(view, pane, stamp, childProgram, "grid-echo", flood)) {
        return 1;
    }
    PaneScreens &screens = view.OutputPane().Screens();
    if (!QTest::qWaitFor([&] { return screens.IsFullScreen(); }, 10000)) {
        Fail("the child never switched to the alternate screen");
        return 1;
    }
    const std::optional<Stamp> started = ReadStamp(stamp);
    XKeySender keys;
    if (!started || !keys.Open(view.window()->winId())) {
        Fail(("the child did not start, or keys cannot be sent: " + keys.Error()).c_str());
        return 1;
    }
    GridPaintWatch watch(screens.Grid());
    return ReportEchoes(identity, *started,
                        SampleEchoes(
                            keys, XKeySender::Key::LetterX, flood, samples,
                            [&](int sample) { watch.Expect("key " + std::to_string(sample + 1)); },
                            [&] { return watch.PaintedAt(); }),
                        samples);
}

} // namespace

int RunWixenGridEcho(const std::string &childProgram, bool flood, int samples)
{
    ScratchFolder scratch;
    const ResultRecord identity = SetUpMeasuredRun(scratch, "terminal", flood ? "grid-echo:flood" : "grid-echo:quiet");
    return RunProgram({}, [&](CWixenView &view) { return MeasureGridEcho(view, childProgram, flood, samples, identity); });
}

int RunWixenEcho(const std::string &childProgram, const std::string &transport, bool flood, int samples)
{
    ScratchFolder scratch;
    const ResultRecord identity = SetUpMeasuredRun(scratch, transport, flood ? "echo:flood" : "echo:quiet");
    return RunProgram({}, [&](CWixenView &view) { return MeasureEcho(view, childProgram, flood, samples, identity); });
}

namespace {

// Counts the paints of a widget.
class PaintCount : public QObject
{
public:
    explicit PaintCount(QWidget &widget) { widget.installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            ++paints;
        }
        return QObject::eventFilter(watched, event);
    }
};

// The time from `act` until `painted` has seen the paint it asked for
// finish (at most a second).
double FrameTime(PaintCount &painted, const std::function<void()> &act)
{
    const int before = painted.paints;
    const std::int64_t from = MonotonicNs();
    act();
    const QDeadlineTimer deadline(1000);
    while (painted.paints == before && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    // The paint ends inside the event that began it.
    return NsToMs(MonotonicNs() - from);
}

// Runs `workload` as a session of its own (over pipes) and waits until all
// of its output is in the pane.
bool FillPane(CWixenView &view, const PaneText &pane, const Workload &workload, const std::string &childProgram)
{
    if (!WaitUntilReady(view, pane)) {
        return false;
    }
    setenv("WIXEN_SHELL", JoinCommandLine(workload.Arguments(childProgram)).c_str(), 1);
    view.OnNewSession();
    if (!PaneWatch(pane, &PaneWatch::EndNoticeShown).Wait(1200 * 1000)) {
        Fail(("the output did not end in time; the pane ends with:\n" + PaneEnd(pane)).c_str());
        return false;
    }
    QTest::qWait(100);
    return true;
}

int MeasureScroll(CWixenView &view, const Workload &workload, const std::string &childProgram,
                  const ResultRecord &identity)
{
    const PaneText pane(view.OutputPane());
    if (!FillPane(view, pane, workload, childProgram)) {
        return 1;
    }
    COutputEdit &output = view.OutputPane();
    QWidget &window = *view.window();
    QWidget &viewport = *output.viewport();
    PaintCount painted(viewport);
    const auto wheel = [&viewport](int notches) {
        const QPointF at(10, 10);
        QWheelEvent event(at, viewport.mapToGlobal(at), QPoint(), QPoint(0, 120 * notches), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(&viewport, &event);
    };
    Samples scrolling;
    // Up from the end, then through the middle of the text (read back from
    // the spill file), then down again.
    for (int notch = 0; notch < 200; ++notch) {
        scrolling.Add(FrameTime(painted, [&] { wheel(1); }));
    }
    QScrollBar *bar = output.verticalScrollBar();
    scrolling.Add(FrameTime(painted, [&] { bar->setValue(bar->maximum() / 2); }));
    for (int notch = 0; notch < 200; ++notch) {
        scrolling.Add(FrameTime(painted, [&] { wheel(notch < 100 ? 1 : -1); }));
    }
    Samples resizing;
    const QSize size = window.size();
    for (int step = 0; step < 10; ++step) {
        const QSize next = step % 2 == 0 ? size + QSize(37, 23) : size;
        resizing.Add(FrameTime(painted, [&] {
            window.resize(next);
            QCoreApplication::sendPostedEvents();
        }));
    }
    ResultRecord record = identity;
    record.Set("lines", double(pane.LineCount())).Set("resident_kb", double(ReadOwnMemory().residentKb));
    AddPercentiles(record, "scroll", scrolling);
    AddPercentiles(record, "resize", resizing);
    record.Print();
    return 0;
}

} // namespace

int RunWixenScroll(const Workload &workload, const std::string &childProgram)
{
    ScratchFolder scratch;
    const ResultRecord identity = SetUpMeasuredRun(scratch, "pipes", "scroll:" + workload.Name());
    return RunProgram({}, [&](CWixenView &view) { return MeasureScroll(view, workload, childProgram, identity); });
}

namespace {

// The longest gap between the firings of a 10 ms timer on the
// user-interface thread: the longest time the window could answer nothing.
class TimerGaps
{
public:
    TimerGaps()
    {
        m_last = MonotonicNs();
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const std::int64_t now = MonotonicNs();
            m_maxMs = std::max(m_maxMs, NsToMs(now - m_last));
            m_last = now;
        });
        m_timer.start(10);
    }
    double MaxMs() const { return std::max(m_maxMs, NsToMs(MonotonicNs() - m_last)); }
    // A dialog the user answers runs an event loop of its own, where the
    // window answers; the time a test's answer takes in its place is none
    // of the window's.
    void Restart() { m_last = MonotonicNs(); }

private:
    QTimer m_timer;
    std::int64_t m_last = 0;
    double m_maxMs = 0;
};

int MeasureCopy(CWixenView &view, const Workload &workload, const std::string &childProgram,
                const ResultRecord &identity, const std::string &saveTo)
{
    const PaneText pane(view.OutputPane());
    if (!FillPane(view, pane, workload, childProgram)) {
        return 1;
    }
    COutputEdit &output = view.OutputPane();
    output.SelectAll();
    QApplication::clipboard()->clear();
    // A selection too large for the clipboard is offered to be saved: the
    // user says yes and names a file.
    bool bOffered = false;
    std::unique_ptr<TimerGaps> gaps;
    ModalDialog::SetHandler([&](QDialog &dialog) {
        gaps->Restart();
        struct Answered {
            TimerGaps &gaps;
            ~Answered() { gaps.Restart(); }
        } answered{*gaps};
        if (auto *box = qobject_cast<QMessageBox *>(&dialog)) {
            bOffered = true;
            for (QAbstractButton *button : box->buttons()) {
                if (button->text() == QStringLiteral("&Save Selection As...")) {
                    button->click();
                    return int(QDialog::Accepted);
                }
            }
            return int(QDialog::Rejected);
        }
        if (auto *chooser = qobject_cast<QFileDialog *>(&dialog)) {
            chooser->selectFile(QString::fromStdString(saveTo));
            return int(QDialog::Accepted);
        }
        return int(QDialog::Rejected);
    });
    const auto clipboardBytes = [] {
        const QMimeData *data = QApplication::clipboard()->mimeData();
        return data != nullptr ? std::uint64_t(data->data(QStringLiteral("text/plain")).size()) : 0;
    };
    ResultRecord record = identity;
    MemorySampler memory(kMemoryLimitKb, [&](long residentKb) {
        ResultRecord stopped = identity;
        stopped.Set("failed", "yes").Set("peak_kb", double(residentKb));
        stopped.Print();
    });
    const double beforeKb = double(ReadOwnMemory().residentKb);
    gaps = std::make_unique<TimerGaps>();
    const std::int64_t start = MonotonicNs();
    // Ctrl+C in the pane, as the user presses it.
    output.setFocus();
    QTest::keyClick(&output, Qt::Key_C, Qt::ControlModifier);
    const QDeadlineTimer deadline(600 * 1000);
    while (clipboardBytes() == 0 && !std::filesystem::exists(saveTo) && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    const double seconds = NsToMs(MonotonicNs() - start) / 1000;
    const double stallMs = gaps->MaxMs();
    ModalDialog::SetHandler({});
    std::error_code error;
    const std::uint64_t saved = std::filesystem::exists(saveTo) ? std::filesystem::file_size(saveTo, error) : 0;
    const std::uint64_t copied = clipboardBytes();
    if (copied == 0 && saved == 0) {
        Fail("the selection reached neither the clipboard nor a file");
        return 1;
    }
    const double peakKb = std::max(double(memory.PeakKb()), double(ReadOwnMemory().residentKb));
    record.Set("seconds", seconds)
        .Set("stall_ms", stallMs)
        .Set("before_kb", beforeKb)
        .Set("peak_kb", peakKb)
        .Set("copied_where", copied > 0 ? "clipboard" : "file")
        .Set("offered", bOffered ? "yes" : "no")
        .Set("selected_mib", double(copied > 0 ? copied : saved) / 1048576.0)
        .Set("clipboard_kb", double(copied) / 1024)
        .Set("over_text_kb", peakKb - double(copied) / 1024);
    record.Print();
    return 0;
}

} // namespace

namespace {

// Another client (xclip) reads all of the pane, selected, as the X primary
// selection, as a middle click does: the time until it has read it all, the
// longest gap between the firings of a 10 ms timer meanwhile, and the peak
// resident memory (the text is streamed, never made whole).
int MeasurePrimary(CWixenView &view, const Workload &workload, const std::string &childProgram,
                   const ResultRecord &identity)
{
    const PaneText pane(view.OutputPane());
    if (!FillPane(view, pane, workload, childProgram)) {
        return 1;
    }
    COutputEdit &output = view.OutputPane();
    output.SelectAll();
    // The selection is taken once the server's time is back, a round trip
    // away.
    const QDeadlineTimer owned(300);
    while (!owned.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    ResultRecord record = identity;
    MemorySampler memory(kMemoryLimitKb, [&](long residentKb) {
        ResultRecord stopped = identity;
        stopped.Set("failed", "yes").Set("peak_kb", double(residentKb));
        stopped.Print();
    });
    const double beforeKb = double(ReadOwnMemory().residentKb);
    // The bytes are counted outside, so that this process does nothing but
    // answer the requests.
    QProcess reader;
    reader.start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("xclip -o -selection primary | wc -c")});
    if (!reader.waitForStarted(10000)) {
        Fail("xclip could not be started");
        return 1;
    }
    TimerGaps gaps;
    const std::int64_t start = MonotonicNs();
    const QDeadlineTimer deadline(600 * 1000);
    while (reader.state() != QProcess::NotRunning && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    const double seconds = NsToMs(MonotonicNs() - start) / 1000;
    const double stallMs = gaps.MaxMs();
    const unsigned long long read = reader.readAllStandardOutput().trimmed().toULongLong();
    if (reader.state() != QProcess::NotRunning || read < workload.Bytes()) {
        Fail(("xclip read " + std::to_string(read) + " bytes of the " + std::to_string(workload.Bytes())
              + " written")
                 .c_str());
        return 1;
    }
    const double peakKb = std::max(double(memory.PeakKb()), double(ReadOwnMemory().residentKb));
    record.Set("seconds", seconds)
        .Set("stall_ms", stallMs)
        .Set("before_kb", beforeKb)
        .Set("peak_kb", peakKb)
        .Set("over_before_kb", peakKb - beforeKb)
        .Set("selected_mib", double(read) / 1048576.0)
        .Set("mib_per_s", double(read) / 1048576.0 / seconds);
    record.Print();
    return 0;
}

} // namespace

int RunWixenPrimary(const Workload &workload, const std::string &childProgram)
{
    ScratchFolder scratch;
    const ResultRecord identity = SetUpMeasuredRun(scratch, "pipes", "primary:" + workload.Name());
    return RunProgram({}, [&](CWixenView &view) { return MeasurePrimary(view, workload, childProgram, identity); });
}

int RunWixenCopy(const Workload &workload, const std::string &childProgram)
{
    ScratchFolder scratch;
    const ResultRecord identity = SetUpMeasuredRun(scratch, "pipes", "copy:" + workload.Name());
    const std::string saveTo = scratch.File("selection.txt");
    return RunProgram({}, [&](CWixenView &view) { return MeasureCopy(view, workload, childProgram, identity, saveTo); });
}
