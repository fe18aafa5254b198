// The pane's text without the program around it: the decoder's speed on
// plain lines and on redraws among many style runs, a single line of 100 MiB
// stored, found, saved, shown, resized and zoomed, and Save Output As beside a copy of a
// file of the same size. Each figure is one command, so that each peak of
// resident memory is a process's own; bench/run.sh runs them and prints
// what they print, one line each, with its bar.
//
//   wixen_output_bench decode
//   wixen_output_bench redraw
//   wixen_output_bench long-line --bytes N
//   wixen_output_bench long-line-shown --bytes N   (its end, its middle, found)
//   wixen_output_bench long-line-resize --bytes N [--wide]  (resized and zoomed at its end)
//   wixen_output_bench save --bytes N [--runs N]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include <QAccessible>
#include <QAccessibleTextInterface>
#include <QApplication>
#include <QPixmap>
#include <QTimer>

#include "MixedLines.h"
#include "ProcessMemory.h"
#include "ScratchFolder.h"
#include "output/OutputFileWriter.h"
#include "output/OutputSearch.h"
#include "output/OutputStore.h"
#include "output/TerminalDecoder.h"
#include "pane/COutputEdit.h"
#include "pane/OutputSaveCommand.h"
#include "platform/qt/FontConversion.h"

namespace {

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double PeakMiB()
{
    return double(ReadOwnMemory().peakKb) / 1024.0;
}

void Feed(TerminalDecoder &decoder, const std::string &bytes)
{
    // In the reader's blocks, as the pane takes them.
    for (std::size_t at = 0; at < bytes.size(); at += 65536) {
        decoder.Feed(bytes.data() + at, std::min<std::size_t>(65536, bytes.size() - at));
    }
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

int Decode()
{
    std::string seq;
    for (int i = 1; i <= 2000000; ++i) {
        seq += std::to_string(i) + "\r\n";
    }
    std::string text;
    while (text.size() < (std::size_t(20) << 20)) {
        text += std::string(76, 'x') + "\r\n";
    }
    // Lines of 38 ideographs and an accented word in decomposed form: wide
    // characters and marks, as CJK file names and text print.
    std::string wide;
    while (wide.size() < (std::size_t(20) << 20)) {
        for (int i = 0; i < 38; ++i) {
            wide += "\xe4\xb8\xad";
        }
        wide += " cafe\xcc\x81\r\n";
    }
    for (const auto &[name, input] : {std::pair{"seq 1 2000000", &seq}, std::pair{"20 MiB of 76-character lines", &text},
                                      std::pair{"20 MiB of lines of wide characters", &wide}}) {
        std::vector<double> ms;
        for (int run = 0; run < 3; ++run) {
            ScratchFolder folder;
            OutputStore store(OutputStore::Limits{}, folder.Path());
            TerminalDecoder decoder(store);
            decoder.SetScreenSize(120, 40);
            const auto start = Clock::now();
            Feed(decoder, *input);
            ms.push_back(MsSince(start));
        }
        std::printf("decoder alone, %s: %.0f MiB/s\n", name, double(input->size()) / 1048576.0 / (Median(ms) / 1000.0));
    }
    return 0;
}

int Redraw()
{
    // 360 KB of alternating colours in one row of a wide screen, written
    // over four times after "\r".
    std::string first;
    for (int i = 0; i < 36000; ++i) {
        first += (i % 2 ? "\x1b[31m" : "\x1b[32m") + std::string("abcdefghi ");
    }
    std::string again = "\r";
    for (int i = 0; i < 36000; ++i) {
        again += (i % 2 ? "\x1b[34m" : "\x1b[33m") + std::string("ABCDEFGHI ");
    }
    std::vector<double> ms;
    for (int run = 0; run < 5; ++run) {
        ScratchFolder folder;
        OutputStore store(OutputStore::Limits{}, folder.Path());
        TerminalDecoder decoder(store);
        decoder.SetScreenSize(400000, 24);
        Feed(decoder, first);
        const auto start = Clock::now();
        for (int round = 0; round < 4; ++round) {
            Feed(decoder, again);
        }
        ms.push_back(MsSince(start));
    }
    const double median = Median(ms);
    std::printf("redraw of 360 KB of alternating colours, 4 times after \\r: %.1f ms (bar <= 50 ms: %s)\n", median,
                median <= 50 ? "holds" : "MISSED");
    return 0;
}

// The line: words, so that one can be found, and a word at its very end.
std::string LongLineChunk(std::size_t bytes)
{
    std::string chunk;
    for (int i = 0; chunk.size() < bytes; ++i) {
        chunk += "word" + std::to_string(i % 1000) + " ";
    }
    chunk.resize(bytes);
    return chunk;
}

int LongLine(std::uint64_t bytes)
{
    ScratchFolder folder;
    OutputStore store(OutputStore::Limits{}, folder.Path());
    TerminalDecoder decoder(store);
    const std::string chunk = LongLineChunk(1 << 20);
    auto start = Clock::now();
    for (std::uint64_t at = 0; at < bytes; at += chunk.size()) {
        Feed(decoder, chunk.substr(0, std::size_t(std::min<std::uint64_t>(chunk.size(), bytes - at))));
    }
    Feed(decoder, " needle-at-the-end\n");
    const double storeMs = MsSince(start);

    start = Clock::now();
    OutputSearch search(store, decoder, "needle-at-the-end", MatchCase::Insensitive);
    while (!search.Step(std::chrono::milliseconds(50))) {
    }
    const double findMs = MsSince(start);
    const std::uint64_t found = search.MatchCount();

    start = Clock::now();
    OutputFileWriter writer(store, decoder, folder.File("saved.txt"));
    while (!writer.Step(std::chrono::milliseconds(50))) {
        writer.Wait(std::chrono::milliseconds(50));
    }
    const double saveMs = MsSince(start);
    const double peak = PeakMiB();
    std::printf("a single line of %.0f MiB: stored in %.0f ms, found in %.0f ms (%llu match), saved in %.0f ms%s; "
                "peak RSS %.0f MiB (bar <= 150 MiB: %s)\n",
                double(bytes) / 1048576.0, storeMs, findMs, (unsigned long long)found, saveMs,
                writer.Error() ? (" FAILED: " + *writer.Error()).c_str() : "", peak, peak <= 150 ? "holds" : "MISSED");
    return found == 1 && !writer.Error() ? 0 : 1;
}

int LongLineShown(int argc, char **argv, std::uint64_t bytes)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    COutputEdit pane;
    pane.resize(800, 600);
    pane.show();
    const std::string chunk = LongLineChunk(1 << 20);
    auto start = Clock::now();
    for (std::uint64_t at = 0; at < bytes; at += chunk.size()) {
        const std::string part = chunk.substr(0, std::size_t(std::min<std::uint64_t>(chunk.size(), bytes - at)));
        pane.AppendText(part.c_str(), nullptr);
    }
    QPixmap shown = pane.grab();
    const double endMs = MsSince(start);
    // Its middle, selected there and read as a screen reader reads it.
    start = Clock::now();
    const auto middle = std::uint32_t(bytes / 2);
    pane.Select({0, middle}, {0, middle + 40});
    shown = pane.grab();
    const int screenCharacters = QAccessible::queryAccessibleInterface(&pane)->textInterface()->characterCount();
    const double middleMs = MsSince(start);
    // Found in the pane, the matches on screen highlighted.
    start = Clock::now();
    pane.Find(QStringLiteral("word999 "), MatchCase::Insensitive);
    while (!pane.IsSearchComplete()) {
        QApplication::processEvents();
    }
    pane.FindNext();
    shown = pane.grab();
    const double findMs = MsSince(start);
    // A wider pane wraps all of it again.
    start = Clock::now();
    pane.resize(900, 600);
    shown = pane.grab();
    const double resizeMs = MsSince(start);
    const double peak = PeakMiB();
    std::printf("a single line of %.0f MiB shown in the pane: at its end in %.0f ms, in its middle in %.0f ms "
                "(%d characters on screen), found in %.0f ms (%s), resized in %.0f ms; peak RSS %.0f MiB "
                "(bar <= 150 MiB: %s)\n",
                double(bytes) / 1048576.0, endMs, middleMs, screenCharacters, findMs,
                pane.FindStatus().toStdString().c_str(), resizeMs, peak, peak <= 150 ? "holds" : "MISSED");
    return shown.isNull() ? 1 : 0;
}

// Records the longest time between two firings of a 10 ms timer on the
// user-interface thread: how long the window could answer nothing.
class TimerGaps : public QObject
{
public:
    TimerGaps()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            const auto now = Clock::now();
            m_longest = std::max(m_longest, std::chrono::duration<double, std::milli>(now - m_last).count());
            m_last = now;
        });
        m_timer.start(10);
    }
    void Restart()
    {
        m_last = Clock::now();
        m_longest = 0;
    }
    double Longest() const { return m_longest; }

private:
    QTimer m_timer;
    Clock::time_point m_last = Clock::now();
    double m_longest = 0;
};

// Counts the paints of a widget.
class PaintCounter : public QObject
{
public:
    explicit PaintCounter(QWidget &widget) { widget.installEventFilter(this); }
    int Count() const { return m_count; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            ++m_count;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    int m_count = 0;
};

// A pane in the program's own font (the default face, drawn in the
// desktop's fixed-width face where it is not installed) that shows the end
// of a line of `bytes`, resized and zoomed: the time from each step to the
// next frame, and the longest gap of a 10 ms timer from the step until the
// pane has settled (a second later).
//
// With `wide`, the line is of ideographs (three bytes, two cells each),
// which wrapping decodes one at a time.
int LongLineResize(int argc, char **argv, std::uint64_t bytes, bool wide)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    COutputEdit pane;
    LOGFONT face;
    face.lfHeight = -11;
    face.lfWeight = FW_NORMAL;
    std::strcpy(face.lfFaceName, "Lucida Sans Unicode");
    const LOGFONT drawn = DrawnLogFont(face);
    pane.SetLogFont(&drawn);
    pane.resize(800, 600);
    pane.show();
    std::string chunk;
    while (chunk.size() < (1 << 20)) {
        chunk += wide ? "\xe4\xb8\xad" : "a";
    }
    for (std::uint64_t at = 0; at < bytes; at += chunk.size()) {
        pane.AppendText(chunk.c_str(), nullptr);
    }
    PaintCounter paints(*pane.viewport());
    TimerGaps gaps;
    const auto settle = [&application](int ms) {
        const auto until = Clock::now() + std::chrono::milliseconds(ms);
        while (Clock::now() < until) {
            application.processEvents(QEventLoop::AllEvents, 5);
        }
    };
    settle(1000);
    struct Steps {
        const char *name;
        std::vector<std::function<void()>> steps;
        std::vector<double> frameMs;
        std::vector<double> countedMs; // until the rows are all counted
        double longestGap = 0;
    };
    std::vector<Steps> kinds{
        {"resize", {[&] { pane.resize(900, 600); }, [&] { pane.resize(700, 600); }, [&] { pane.resize(1000, 700); },
                    [&] { pane.resize(800, 600); }}, {}, {}, 0},
        {"zoom", {[&] { pane.ZoomIn(); }, [&] { pane.ZoomIn(); }, [&] { pane.ZoomOut(); }, [&] { pane.ResetZoom(); }}, {}, {}, 0}};
    for (Steps &kind : kinds) {
        for (const std::function<void()> &step : kind.steps) {
            gaps.Restart();
            const int before = paints.Count();
            const auto start = Clock::now();
            step();
            while (paints.Count() == before) {
                application.processEvents(QEventLoop::AllEvents, 5);
            }
            kind.frameMs.push_back(MsSince(start));
            while (pane.IsCountingRows()) {
                application.processEvents(QEventLoop::AllEvents, 5);
            }
            kind.countedMs.push_back(MsSince(start));
            settle(1000);
            kind.longestGap = std::max(kind.longestGap, gaps.Longest());
        }
    }
    for (const Steps &kind : kinds) {
        const double worst = *std::max_element(kind.frameMs.begin(), kind.frameMs.end());
        std::printf("a single line of %.0f MiB%s on screen, %s: next frame p50 %.1f ms, max %.1f ms (bar <= 50 ms: %s); "
                    "longest timer gap %.1f ms (bar <= 50 ms: %s); rows counted in p50 %.0f ms\n",
                    double(bytes) / 1048576.0, wide ? " of ideographs" : "", kind.name, Median(kind.frameMs), worst, worst <= 50 ? "holds" : "MISSED",
                    kind.longestGap, kind.longestGap <= 50 ? "holds" : "MISSED", Median(kind.countedMs));
    }
    return 0;
}

// Runs a save to `path` to its end; false with the reason printed.
bool SaveTo(const OutputStore &store, const TerminalDecoder &decoder, const std::string &path)
{
    OutputFileWriter writer(store, decoder, path);
    while (!writer.Step(std::chrono::milliseconds(50))) {
        if (writer.Waiting()) {
            writer.Wait(std::chrono::milliseconds(50));
        }
    }
    if (writer.Error()) {
        std::printf("Save Output As: FAILED: %s\n", writer.Error()->c_str());
        return false;
    }
    return true;
}

// The descriptors of this process open on files in `folder`: the store's
// spill file, which has no name.
std::vector<int> DescriptorsIn(const std::string &folder)
{
    std::vector<int> found;
    for (const auto &entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        const std::string target = std::filesystem::read_symlink(entry.path(), error).string();
        if (!error && target.rfind(folder + "/", 0) == 0) {
            found.push_back(std::stoi(entry.path().filename().string()));
        }
    }
    return found;
}

// Puts a file's pages in the page cache (bWarm) or takes them out; flushed
// first, so that none is dirty and all can go.
void SetCached(int descriptor, bool bWarm)
{
    ::fdatasync(descriptor);
    ::posix_fadvise(descriptor, 0, 0, POSIX_FADV_DONTNEED);
    if (bWarm) {
        std::vector<char> buffer(std::size_t(1) << 20);
        for (off_t at = 0;;) {
            const ssize_t n = ::pread(descriptor, buffer.data(), buffer.size(), at);
            if (n <= 0) {
                break;
            }
            at += n;
        }
    }
}

// The same conditions for both sides of a run: the earlier runs' files
// gone and flushed, nothing dirty, and the source of the bytes (the spill
// file, the file cp reads) wholly in the page cache or wholly out of it.
void PrepareRun(const ScratchFolder &folder, const std::string &source, bool bWarm)
{
    for (const char *name : {"saved.txt", "copy.txt"}) {
        std::filesystem::remove(folder.File(name));
    }
    const int folderFd = ::open(folder.Path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::syncfs(folderFd);
    ::close(folderFd);
    for (const int descriptor : DescriptorsIn(folder.Path())) {
        SetCached(descriptor, bWarm);
    }
    const int sourceFd = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    SetCached(sourceFd, bWarm);
    ::close(sourceFd);
}

// Save Output As of a store of `bytes` (all but its last 64 MiB in the spill
// file), beside cp and sync of a file of the same size: runs of each, taken
// in turns, both with their source out of the page cache and in it.
int Save(int argc, char **argv, std::uint64_t bytes, int runs)
{
    ScratchFolder folder;
    OutputStore store(OutputStore::Limits{}, folder.Path());
    TerminalDecoder decoder(store);
    std::string batch;
    std::uint64_t written = 0;
    std::uint64_t index = 0;
    while (written < bytes) {
        batch.clear();
        while (batch.size() < (1 << 20)) {
            MixedLines::AppendLine(index++, batch);
        }
        Feed(decoder, batch);
        written += batch.size();
    }
    // cp copies what a save wrote.
    const std::string source = folder.File("source.txt");
    if (!SaveTo(store, decoder, source)) {
        return 1;
    }
    const double mib = double(std::filesystem::file_size(source)) / 1048576.0;
    const std::string copy = "cp '" + source + "' '" + folder.File("copy.txt") + "' && sync '" + folder.File("copy.txt") + "'";
    for (const bool bWarm : {false, true}) {
        std::vector<double> saveMs;
        std::vector<double> copyMs;
        for (int run = 0; run < runs; ++run) {
            // Which side goes first changes from run to run.
            for (int side = 0; side < 2; ++side) {
                PrepareRun(folder, source, bWarm);
                const auto start = Clock::now();
                if ((side + run) % 2 == 0) {
                    if (!SaveTo(store, decoder, folder.File("saved.txt"))) {
                        return 1;
                    }
                    saveMs.push_back(MsSince(start));
                } else {
                    if (std::system(copy.c_str()) != 0) {
                        std::printf("Save Output As: cp failed\n");
                        return 1;
                    }
                    copyMs.push_back(MsSince(start));
                }
            }
        }
        // Each run's figures, for a reader of standard error.
        for (int run = 0; run < runs; ++run) {
            std::fprintf(stderr, "save run %d (%s): save %.0f ms, cp and sync %.0f ms\n", run, bWarm ? "warm" : "cold",
                         saveMs[std::size_t(run)], copyMs[std::size_t(run)]);
        }
        const double ratio = Median(saveMs) / std::max(Median(copyMs), 1.0);
        std::printf("Save Output As of %.0f MiB, its source %s the page cache: %.0f ms, cp and sync of the file: %.0f ms "
                    "(medians of %d), %.2f times (bar <= 1.5: %s)\n",
                    mib, bWarm ? "in" : "out of", Median(saveMs), Median(copyMs), runs, ratio,
                    ratio <= 1.5 ? "holds" : "MISSED");
    }
    // The same save as the menu runs it, between turns of the window's event
    // loop, its progress dialog shown: how long a 10 ms timer waits at most.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    PrepareRun(folder, source, false);
    OutputSaveCommand command(store, decoder, nullptr);
    bool bFinished = false;
    QObject::connect(&command, &OutputSaveCommand::Finished, [&] { bFinished = true; });
    TimerGaps gaps;
    const auto start = Clock::now();
    gaps.Restart();
    command.SaveTo(QString::fromStdString(folder.File("saved.txt")));
    while (!bFinished) {
        application.processEvents(QEventLoop::AllEvents, 5);
    }
    const double windowMs = MsSince(start);
    const bool bWhole = std::filesystem::file_size(folder.File("saved.txt")) == std::filesystem::file_size(source);
    std::printf("Save Output As of %.0f MiB in the window's event loop: %.0f ms%s, longest timer gap %.1f ms "
                "(bar <= 50 ms: %s)\n",
                mib, windowMs, bWhole ? "" : " (NOT WHOLE)", gaps.Longest(), gaps.Longest() <= 50 ? "holds" : "MISSED");
    return bWhole ? 0 : 1;
}

int RunsOption(int argc, char **argv, int fallback)
{
    for (int i = 2; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--runs") == 0) {
            return std::max(1, std::atoi(argv[i + 1]));
        }
    }
    return fallback;
}

std::uint64_t BytesOption(int argc, char **argv, std::uint64_t fallback)
{
    for (int i = 2; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--bytes") == 0) {
            return std::strtoull(argv[i + 1], nullptr, 10);
        }
    }
    return fallback;
}

} // namespace

int main(int argc, char **argv)
{
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "decode") {
        return Decode();
    }
    if (command == "redraw") {
        return Redraw();
    }
    if (command == "long-line") {
        return LongLine(BytesOption(argc, argv, std::uint64_t(100) << 20));
    }
    if (command == "long-line-shown") {
        return LongLineShown(argc, argv, BytesOption(argc, argv, std::uint64_t(100) << 20));
    }
    if (command == "long-line-resize") {
        const bool wide = argc > 2 && std::strcmp(argv[argc - 1], "--wide") == 0;
        return LongLineResize(argc, argv, BytesOption(argc, argv, std::uint64_t(100) << 20), wide);
    }
    if (command == "save") {
        return Save(argc, argv, BytesOption(argc, argv, std::uint64_t(1) << 30), RunsOption(argc, argv, 5));
    }
    std::fprintf(stderr, "usage: wixen_output_bench decode|redraw|long-line|long-line-shown|long-line-resize|save [--bytes N] "
                         "[--wide] [--runs N]\n");
    return 2;
}
