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
//   wixen_output_bench long-line-resize --bytes N  (resized and zoomed at its end)
//   wixen_output_bench save --bytes N

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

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
int LongLineResize(int argc, char **argv, std::uint64_t bytes)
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
    const std::string chunk(1 << 20, 'a');
    for (std::uint64_t at = 0; at < bytes; at += chunk.size()) {
        const std::string part = chunk.substr(0, std::size_t(std::min<std::uint64_t>(chunk.size(), bytes - at)));
        pane.AppendText(part.c_str(), nullptr);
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
        double longestGap = 0;
    };
    std::vector<Steps> kinds{
        {"resize", {[&] { pane.resize(900, 600); }, [&] { pane.resize(700, 600); }, [&] { pane.resize(1000, 700); },
                    [&] { pane.resize(800, 600); }}, {}, 0},
        {"zoom", {[&] { pane.ZoomIn(); }, [&] { pane.ZoomIn(); }, [&] { pane.ZoomOut(); }, [&] { pane.ResetZoom(); }}, {}, 0}};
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
            settle(1000);
            kind.longestGap = std::max(kind.longestGap, gaps.Longest());
        }
    }
    for (const Steps &kind : kinds) {
        const double worst = *std::max_element(kind.frameMs.begin(), kind.frameMs.end());
        std::printf("a single line of %.0f MiB on screen, %s: next frame p50 %.1f ms, max %.1f ms (bar <= 50 ms: %s); "
                    "longest timer gap %.1f ms (bar <= 50 ms: %s)\n",
                    double(bytes) / 1048576.0, kind.name, Median(kind.frameMs), worst, worst <= 50 ? "holds" : "MISSED",
                    kind.longestGap, kind.longestGap <= 50 ? "holds" : "MISSED");
    }
    return 0;
}

int Save(std::uint64_t bytes)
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
    const std::string saved = folder.File("saved.txt");
    auto start = Clock::now();
    OutputFileWriter writer(store, decoder, saved);
    while (!writer.Step(std::chrono::milliseconds(50))) {
    }
    const double saveMs = MsSince(start);
    if (writer.Error()) {
        std::printf("Save Output As: FAILED: %s\n", writer.Error()->c_str());
        return 1;
    }
    // The same bytes copied from file to file and flushed to the disk, as
    // saving flushes its file.
    const std::string copy = "cp '" + saved + "' '" + folder.File("copy.txt") + "' && sync '" + folder.File("copy.txt") + "'";
    start = Clock::now();
    const int status = std::system(copy.c_str());
    const double copyMs = MsSince(start);
    const double ratio = saveMs / std::max(copyMs, 1.0);
    std::printf("Save Output As of %.0f MiB: %.0f ms, cp and sync of the file: %.0f ms, %.2f times (bar <= 1.5: %s)\n",
                double(written) / 1048576.0, saveMs, copyMs, ratio, ratio <= 1.5 ? "holds" : "MISSED");
    return status == 0 ? 0 : 1;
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
        return LongLineResize(argc, argv, BytesOption(argc, argv, std::uint64_t(100) << 20));
    }
    if (command == "save") {
        return Save(BytesOption(argc, argv, std::uint64_t(1) << 30));
    }
    std::fprintf(stderr, "usage: wixen_output_bench decode|redraw|long-line|long-line-shown|long-line-resize|save [--bytes N]\n");
    return 2;
}
