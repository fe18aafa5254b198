// The output pane as the user and the reader thread meet it: the colour pair
// it shows with and without the keyboard focus, text delivered from other
// threads complete and in order, terminal text drawn in its colours,
// wrapping, selection and copy (also of text moved to the spill file), the
// keys, and a text the user cannot change.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <QAccessible>
#include <QAccessibleTextInterface>
#include <QAction>
#include <QMenu>
#include <QTimer>
#include <QApplication>
#include <QClipboard>
#include <QDeadlineTimer>
#include <QFocusEvent>
#include <QPaintEvent>
#include <QRegion>
#include <QWheelEvent>
#include <QFontMetrics>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScrollBar>
#include <QSet>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QWidget>
#include <QtTest/QTest>

#include "platform/StopSignal.h"
#include "platform/qt/FontConversion.h"
#include "platform/qt/SystemColors.h"
#include "support/TempFolder.h"
#include "pane/COutputEdit.h"
#include "pane/PanePrimarySelection.h"

namespace {

// Runs the event loop until `done` holds or ten seconds have passed; the
// caller then checks what it waited for.
void ProcessEventsUntil(const std::function<bool()> &done)
{
    // The deadline is in milliseconds, so a wait that does not succeed ends after 60 seconds. The
    // function then returns normally and reports no failure of its own, which is why a caller has
    // to check its condition again afterwards.
    const QDeadlineTimer deadline(60000); // a bound for failure only
    // `done` is asked before the first turn of the event loop, so a condition that already holds
    // processes no events. The 10 bounds one turn in milliseconds, so that the condition and the
    // deadline are looked at again soon even while events keep coming.
    while (!done() && !deadline.hasExpired()) {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
}

// A negative lfHeight asks for the character height rather than the cell height, so 13 is stored
// as -13. The face is a fixed-width one because the tests reckon in cells, columns and row
// lengths.
LOGFONT MonospaceFont(int pixels)
{
    LOGFONT font;
    font.lfHeight = -pixels;
    std::strcpy(font.lfFaceName, "DejaVu Sans Mono");
    return font;
}

// Puts the pane and a second focusable field into one active window, so that a test can move the
// focus between them. Tests feed text in through AppendText, directly on this thread or through
// WriteFromThread, and read it back as text, as positions or as pixels.
class OutputEditTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A spill file, when one is made, goes to a folder of the test's own.
        setenv("XDG_CACHE_HOME", m_cache.Path().c_str(), 1);
        // The window becomes the parent of the layout and of both widgets and deletes them with
        // itself, so a test must not delete m_pane or m_other.
        auto *layout = new QVBoxLayout(&m_window);
        m_pane = new COutputEdit(&m_window);
        m_other = new QLineEdit(&m_window);
        layout->addWidget(m_pane);
        layout->addWidget(m_other);
        const LOGFONT font = MonospaceFont(13);
        m_pane->SetLogFont(&font);
        m_window.resize(320, 240);
        m_window.show();
        // Qt gives the keyboard focus to a widget only in the active window, so the focus checks
        // depend on this wait. A fatal failure here makes gtest leave out the test body.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&m_window)) << "the test window did not become active";
        // The view shows the pane when it first lays it out.
        m_pane->show();
        // The pane starts without the focus. A test that needs the focused state calls setFocus on
        // the pane itself.
        m_other->setFocus();
    }

    void TearDown() override { unsetenv("XDG_CACHE_HOME"); }

    // Writes `text` from another thread in chunks of `chunkSize` bytes, as
    // the reader thread does, and waits until the writer is done.
    void WriteFromThread(const std::string &text, std::size_t chunkSize)
    {
        // Not raised anywhere in this helper, so the writer simply waits when the buffer is full
        // and a false from AppendText counts as a failure.
        StopSignal stop;
        std::thread reader([&] {
            // One byte more than the chunk, because AppendText takes a zero-terminated string. It
            // also means that `text` must not contain a zero byte: the rest of that chunk would
            // not be seen.
            std::vector<char> chunk(chunkSize + 1);
            for (std::size_t at = 0; at < text.size(); at += chunkSize) {
                const std::size_t n = std::min(chunkSize, text.size() - at);
                std::memcpy(chunk.data(), text.data() + at, n);
                chunk[n] = '\0';
                // The writer blocks here when the buffer is full, until the event loop below lets
                // the pane take some of it.
                if (!m_pane->AppendText(chunk.data(), &stop)) {
                    // ADD_FAILURE records the failure without leaving the function; the return
                    // then ends just this thread's lambda.
                    ADD_FAILURE() << "AppendText gave up at byte " << at;
                    return;
                }
            }
        });
        // The pane drains while the writer waits for room.
        std::atomic<bool> finished{false};
        // Joining the reader on the test's own thread would deadlock with a text larger than the
        // buffer: the reader would wait for room that only this thread can make by processing
        // events. A second thread does the blocking join and reports through the atomic flag.
        std::thread watcher([&] {
            reader.join();
            finished = true;
        });
        // When this returns, the last chunks may have been handed over but not yet shown. Callers
        // therefore wait once more, for the text itself, before they compare it.
        ProcessEventsUntil([&] { return finished.load(); });
        // The lambdas hold references to locals of this function, so both threads have to end
        // before it returns.
        watcher.join();
    }

    // What the pane shows at `point` of its viewport, painted now.
    QColor PixelAt(QPoint point) const { return m_pane->viewport()->grab().toImage().pixelColor(point); }
    // A point of the pane where no text is: its bottom right corner.
    QPoint Blank() const { return QPoint(m_pane->viewport()->width() - 2, m_pane->viewport()->height() - 2); }

    QRect CharacterRect(std::uint64_t line, std::uint32_t column) const
    {
        // A character spans from its own position to one pixel before the next column's: with
        // columns at x 8 and 16 it covers 8 to 15. If the next column has wrapped to the start of
        // another row, its x is smaller, and the max keeps the rectangle one pixel wide instead of
        // turning it inside out.
        const QRect start = m_pane->PositionRect({line, column});
        const QRect end = m_pane->PositionRect({line, column + 1});
        return QRect(start.topLeft(), QPoint(std::max(end.x() - 1, start.x()), start.bottom()));
    }

    void SendKey(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // The key goes straight to the pane, whether or not it has the keyboard focus.
        QTest::keyClick(m_pane, key, modifiers);
    }

    // Declared before m_window and so destroyed after it: the pane, and with it what it keeps open
    // in this folder, goes first.
    TempFolder m_cache{"wixen-pane-cache"};
    QWidget m_window;
    COutputEdit *m_pane = nullptr;
    QLineEdit *m_other = nullptr;
};

TEST_F(OutputEditTest, ShowsTheFocusedPairOnlyWhileFocused)
{
    // The first pair is shown without the focus and the second with it; within a pair the text
    // colour comes before the background. The two backgrounds differ, so one blank pixel tells
    // which pair is in use.
    const PaneColors colors{{RGB(10, 20, 30), RGB(200, 210, 220)}, {RGB(255, 255, 0), RGB(0, 0, 128)}};
    m_pane->SetColors(colors);
    m_pane->AppendText("some text\n", nullptr);
    const QColor normal(200, 210, 220);
    const QColor focused(0, 0, 128);
    EXPECT_EQ(PixelAt(Blank()), normal) << "before the pane had the focus";

    m_pane->setFocus();
    ASSERT_TRUE(m_pane->hasFocus());
    EXPECT_EQ(PixelAt(Blank()), focused) << "after the pane gained the focus";

    m_other->setFocus();
    EXPECT_EQ(PixelAt(Blank()), normal) << "after the pane lost the focus";

    // A colour of the pair not shown changes nothing visible...
    PaneColors changed = colors;
    // Only the hidden pair changes, from (0, 0, 128) to (0, 128, 0), so the pixel must stay normal
    // now and take the new value at the next focus change, not the one set first.
    changed.focused.background = RGB(0, 128, 0);
    m_pane->SetColors(changed);
    EXPECT_EQ(PixelAt(Blank()), normal) << "after setting the focused background while not focused";
    // ...until the focus changes.
    QTest::keyClick(m_other, Qt::Key_Backtab, Qt::ShiftModifier);
    ASSERT_TRUE(m_pane->hasFocus()) << "Shift+Tab from the field must reach the pane";
    EXPECT_EQ(PixelAt(Blank()), QColor(0, 128, 0)) << "after Shift+Tab into the pane";

    // A context menu over the pane leaves the focused pair.
    QFocusEvent popupOut(QEvent::FocusOut, Qt::PopupFocusReason);
    // The event is sent by hand, without opening a menu. Its reason, PopupFocusReason, is what has
    // to tell the pane that this loss of focus is not a real one.
    QApplication::sendEvent(m_pane, &popupOut);
    EXPECT_EQ(PixelAt(Blank()), QColor(0, 128, 0)) << "while a popup menu is open over the pane";

    // The pane must give up Tab for focus movement instead of keeping it as input, or the keyboard
    // could not leave it.
    QTest::keyClick(m_pane, Qt::Key_Tab);
    EXPECT_FALSE(m_pane->hasFocus()) << "Tab leaves the pane";
    EXPECT_EQ(PixelAt(Blank()), normal) << "after the pane lost the focus again";
}

TEST_F(OutputEditTest, AutomaticColourShowsThePaletteDefaultAndIsKept)
{
    // Covers both ways to ask for the default: a value that merely has 0xFF as its high byte, here
    // the normal background, and CLR_AUTOMATIC, here the whole focused pair. The low bytes 123456
    // must not show as a colour.
    const PaneColors colors{{RGB(1, 2, 3), 0xFF123456}, {CLR_AUTOMATIC, CLR_AUTOMATIC}};
    m_pane->SetColors(colors);
    m_pane->setFocus();
    const QPalette defaults = QApplication::palette();
    EXPECT_EQ(PixelAt(Blank()), defaults.color(QPalette::Base));
    m_other->setFocus();
    EXPECT_EQ(PixelAt(Blank()), defaults.color(QPalette::Base)) << "any value with high byte 0xFF is automatic";
    // The palette colour is worked out for drawing; the stored values must not be replaced by it,
    // or a later reader of Colors() would lose the automatic setting.
    EXPECT_EQ(m_pane->Colors(), colors) << "stored values are given back unchanged";
}

// A run of terminal text with its own background: the colour it fills.
struct BackgroundCase {
    const char *name;
    const char *sequence;
    QColor shown; // invalid: the pane's text colour (inverse of the default pair)
};

// Joins the window fixture with a parameter, so that each colour case runs in a pane of its own
// with no text or escape state left from another case.
class TerminalBackgroundTest : public OutputEditTest, public ::testing::WithParamInterface<BackgroundCase>
{};

TEST_P(TerminalBackgroundTest, RunIsFilledInItsColour)
{
    const BackgroundCase &c = GetParam();
    // Both pairs are alike, so the result does not depend on where the focus is.
    m_pane->SetColors({{RGB(250, 250, 250), RGB(0, 0, 0)}, {RGB(250, 250, 250), RGB(0, 0, 0)}});
    // The run is five blanks, columns 2 to 6, because blanks leave the background uncovered by
    // glyphs. The reset before "cd" ends the run.
    m_pane->AppendText((std::string("ab") + c.sequence + "     \033[0mcd\n").c_str(), nullptr);
    ASSERT_EQ(m_pane->LineText(0), "ab     cd") << "the sequence is not shown";
    // An invalid colour stands for plain inverse, where the default pair's text colour (250, 250,
    // 250) becomes the fill.
    const QColor expected = c.shown.isValid() ? c.shown : QColor(250, 250, 250);
    // Column 4 is the middle of the five blanks, so its centre is well away from both ends of the
    // run.
    EXPECT_EQ(PixelAt(CharacterRect(0, 4).center()), expected) << c.name;
    // The top left corner of the "a" cell is free of ink, so it shows the background and proves
    // that the run does not reach back over earlier text.
    EXPECT_EQ(PixelAt(CharacterRect(0, 0).topLeft()), QColor(0, 0, 0)) << c.name << ": text before the run";
}

// The indexed cases follow the 256-colour scheme. 21 is 16 + 36*0 + 6*0 + 5, the cube's full blue.
// 244 is the grey step 12 after 232, and 8 + 10*12 gives 128. "Inverse of red text" expects the
// same (205, 0, 0) as the red background, since inverse swaps the text colour into the fill.
INSTANTIATE_TEST_SUITE_P(Colours, TerminalBackgroundTest,
                         ::testing::Values(BackgroundCase{"red", "\033[41m", QColor(205, 0, 0)},
                                           BackgroundCase{"bright red", "\033[101m", QColor(255, 0, 0)},
                                           BackgroundCase{"indexed cube", "\033[48;5;21m", QColor(0, 0, 255)},
                                           BackgroundCase{"indexed grey", "\033[48;5;244m", QColor(128, 128, 128)},
                                           BackgroundCase{"24-bit", "\033[48;2;10;20;30m", QColor(10, 20, 30)},
                                           BackgroundCase{"inverse", "\033[7m", QColor()},
                                           BackgroundCase{"inverse of red text", "\033[31;7m", QColor(205, 0, 0)}),
                         [](const auto &info) {
                             std::string name = info.param.name;
                             // gtest accepts only letters, digits and underscores in a parameter's
                             // name, so "24-bit" becomes "24_bit". The names must also stay
                             // distinct after this replacement.
                             std::replace_if(name.begin(), name.end(), [](char c) { return !std::isalnum(c); }, '_');
                             return name;
                         });

TEST_F(OutputEditTest, ColouredTextIsDrawnInItsColour)
{
    m_pane->SetColors({{RGB(0, 0, 0), RGB(255, 255, 255)}, {RGB(0, 0, 0), RGB(255, 255, 255)}});
    // At 30 pixels the strokes are thick enough to have fully covered pixels. In small text,
    // smoothing could blend every pixel with the background, and the exact comparison below would
    // find none.
    const LOGFONT big = MonospaceFont(30);
    m_pane->SetLogFont(&big);
    // Bold is set together with colour 32, and the expected value is still the standard green (0,
    // 205, 0): bold must not switch the text to the bright variant.
    m_pane->AppendText("\033[1;32mgreen\033[0m\n", nullptr);
    const QImage image = m_pane->viewport()->grab().toImage();
    // "green" fills columns 0 to 4; the search stays inside those five cells.
    const QRect word = CharacterRect(0, 0).united(CharacterRect(0, 4));
    bool green = false;
    for (int y = word.top(); y <= word.bottom() && !green; ++y) {
        for (int x = word.left(); x <= word.right() && !green; ++x) {
            green = image.pixelColor(x, y) == QColor(0, 205, 0);
        }
    }
    EXPECT_TRUE(green) << "no pixel of the word is in the standard green";
}

TEST_F(OutputEditTest, TextFromAnotherThreadArrivesCompleteAndInOrder)
{
    // Many small chunks that split the multi-byte characters between them.
    std::string sent;
    std::string expected;
    for (int i = 0; i < 20000; ++i) {
        // The line holds characters of 2, 3 and 4 bytes in UTF-8, and its number makes a lost or
        // swapped line visible.
        const std::string line = "line " + std::to_string(i) + " caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80";
        // Odd lines end in "\r\n" and even ones in "\n"; the pane is expected to give back "\n"
        // for both, so `expected` differs from `sent`.
        sent += line + (i % 2 ? "\r\n" : "\n");
        expected += line + "\n";
    }
    // Chunks of 7 bytes are shorter than a line and drift against the line starts, so over 20,000
    // lines the cuts fall inside characters and between "\r" and "\n" too. Chunks of 255 carry
    // several lines at once.
    for (const std::size_t chunkSize : {std::size_t(7), std::size_t(255)}) {
        m_pane->SetWindowText("");
        WriteFromThread(sent, chunkSize);
        // Waiting for the size rather than for equality ends the wait on wrong text of the right
        // length as well, and the comparisons below then report it at once.
        ProcessEventsUntil([&] { return m_pane->GetWindowText().size() >= expected.size(); });
        const CString shown = m_pane->GetWindowText();
        EXPECT_EQ(shown.size(), expected.size()) << "chunks of " << chunkSize;
        // EXPECT_TRUE on the comparison keeps a failure from printing both texts in full, which
        // EXPECT_EQ would do.
        EXPECT_TRUE(shown == expected) << "text lost, altered or reordered with chunks of " << chunkSize;
        // 20,000 ended lines and the empty open line after the last line end.
        EXPECT_EQ(m_pane->LineCount(), 20001u);
        EXPECT_EQ(m_pane->LineText(12345), QString::fromUtf8("line 12345 caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80"));
    }
}

TEST_F(OutputEditTest, CarriageReturnLineFeedIsOneLineEnd)
{
    for (const bool fromThread : {true, false}) {
        m_pane->SetWindowText("");
        if (fromThread) {
            // The "\r" ends one call and the "\n" starts the next, so the pane has to remember the
            // "\r" between calls. Without that, "two" and "three" would be parted wrongly. Both
            // the threaded and the direct path are tried.
            WriteFromThread("one\r\ntwo\r", 255);
            WriteFromThread("\nthree", 255);
        } else {
            m_pane->AppendText("one\r\ntwo\r", nullptr);
            m_pane->AppendText("\nthree", nullptr);
        }
        ProcessEventsUntil([&] { return m_pane->GetWindowText() == "one\ntwo\nthree"; });
        EXPECT_EQ(m_pane->GetWindowText(), "one\ntwo\nthree") << (fromThread ? "from a thread" : "from the UI thread");
    }
}

TEST_F(OutputEditTest, TextFromTheUiThreadFollowsWhatIsStillBuffered)
{
    {
        // Written by a reader, not yet drained: no events are processed here.
        std::thread reader([&] { m_pane->AppendText("first\n", nullptr); });
        // The join makes sure the text has been handed over; as no events have run, the pane has
        // not drawn it yet.
        reader.join();
    }
    // An append on the UI thread has to take in the buffered "first" before its own text. Writing
    // directly would show "second" above it.
    EXPECT_TRUE(m_pane->AppendText("second\n", nullptr));
    EXPECT_EQ(m_pane->GetWindowText(), "first\nsecond\n") << "the UI thread's text must come after the reader's";
    // A drain the reader asked for may still be pending and runs now. It must find nothing left to
    // show.
    QApplication::processEvents();
    EXPECT_EQ(m_pane->GetWindowText(), "first\nsecond\n") << "nothing may be shown twice";

    // A notice of the program's own comes after what is buffered, on a line
    // of its own.
    {
        std::thread reader([&] { m_pane->AppendText("prompt$ ", nullptr); });
        reader.join();
    }
    m_pane->AppendNotice("notice");
    // "prompt$ " was left open without a line end, so the notice gets one before it as well as one
    // after it.
    EXPECT_EQ(m_pane->GetWindowText(), "first\nsecond\nprompt$ \nnotice\n");
}

TEST_F(OutputEditTest, ClearingEmptiesThePaneAndKeepsOnlyWhatArrivesAfterIt)
{
    // Old output, shown; then more of it handed over but not drawn yet (no
    // events are processed), ending inside a character and after a "\r".
    WriteFromThread("old session\n", 255);
    ProcessEventsUntil([&] { return !m_pane->GetWindowText().empty(); });
    ASSERT_EQ(m_pane->GetWindowText(), "old session\n");
    {
        // Ends in "\r", so a carriage return is still pending when the clear comes.
        std::thread reader([&] { m_pane->AppendText("handed over before the clear\r", nullptr); });
        reader.join();
    }
    {
        // Leaves two things unfinished: the lead byte of a two-byte character and the colour
        // sequence "\033[31", which lacks its final "m".
        std::thread reader([&] { m_pane->AppendText("caf\xc3\033[31", nullptr); });
        reader.join();
    }

    m_pane->SetWindowText("");
    EXPECT_EQ(m_pane->GetWindowText(), "");
    EXPECT_EQ(m_pane->LineCount(), 1u) << "only the empty open line";

    // What the stopping reader still delivers shows at the top, on its own.
    WriteFromThread("mdelivered while stopping\n", 255);
    ProcessEventsUntil([&] { return m_pane->GetWindowText().find("stopping") != std::string::npos; });
    // One more turn, so that anything from before the clear that arrives late would show up in the
    // comparison.
    QApplication::processEvents();
    EXPECT_EQ(m_pane->GetWindowText(), "mdelivered while stopping\n")
        << "output handed over before the clear belongs to the cleared text, escape state included";

    // Text set by code gets the same line end treatment as output: "\r\n" is stored as "\n".
    m_pane->SetWindowText("set\r\nby code");
    EXPECT_EQ(m_pane->GetWindowText(), "set\nby code");
}

TEST_F(OutputEditTest, WriterFindingTheBufferFullGivesUpOnItsStopSignal)
{
    StopSignal stop;
    std::string accepted;
    std::thread reader([&] {
        // The UI thread does not drain meanwhile, so the buffer fills.
        const std::string chunk(253, 'x');
        for (int i = 0;; ++i) {
            // Each chunk is 255 bytes: a digit, 253 times "x" and a line end. The digit cycles
            // from 0 to 9, so neighbouring chunks differ and a swap of two of them changes the
            // text.
            std::string numbered = std::to_string(i % 10) + chunk + "\n";
            if (!m_pane->AppendText(numbered.c_str(), &stop)) {
                return;
            }
            // Only chunks AppendText took are counted. The one it refused must not show up in the
            // pane, or the comparison below fails.
            accepted += numbered;
        }
    });
    // Raised right after the thread starts, perhaps before the buffer is full. The checks below
    // hold for whatever amount was accepted, so the timing does not matter.
    stop.Raise();
    // This thread must not process events before the join, since a drain would make new room. The
    // join also makes `accepted` readable here without a lock.
    reader.join();

    ASSERT_LE(accepted.size(), BoundedByteQueue::kDefaultCapacity) << "a full buffer must hold the writer back";
    ProcessEventsUntil([&] { return m_pane->GetWindowText().size() >= accepted.size(); });
    EXPECT_EQ(m_pane->GetWindowText().size(), accepted.size());
    EXPECT_TRUE(m_pane->GetWindowText() == accepted) << "every accepted chunk must show, in order";

    // The pane goes on taking output from the next reader.
    WriteFromThread("next session\n", 255);
    ProcessEventsUntil([&] { return m_pane->GetWindowText().size() > accepted.size(); });
    EXPECT_TRUE(m_pane->GetWindowText() == accepted + "next session\n") << "the next reader's text must follow";
}

TEST_F(OutputEditTest, ABacklogOfOutputIsKeptToWhatThePaneTakesInAMoment)
{
    // Short lines cost the pane the most per byte. Once it has taken some,
    // the reader may queue only a few milliseconds' worth ahead of it, so a
    // key's echo behind a flood is not held up by a whole buffer of them.
    std::string lines;
    // Filled with two-byte lines up to the capacity of the buffer, so that the pane has handled a
    // good amount of the costly kind before the limit is tested.
    while (lines.size() < BoundedByteQueue::kDefaultCapacity) {
        lines += "y\n";
    }
    WriteFromThread(lines, 4096);
    // The pane has to finish this text first; what it took here is what the reader's allowance
    // below rests on.
    ProcessEventsUntil([&] { return m_pane->GetWindowText().size() >= lines.size(); });
    ASSERT_EQ(m_pane->GetWindowText().size(), lines.size());

    // The user-interface thread drains nothing meanwhile.
    StopSignal stop;
    std::size_t accepted = 0;
    std::thread reader([&] {
        // 4096 bytes are 2048 lines of "y". The cut falls on a line end, so the accepted chunks
        // add up to whole lines.
        const std::string chunk = lines.substr(0, 4096);
        while (m_pane->AppendText(chunk.c_str(), &stop)) {
            accepted += chunk.size();
        }
    });
    // Sleeping instead of processing events keeps the pane from draining, and gives the writer
    // time to run into its limit.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    stop.Raise();
    reader.join();
    // Guards against the opposite fault: a limit so tight that the reader could queue nothing
    // would stop output altogether.
    EXPECT_GT(accepted, 0u);
    EXPECT_LT(accepted, BoundedByteQueue::kDefaultCapacity / 2) << "the whole buffer filled ahead of the pane";
    ProcessEventsUntil([&] { return m_pane->GetWindowText().size() >= lines.size() + accepted; });
    EXPECT_EQ(m_pane->GetWindowText().size(), lines.size() + accepted) << "all that was accepted shows";
}

TEST_F(OutputEditTest, UserCannotChangeTheTextAndSomeKeysAreLeftToTheView)
{
    m_pane->AppendText("keep this\nas it is\n", nullptr);
    QApplication::clipboard()->setText("pasted");
    m_pane->setFocus();

    struct KeyCase {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool leftToTheView;
    };
    // Ctrl+C is the one key here that the pane keeps for itself, and it stands last so that the
    // clipboard still holds its copy when it is checked after the loop. Had a paste key worked,
    // "pasted" would appear in the text.
    const KeyCase keys[] = {
        {Qt::Key_A, Qt::NoModifier, true},           {Qt::Key_Return, Qt::NoModifier, true},
        {Qt::Key_Backspace, Qt::NoModifier, true},   {Qt::Key_Delete, Qt::NoModifier, true},
        {Qt::Key_V, Qt::ControlModifier, true},      {Qt::Key_Insert, Qt::ShiftModifier, true},
        {Qt::Key_X, Qt::ControlModifier, true},      {Qt::Key_Delete, Qt::ShiftModifier, true},
        {Qt::Key_Z, Qt::ControlModifier, true},      {Qt::Key_D, Qt::ControlModifier, true},
        {Qt::Key_Backslash, Qt::ControlModifier, true}, {Qt::Key_C, Qt::ControlModifier, false},
    };
    for (const KeyCase &c : keys) {
        m_pane->setFocus();
        QTest::keyClick(m_pane, Qt::Key_A, Qt::ControlModifier); // select all, so a delete would show
        // The event is built by hand because its accepted flag is the result. sendEvent offers a
        // key press that a widget ignores to its parent, and the plain window ignores it as well,
        // so the flag stays false for the keys left to the view.
        QKeyEvent press(QEvent::KeyPress, c.key, c.modifiers);
        QApplication::sendEvent(m_pane, &press);
        EXPECT_EQ(press.isAccepted(), !c.leftToTheView)
            << "case key 0x" << std::hex << int(c.key) << " modifiers 0x" << int(c.modifiers);
        EXPECT_EQ(m_pane->GetWindowText(), "keep this\nas it is\n")
            << "case key 0x" << std::hex << int(c.key) << " modifiers 0x" << int(c.modifiers);
    }
    EXPECT_EQ(QApplication::clipboard()->text(), "keep this\nas it is\n") << "Ctrl+C with a selection copies";

    // Ctrl+C without a selection copies nothing and goes to the view.
    m_pane->Select({0, 2}, {0, 2});
    QApplication::clipboard()->setText("before");
    QKeyEvent copy(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier);
    QApplication::sendEvent(m_pane, &copy);
    EXPECT_FALSE(copy.isAccepted());
    EXPECT_EQ(QApplication::clipboard()->text(), "before");
}

TEST_F(OutputEditTest, CopyGivesTheTextAsWrittenAcrossWrapsAndLines)
{
    std::string sent;
    for (int i = 0; i < 40; ++i) {
        sent += "line " + std::to_string(i) + "\n";
    }
    const std::string longLine = std::string(3000, 'L') + "M" + std::string(5000, 'N');
    sent += longLine + "\n" + "last";
    WriteFromThread(sent, 255);
    ProcessEventsUntil([&] { return m_pane->GetWindowText().size() >= sent.size(); });
    ASSERT_TRUE(m_pane->GetWindowText() == sent);

    m_pane->setFocus();
    QTest::keyClick(m_pane, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(m_pane, Qt::Key_C, Qt::ControlModifier);
    EXPECT_TRUE(QApplication::clipboard()->text().toStdString() == sent)
        << "the copied text must be the text as written, " << QApplication::clipboard()->text().size()
        << " characters instead of " << sent.size();

    struct Case {
        const char *name;
        PanePosition from;
        PanePosition to;
        std::string expected;
    };
    const Case cases[] = {
        {"inside one wrapped line", {40, 100}, {40, 3500}, longLine.substr(100, 3400)},
        {"over the parts a long line is laid out in", {40, 4000}, {40, 6000}, longLine.substr(4000, 2000)},
        {"from line 3 into the long line", {3, 2}, {40, 10}, sent.substr(sent.find("line 3") + 2,
                                                                            sent.find(longLine) + 10 - sent.find("line 3") - 2)},
        {"backwards, to the open line", {41, 2}, {39, 1}, "ine 39\n" + longLine + "\nla"},
    };
    for (const Case &c : cases) {
        m_pane->Select(c.from, c.to);
        QTest::keyClick(m_pane, Qt::Key_C, Qt::ControlModifier);
        const std::string copied = QApplication::clipboard()->text().toStdString();
        EXPECT_TRUE(copied == c.expected) << c.name << ": copied \"" << copied.substr(0, 40) << "...\" ("
                                          << copied.size() << " characters, " << c.expected.size() << " expected)";
    }
}

TEST_F(OutputEditTest, SelectionAndCopyReachTextMovedToTheSpillFile)
{
    // The limits are made small before any text arrives, so that a modest amount of output is
    // enough to move blocks out of memory.
    OutputStore::Limits limits;
    limits.blockBytes = 4096;
    limits.residentBudget = 16 * 1024;
    m_pane->SetStoreLimits(limits);
    std::string sent;
    for (int i = 0; i < 4000; ++i) {
        // The number of "#" varies from 0 to 49, so lines do not fall at the same places in
        // successive blocks. The whole text is 172,890 bytes, over ten times the budget of 16,384.
        sent += "spilled line " + std::to_string(i) + " " + std::string(std::size_t(i % 50), '#') + "\n";
    }
    WriteFromThread(sent, 255);
    ProcessEventsUntil([&] { return m_pane->GetWindowText().size() >= sent.size(); });
    ASSERT_TRUE(m_pane->GetWindowText() == sent);
    // A quarter of the text is about 43,000 bytes, well above the budget but far below the total.
    // Without this check the test could pass with the text still in memory.
    ASSERT_LT(m_pane->ResidentBytes(), sent.size() / 4) << "most of the text must have left memory";

    // A copy that reads blocks back from the file may take more than one
    // turn of the event loop.
    const auto clipboardHolds = [](const std::string &text) {
        ProcessEventsUntil([&] { return QApplication::clipboard()->text().toStdString() == text; });
        return QApplication::clipboard()->text().toStdString() == text;
    };
    m_pane->setFocus();
    QTest::keyClick(m_pane, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(m_pane, Qt::Key_C, Qt::ControlModifier);
    EXPECT_TRUE(clipboardHolds(sent)) << "select all and copy";

    m_pane->Select({10, 3}, {3990, 8});
    QTest::keyClick(m_pane, Qt::Key_C, Qt::ControlModifier);
    const std::size_t from = sent.find("spilled line 10 ") + 3;
    const std::size_t to = sent.find("spilled line 3990 ") + 8;
    EXPECT_TRUE(clipboardHolds(sent.substr(from, to - from))) << "a selection over many blocks";
    EXPECT_EQ(m_pane->LineText(17), QString::fromStdString("spilled line 17 " + std::string(17, '#')));
}

TEST_F(OutputEditTest, DoubleClickSelectsAWordAndTripleClickTheLine)
{
    m_pane->AppendText("alpha\nbeta gamma_2 delta\nepsilon\n", nullptr);
    const QPoint point = CharacterRect(1, 7).center(); // inside "gamma_2"

    QTest::mouseDClick(m_pane->viewport(), Qt::LeftButton, Qt::NoModifier, point);
    EXPECT_EQ(m_pane->SelectedText(), "gamma_2");
    // A single click at the same point right after the double click makes the triple click; moving
    // the point or waiting here would make it an ordinary click.
    QTest::mouseClick(m_pane->viewport(), Qt::LeftButton, Qt::NoModifier, point);
    EXPECT_EQ(m_pane->SelectedText(), "beta gamma_2 delta");

    // A plain drag selects what it passes, from line to line.
    QTest::mousePress(m_pane->viewport(), Qt::LeftButton, Qt::NoModifier, CharacterRect(0, 2).center() - QPoint(3, 0));
    QTest::mouseMove(m_pane->viewport(), CharacterRect(1, 4).center() - QPoint(3, 0));
    QTest::mouseRelease(m_pane->viewport(), Qt::LeftButton, Qt::NoModifier, CharacterRect(1, 4).center() - QPoint(3, 0));
    EXPECT_EQ(m_pane->SelectedText(), "pha\nbeta");
    // A primary selection exists on some platforms only, such as X11, so the check is left out
    // elsewhere.
    if (QApplication::clipboard()->supportsSelection()) {
        EXPECT_EQ(QApplication::clipboard()->text(QClipboard::Selection), "pha\nbeta");
    }
}

TEST_F(OutputEditTest, PrimarySelectionIsMadeWhenAskedForAndGoesWithTheText)
{
    m_pane->AppendText("one two\nthree\n", nullptr);
    // A second pane without a parent, so that the test can destroy it while a selection still
    // refers to it.
    auto pane = std::make_unique<COutputEdit>();
    pane->AppendText("gone soon\n", nullptr);
    // The object is given places and the generation of the text, and the text is asked for later.
    // {0, 4} to {1, 3} covers "two", the line end and "thr".
    const PanePrimarySelection selection(*m_pane, {0, 4}, {1, 3}, m_pane->TextGeneration());
    const PanePrimarySelection cleared(*m_pane, {0, 0}, {0, 3}, m_pane->TextGeneration());
    const PanePrimarySelection orphan(*pane, {0, 0}, {0, 4}, pane->TextGeneration());
    EXPECT_EQ(selection.text(), "two\nthr");
    EXPECT_EQ(orphan.text(), "gone");
    pane.reset();
    EXPECT_EQ(orphan.text(), "") << "the pane is gone";
    m_pane->SetWindowText("");
    m_pane->AppendText("new text\n", nullptr);
    EXPECT_EQ(cleared.text(), "") << "the text it named was cleared";
}

TEST_F(OutputEditTest, WrapsLongLinesAtThePanesWidthWithoutHorizontalScrolling)
{
    m_pane->AppendText((std::string(400, 'w') + "\nshort\n").c_str(), nullptr);
    // The vertical distance in pixels between the first and the last character: 0 if the line is
    // on one row, and larger the more rows it takes.
    const int rowsWide = m_pane->PositionRect({0, 399}).y() - m_pane->PositionRect({0, 0}).y();
    EXPECT_GT(rowsWide, 0) << "a line wider than the pane must wrap";
    EXPECT_LT(m_pane->PositionRect({0, 399}).right(), m_pane->viewport()->width());
    EXPECT_GT(m_pane->PositionRect({1, 0}).y(), m_pane->PositionRect({0, 399}).y()) << "the next line follows the wrap";
    EXPECT_FALSE(m_pane->horizontalScrollBar()->isVisible());
    EXPECT_TRUE(m_pane->verticalScrollBar()->isVisible());

    m_window.resize(200, 240);
    // The layout passes the window's new size on to the pane, so the wait is for the pane's own
    // width.
    ProcessEventsUntil([&] { return m_pane->width() < 200; });
    const int rowsNarrow = m_pane->PositionRect({0, 399}).y() - m_pane->PositionRect({0, 0}).y();
    EXPECT_GT(rowsNarrow, rowsWide) << "a narrower pane wraps into more rows";
    EXPECT_LT(m_pane->PositionRect({0, 399}).right(), m_pane->viewport()->width());

    // A line long enough to be laid out in parts: every place in it is shown
    // once, and a click there finds it again.
    m_pane->AppendText((std::string(10000, 'p') + "\n").c_str(), nullptr);
    // The columns lie around 4096 and 8192, where a fault at a join between parts would show, and
    // 9999 is the last character.
    for (const std::uint32_t column : {4000u, 4095u, 4096u, 4097u, 8191u, 8192u, 9999u}) {
        // The empty selection brings the column on screen, which PositionRect needs to give a
        // rectangle.
        m_pane->Select({2, column}, {2, column});
        const QRect at = m_pane->PositionRect({2, column});
        ASSERT_FALSE(at.isNull()) << "column " << column << " is not on screen";
        // The column before may be on the row above and scrolled out, in which case its rectangle
        // is null and there is nothing to compare. Otherwise it has to be higher up, or further
        // left on the same row.
        const QRect before = m_pane->PositionRect({2, column - 1});
        EXPECT_TRUE(before.isNull() || before.y() < at.y() || (before.y() == at.y() && before.x() < at.x()))
            << "column " << column << " is drawn before the one ahead of it";
        EXPECT_EQ(m_pane->PositionAtPoint(at.center() + QPoint(1, 0)), (PanePosition{2, column}))
            << "a click at column " << column;
    }
}

TEST_F(OutputEditTest, RowsOfALongLineEndAtTheRightEdgeEvenAcrossItsSegments)
{
    // printf '%04d ' for 0-1999: 10,000 characters that wrap at blanks.
    std::string numbers;
    // Each number takes five characters with its blank, so 2000 of them make 10,000, and a row can
    // end after every fifth character.
    for (int i = 0; i < 2000; ++i) {
        numbers += QString::asprintf("%04d ", i).toStdString();
    }
    m_pane->AppendText((numbers + "\n").c_str(), nullptr);
    // The row lengths in bytes, each byte's row told by where it is drawn
    // (a byte off screen is first brought on).
    std::vector<std::uint32_t> rows{1};
    for (std::uint32_t column = 1; column < numbers.size(); ++column) {
        QRect at = m_pane->PositionRect({0, column});
        QRect before = m_pane->PositionRect({0, column - 1});
        if (at.isNull() || before.isNull()) {
            // Both places are measured again after the scroll, because a position taken before it
            // no longer compares with one taken after it.
            m_pane->Select({0, column}, {0, column});
            at = m_pane->PositionRect({0, column});
            before = m_pane->PositionRect({0, column - 1});
        }
        ASSERT_FALSE(at.isNull() || before.isNull()) << "column " << column;
        // A change of height means that the byte starts a new row: a count of 0 is added, and the
        // increment below then counts the byte itself.
        if (at.y() != before.y()) {
            rows.push_back(0);
        }
        ++rows.back();
    }
    ASSERT_GT(rows.size(), 2u);
    const int cell = QFontMetrics(m_pane->font()).horizontalAdvance(QLatin1Char('0'));
    const std::uint32_t columns = std::uint32_t(m_pane->viewport()->width() / cell);
    // The last row is left out, as it may be shorter. The others hold the same number of
    // five-character groups, and a join between parts that broke a row early would give an odd
    // length.
    for (std::size_t row = 0; row + 1 < rows.size(); ++row) {
        EXPECT_EQ(rows[row], rows[0]) << "row " << row << " of " << rows.size();
    }
    // With 38 columns a row holds 7 groups, 35 characters: an eighth would make 40, one more than
    // the 39 that fit with a hanging blank. 35 is at most 39, and 35 + 5 is above 38, so both
    // checks hold.
    EXPECT_LE(rows[0], columns + 1) << "a row holds what fits, its last blank hanging";
    EXPECT_GT(rows[0] + 5, columns) << "a row ends at the last blank before the edge";
    EXPECT_LE(rows.back(), rows[0]);
}

TEST_F(OutputEditTest, ALongLineShowsAtOnceAfterAResizeWhileItsRowsAreCountedBetweenEvents)
{
    std::string words;
    // Grows to at least 2 MiB without a line end, so the text is one open line and its end is the
    // place {0, words.size()}.
    for (int i = 0; words.size() < (std::size_t(2) << 20); ++i) {
        words += "word" + std::to_string(i % 997) + " ";
    }
    m_pane->AppendText(words.c_str(), nullptr);
    // The first count has to be over, so that the counting seen below can come only from the
    // resize.
    ProcessEventsUntil([this] { return !m_pane->IsCountingRows(); });
    const auto end = std::uint32_t(words.size());
    // Both widths are worked out before the loop starts, from the original width, so the second
    // pass widens the pane by 74 pixels compared with the first.
    for (const int width : {m_pane->width() - 37, m_pane->width() + 37}) {
        m_pane->resize(width, m_pane->height());
        ASSERT_TRUE(m_pane->IsCountingRows()) << "a narrower or wider pane counts the line's rows again";
        // Its end is on screen at once, at the bottom, and stays there once
        // the rows are counted (which events alone bring about).
        const QRect shown = m_pane->PositionRect({0, end});
        ASSERT_FALSE(shown.isNull()) << "the end at width " << width;
        // Less than one more row fits below the last one, so it is the bottom row even if the
        // height is not a whole number of rows.
        EXPECT_GT(shown.bottom() + shown.height(), m_pane->viewport()->height()) << "the last row is the bottom row";
        ProcessEventsUntil([this] { return !m_pane->IsCountingRows(); });
        ASSERT_FALSE(m_pane->IsCountingRows());
        EXPECT_EQ(m_pane->PositionRect({0, end}).y(), shown.y()) << "at width " << width;
    }
}

// Counts the paints of a widget.
class PaintCounter : public QObject
{
public:
    explicit PaintCounter(QWidget *widget) { widget->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject *object, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            ++paints;
        }
        return QObject::eventFilter(object, event);
    }
};

TEST_F(OutputEditTest, OutputAfterAQuietMomentIsPaintedAtOnceAndAStreamOncePerFrame)
{
    // Output every 2 ms for 40 ms after a quiet moment, without a turn of the
    // event loop: the first frame of it (an echo, the answer, the prompt) is
    // painted as it comes; what goes on past that is a stream and waits.
    // The pane decides by the clock, so an append is judged only where the
    // times read around it settle what the pane saw: a busy machine that
    // stops this thread for a frame makes a quiet moment of its own, and
    // the rest of that round proves nothing.
    using Clock = std::chrono::steady_clock;
    // The pane's frame lies between these two bounds. An append whose time falls between 15 and 17
    // ms, or cannot be placed on one side, is not judged.
    constexpr auto kSurelyWithinFrame = std::chrono::milliseconds(15);
    constexpr auto kSurelyPastFrame = std::chrono::milliseconds(17);
    PaintCounter counter(m_pane->viewport());
    int roundsJudgedEarly = 0;
    int roundsJudgedLate = 0;
    // Rounds repeat until three of them have given a judged early append and three a judged late
    // one; 200 rounds bound the test on a busy machine.
    for (int round = 0; round < 200 && (roundsJudgedEarly < 3 || roundsJudgedLate < 3); ++round) {
        QTest::qWait(40); // quiet: no output for longer than a frame
        const Clock::time_point burst = Clock::now();
        Clock::time_point firstDone = burst;
        Clock::time_point lastBefore = burst;
        bool judged = true;
        int earlyJudged = 0;
        int lateJudged = 0;
        bool lastAtOnce = false;
        for (int append = 0; Clock::now() - burst < std::chrono::milliseconds(40); ++append) {
            const Clock::time_point before = Clock::now();
            const int paintsBefore = counter.paints;
            m_pane->AppendText("line\n", nullptr);
            const Clock::time_point after = Clock::now();
            const bool atOnce = counter.paints > paintsBefore;
            lastAtOnce = atOnce;
            // The pane reads its clock somewhere between `before` and `after`. The end of the
            // first append is therefore the latest moment at which the burst can have begun for
            // the pane.
            if (append == 0) {
                firstDone = after;
            } else if (after - lastBefore >= kSurelyWithinFrame) {
                judged = false; // perhaps a quiet moment of the machine's making
            }
            lastBefore = before;
            // Early uses the longest time that can have passed since the burst began, and late,
            // below, uses the shortest. An append is judged only when even the unfavourable
            // reading puts it on that side of the frame.
            if (judged && after - burst < kSurelyWithinFrame) {
                ++earlyJudged;
                EXPECT_TRUE(atOnce) << "round " << round << ", append " << append
                                    << ": painted before the event loop turns";
            } else if (judged && before - firstDone >= kSurelyPastFrame) {
                ++lateJudged;
                EXPECT_FALSE(atOnce) << "round " << round << ", append " << append << ": a stream waits for the frame";
            }
            // A busy wait, because sleeping could take much longer than 2 ms, and processing
            // events would run the delayed paint that the test has to see waiting.
            while (Clock::now() - before < std::chrono::milliseconds(2)) {
            }
        }
        roundsJudgedEarly += earlyJudged > 0 ? 1 : 0;
        roundsJudgedLate += lateJudged > 0 ? 1 : 0;
        // If the last append was painted at once, nothing is waiting and there would be no further
        // paint to wait for.
        if (!lastAtOnce) {
            // What waited for the frame is painted in it.
            const int paintsBefore = counter.paints;
            ProcessEventsUntil([&] { return counter.paints > paintsBefore; });
            EXPECT_GT(counter.paints, paintsBefore) << "round " << round << ": the stream is painted in the next frame";
        }
    }
    if (roundsJudgedEarly < 3 || roundsJudgedLate < 3) {
        // Skipped rather than failed: with too few judged rounds the test has shown nothing about
        // the pane either way.
        GTEST_SKIP() << "the machine stopped this thread for a frame in nearly every burst";
    }
}

// The regions a widget was asked to paint.
class PaintRegions : public QObject
{
public:
    explicit PaintRegions(QWidget *widget) { widget->installEventFilter(this); }
    std::vector<QRegion> regions;

protected:
    bool eventFilter(QObject *object, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            regions.push_back(static_cast<QPaintEvent *>(event)->region());
        }
        return QObject::eventFilter(object, event);
    }
};

TEST_F(OutputEditTest, ScrollingMovesWhatIsDrawnAndPaintsOnlyTheRowsThatComeIn)
{
    std::string text;
    for (int line = 0; line < 200; ++line) {
        text += "line " + std::to_string(line) + "\n";
    }
    m_pane->AppendText(text.c_str(), nullptr);
    // Lets the paints of the append finish before the recorder is installed, so that they are not
    // taken for paints of the scroll.
    QTest::qWait(50);
    const int spacing = QFontMetrics(m_pane->font()).lineSpacing();
    const int height = m_pane->viewport()->height();
    const RowPosition atEnd = m_pane->TopRow();

    PaintRegions painted(m_pane->viewport());
    // One notch up: three rows come in at the top.
    QWheelEvent up(QPointF(10, 10), m_pane->viewport()->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, 120),
                   Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(m_pane->viewport(), &up);
    ProcessEventsUntil([&] { return !painted.regions.empty(); });
    ASSERT_EQ(painted.regions.size(), 1u);
    // These lines are short enough for one row each, so three rows up means a top line smaller by
    // 3.
    EXPECT_EQ(m_pane->TopRow().line + 3, atEnd.line);
    EXPECT_LE(painted.regions[0].boundingRect().height(), 3 * spacing + 1)
        << "only the rows that came in are painted, not the " << height << " pixels of the pane";
    // The place under a point near the top has to follow the scroll as well, so that what is drawn
    // and what a click finds stay in step.
    EXPECT_EQ(m_pane->PositionAtPoint(QPoint(1, 1)).line, atEnd.line - 3);

    // A page up keeps one row and paints the others.
    painted.regions.clear();
    SendKey(Qt::Key_PageUp);
    ProcessEventsUntil([&] { return !painted.regions.empty(); });
    ASSERT_FALSE(painted.regions.empty());
    EXPECT_LE(painted.regions.back().boundingRect().height(), height - spacing + 1);
    // The lower bound shows that the rows were really painted. It allows two row heights: one for
    // the row kept and one for a partial row where the height is not a multiple of the spacing.
    EXPECT_GE(painted.regions.back().boundingRect().height(), height - 2 * spacing);

    // To the top: nothing on screen stays, all of it is painted.
    painted.regions.clear();
    SendKey(Qt::Key_Home, Qt::ControlModifier);
    ProcessEventsUntil([&] { return !painted.regions.empty(); });
    ASSERT_FALSE(painted.regions.empty());
    EXPECT_GE(painted.regions.back().boundingRect().height(), height - spacing);
}

TEST_F(OutputEditTest, FollowsTheEndOnEveryAppendAndScrollsWithTheKeys)
{
    std::string text;
    for (int i = 0; i < 300; ++i) {
        text += "row " + std::to_string(i) + "\n";
    }
    m_pane->AppendText(text.c_str(), nullptr);
    m_pane->AppendText("last", nullptr);
    EXPECT_FALSE(m_pane->PositionRect({300, 0}).isNull()) << "the last line is on screen";
    EXPECT_TRUE(m_pane->PositionRect({0, 0}).isNull());
    // The scroll bar may get its new range later than the append, so its maximum is waited for
    // before its value is compared.
    ProcessEventsUntil([&] { return m_pane->verticalScrollBar()->maximum() > 0; });
    EXPECT_EQ(m_pane->verticalScrollBar()->value(), m_pane->verticalScrollBar()->maximum());

    m_pane->setFocus();
    SendKey(Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(m_pane->TopRow(), RowPosition{});
    EXPECT_EQ(m_pane->verticalScrollBar()->value(), 0);
    // Rows that fit completely; the division drops a partial one.
    const int page = m_pane->viewport()->height() / QFontMetrics(m_pane->font()).lineSpacing();
    SendKey(Qt::Key_PageDown);
    EXPECT_EQ(m_pane->TopRow().line, std::uint64_t(page - 1)) << "a page less one row";
    SendKey(Qt::Key_Down);
    SendKey(Qt::Key_Down);
    SendKey(Qt::Key_Up);
    // With a page of 10 rows the top goes from 0 to 9 by Page Down, to 11 by two Downs and to 10
    // by Up. Page Up then takes off 9, which gives the 1 expected below.
    EXPECT_EQ(m_pane->TopRow().line, std::uint64_t(page));
    EXPECT_EQ(m_pane->verticalScrollBar()->value(), page) << "the scroll bar counts lines";
    SendKey(Qt::Key_PageUp);
    EXPECT_EQ(m_pane->TopRow().line, 1u);
    EXPECT_FALSE(m_pane->IsFollowingEnd());

    m_pane->AppendText(" and more\n", nullptr);
    EXPECT_TRUE(m_pane->IsFollowingEnd()) << "an append shows the end";
    EXPECT_FALSE(m_pane->PositionRect({301, 0}).isNull());

    m_pane->verticalScrollBar()->setValue(20);
    EXPECT_EQ(m_pane->TopRow().line, 20u) << "the scroll bar moves the text";
    // While the user drags a selection, output does not pull the text away.
    QTest::mousePress(m_pane->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    m_pane->AppendText("while selecting\n", nullptr);
    EXPECT_EQ(m_pane->TopRow().line, 20u) << "an append while the mouse selects";
    QTest::mouseRelease(m_pane->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    m_pane->AppendText("after\n", nullptr);
    EXPECT_TRUE(m_pane->IsFollowingEnd()) << "the next append after the release shows the end";
    SendKey(Qt::Key_End, Qt::ControlModifier);
    EXPECT_TRUE(m_pane->IsFollowingEnd());
    QWheelEvent wheel(QPointF(10, 10), m_pane->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    // Read just before the wheel event, since the view is at the end here and its top line depends
    // on the height of the pane.
    const std::uint64_t before = m_pane->TopRow().line;
    QApplication::sendEvent(m_pane->viewport(), &wheel);
    EXPECT_EQ(m_pane->TopRow().line, before - 3) << "one notch up scrolls three rows";
}

TEST_F(OutputEditTest, ShiftWithTheKeysSelects)
{
    m_pane->AppendText("first line\nsecond\nthird line here\n", nullptr);
    m_pane->setFocus();
    struct Case {
        const char *name;
        std::vector<std::pair<Qt::Key, Qt::KeyboardModifiers>> keys;
        const char *selected;
    };
    const Qt::KeyboardModifiers shift = Qt::ShiftModifier;
    const Case cases[] = {
        {"characters", {{Qt::Key_Right, shift}, {Qt::Key_Right, shift}, {Qt::Key_Right, shift}}, "fir"},
        {"to the line's end", {{Qt::Key_End, shift}}, "first line"},
        {"down a line", {{Qt::Key_Right, shift}, {Qt::Key_Down, shift}}, "first line\ns"},
        {"over a line end", {{Qt::Key_End, Qt::NoModifier}, {Qt::Key_Right, shift}, {Qt::Key_Right, shift}},
         "\ns"},
        {"to the end of the text", {{Qt::Key_Down, shift}, {Qt::Key_End, shift | Qt::ControlModifier}},
         "first line\nsecond\nthird line here\n"},
    };
    for (const Case &c : cases) {
        // Puts both the anchor and the moving end at the start of the text, so that no case
        // depends on the one before.
        m_pane->Select({0, 0}, {0, 0});
        for (const auto &[key, modifiers] : c.keys) {
            SendKey(key, modifiers);
        }
        EXPECT_EQ(m_pane->SelectedText(), c.selected) << c.name;
    }

    // Without a selection, the keys select from the end of the output.
    m_pane->Select({0, 0}, {0, 0});
    m_pane->AppendText("prompt$ ", nullptr);
    // The empty selection at the start of the text does not count as a starting place: the anchor
    // is the end of "prompt$ ", and Home goes to the start of that line.
    SendKey(Qt::Key_Home, shift);
    EXPECT_EQ(m_pane->SelectedText(), "prompt$ ");
    SendKey(Qt::Key_Up, shift);
    EXPECT_EQ(m_pane->SelectedText(), "third line here\nprompt$ ");
}

TEST_F(OutputEditTest, LineWithoutLineEndsArrivesWhole)
{
    // One line of several megabytes, as a binary or minified file gives,
    // stays one line with every byte.
    const std::size_t size = 3 * 1024 * 1024 + 100;
    const std::string sent = std::string(size, 'q') + "\nend";
    const std::string &expected = sent;
    WriteFromThread(sent, 255);
    ProcessEventsUntil([&] { return m_pane->GetWindowText().size() >= expected.size(); });
    EXPECT_TRUE(m_pane->GetWindowText() == expected) << m_pane->GetWindowText().size() << " of " << expected.size()
                                                       << " characters shown";
}

// The items of the context menu that `open` brings up ("-" a separator, a
// trailing "*" a disabled item), and where it showed.
struct ShownMenu {
    QStringList items;
    QPoint at;
};

ShownMenu MenuOpenedBy(const std::function<void()> &open)
{
    ShownMenu shown;
    QTimer inspect;
    // The timer is started before `open`, and fires inside it: the menu has to run an event loop
    // of its own there, since nothing after `open` processes events before `shown` is returned.
    // Closing the menu ends that loop and lets `open` return.
    inspect.setSingleShot(true);
    QObject::connect(&inspect, &QTimer::timeout, [&] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (menu == nullptr) {
            return;
        }
        for (QAction *action : menu->actions()) {
            shown.items << (action->isSeparator() ? QString("-") : action->text() + (action->isEnabled() ? "" : "*"));
        }
        // A menu is a top-level window, so its position is in screen coordinates and can be
        // compared with a point from mapToGlobal.
        shown.at = menu->pos();
        menu->close();
    });
    inspect.start(0);
    open();
    return shown;
}

TEST_F(OutputEditTest, ContextMenuOffersCopySelectAllFindSaveAndTheViewsActions)
{
    m_pane->AppendText("text\n", nullptr);
    QAction interrupt("Interrupt");
    m_pane->SetExtraContextActions({&interrupt});
    struct Case {
        bool selected;
        QStringList items; // "-" a separator; a trailing "*" marks a disabled item
    };
    const Case cases[] = {
        {false, {"&Copy*", "Select &All", "-", "&Find...", "&Save Output As...", "-", "Interrupt"}},
        {true, {"&Copy", "Select &All", "-", "&Find...", "&Save Output As...", "-", "Interrupt"}},
    };
    for (const Case &c : cases) {
        // An empty selection or the first two characters; only the state of the Copy item is
        // expected to differ.
        m_pane->Select({0, 0}, {0, c.selected ? 2u : 0u});
        const ShownMenu shown = MenuOpenedBy([&] {
            QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5),
                                    m_pane->viewport()->mapToGlobal(QPoint(5, 5)));
            QApplication::sendEvent(m_pane->viewport(), &event);
        });
        EXPECT_EQ(shown.items, c.items) << (c.selected ? "with a selection" : "without one");
        // One mnemonic per item.
        QSet<QChar> mnemonics;
        for (const QString &item : shown.items) {
            const qsizetype at = item.indexOf(QLatin1Char('&'));
            if (at >= 0 && at + 1 < item.size()) {
                EXPECT_FALSE(mnemonics.contains(item[at + 1].toLower())) << item.toStdString();
                mnemonics.insert(item[at + 1].toLower());
            }
        }
    }
}

TEST_F(OutputEditTest, KeysOpenTheSameMenuWhereTheKeyboardIsAndCtrlShiftCCopies)
{
    m_pane->AppendText("first line\nsecond line\n", nullptr);
    m_pane->setFocus();
    m_pane->Select({1, 0}, {1, 6});
    const ShownMenu byMouse = MenuOpenedBy([&] {
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), m_pane->viewport()->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(m_pane->viewport(), &event);
    });
    // Without this, two menus that both failed to open would compare as equal below.
    ASSERT_FALSE(byMouse.items.isEmpty());
    const QPoint keyboardPlace = m_pane->viewport()->mapToGlobal(m_pane->PositionRect({1, 6}).bottomLeft());
    // Shift+F10, and the context menu event that Qt makes of the Menu key
    // (at the mouse pointer, wherever that is).
    const ShownMenu byShiftF10 = MenuOpenedBy([&] { SendKey(Qt::Key_F10, Qt::ShiftModifier); });
    EXPECT_EQ(byShiftF10.items, byMouse.items);
    EXPECT_EQ(byShiftF10.at, keyboardPlace);
    const ShownMenu byMenuKey = MenuOpenedBy([&] {
        // The event carries points far from the selection, so a menu placed by them would miss
        // keyboardPlace. The reason Keyboard is what tells the pane to use its own place.
        QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(300, 300), QPoint(900, 900));
        QApplication::sendEvent(m_pane->viewport(), &event);
    });
    EXPECT_EQ(byMenuKey.items, byMouse.items);
    EXPECT_EQ(byMenuKey.at, keyboardPlace);

    // Emptied first, so that "second" can only have come from the key.
    QApplication::clipboard()->clear();
    SendKey(Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), "second");
}

TEST_F(OutputEditTest, ScreenReadersGetTheLinesOnScreen)
{
    std::string text;
    for (int i = 0; i < 100; ++i) {
        text += "line " + std::to_string(i) + "\n";
    }
    // The last line holds a character of two bytes in UTF-8 but one in a QString, so an offset
    // counted in bytes would be off by one after it.
    m_pane->AppendText((text + "caf\xc3\xa9 end").c_str(), nullptr);
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(m_pane);
    ASSERT_NE(accessible, nullptr);
    QAccessibleTextInterface *textInterface = accessible->textInterface();
    ASSERT_NE(textInterface, nullptr);
    EXPECT_TRUE(accessible->state().readOnly);

    const QString shown = textInterface->text(0, textInterface->characterCount());
    EXPECT_TRUE(shown.endsWith("line 99\ncaf\u00e9 end")) << shown.right(40).toStdString();
    EXPECT_FALSE(shown.contains("line 0\n")) << "only what is on screen";

    // Selecting through the interface selects in the pane, and back.
    const int at = int(shown.indexOf("line 99"));
    textInterface->setSelection(0, at + 5, at + 7);
    EXPECT_EQ(m_pane->SelectedText(), "99");
    int start = 0;
    int end = 0;
    textInterface->selection(0, &start, &end);
    EXPECT_EQ(std::make_pair(start, end), std::make_pair(at + 5, at + 7));
    const QRect character = textInterface->characterRect(int(shown.indexOf(QString::fromUtf8("\xc3\xa9"))));
    EXPECT_FALSE(character.isEmpty());
    // The centre of the character's rectangle must lead back to its offset, which checks both
    // directions of the mapping against each other.
    EXPECT_EQ(textInterface->offsetAtPoint(character.center()), int(shown.indexOf(QString::fromUtf8("\xc3\xa9"))));
}

// A line of megabytes gives screen readers the rows on screen, not all of
// itself, and their places still map to places in the line.
TEST_F(OutputEditTest, ScreenReadersGetThePartOfALongLineOnScreen)
{
    std::string line;
    for (int i = 0; line.size() < (std::size_t(2) << 20); ++i) {
        line += "w" + std::to_string(i) + " ";
    }
    m_pane->AppendText(line.c_str(), nullptr);
    QAccessibleTextInterface *text = QAccessible::queryAccessibleInterface(m_pane)->textInterface();
    ASSERT_NE(text, nullptr);
    const int count = text->characterCount();
    // An empty text would pass the endsWith check below, so it is ruled out here.
    EXPECT_GT(count, 0);
    EXPECT_LT(count, 64 * 1024) << "only the rows on screen";
    const QString shown = text->text(0, count);
    EXPECT_TRUE(QString::fromStdString(line).endsWith(shown)) << "the end of the line, as it is on screen";
    // Selecting its last word through the interface selects it in the pane.
    const int word = int(shown.lastIndexOf(QLatin1Char('w')));
    // The line ends in a blank, so count - 1 leaves it out and the selection is the last word
    // alone.
    text->setSelection(0, word, count - 1);
    EXPECT_EQ(m_pane->SelectedText(), shown.mid(word, count - 1 - word));
    // Turns the offset on screen into a column of the whole line by counting back from the end: if
    // the last word with its blank takes 8 characters, it starts at column line.size() - 8. This
    // holds because the text is plain ASCII.
    EXPECT_EQ(m_pane->Selection().Start().column, std::uint32_t(line.size() - (count - word)));
}

TEST_F(OutputEditTest, AccessibleNameAndDescriptionAreTheTipsText)
{
    m_pane->SetToolTipText("Console output window", true);
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(m_pane);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->text(QAccessible::Name), "Console output window");
    EXPECT_EQ(accessible->text(QAccessible::Description), "Console output window");
    EXPECT_EQ(accessible->role(), QAccessible::EditableText) << "the role stays";
}

// Made without the fixture, whose SetUp shows the pane itself. Showing a window shows its children
// too unless they were hidden explicitly, so the pane must have hidden itself on creation.
TEST(OutputEditCreationTest, HiddenUntilShownByItsLayout)
{
    QWidget window;
    auto *pane = new COutputEdit(&window);
    window.show();
    EXPECT_FALSE(pane->isVisible()) << "the pane waits for the view's first layout";
}

TEST_F(OutputEditTest, FontToolTipAndTerminalSize)
{
    // Starts listening before the font changes, so that the signal caused by the change is caught.
    QSignalSpy sizeChanged(m_pane, &COutputEdit::TerminalSizeChanged);
    const LOGFONT font = MonospaceFont(15);
    m_pane->SetLogFont(&font);
    EXPECT_EQ(m_pane->font(), QFontFromLogFont(font)) << "the text is drawn in the set font";
    const QFontMetrics metrics(m_pane->font());
    const QSize cells = m_pane->TerminalSize();
    // Whole cells only: the integer division drops a partial column or row, as a program in the
    // terminal could not use it.
    EXPECT_EQ(cells.width(), m_pane->viewport()->width() / metrics.horizontalAdvance('M'));
    EXPECT_EQ(cells.height(), m_pane->viewport()->height() / metrics.lineSpacing());
    EXPECT_GE(sizeChanged.count(), 1) << "a larger font gives fewer cells";

    const LOGFONT larger = MonospaceFont(26);
    m_pane->SetLogFont(&larger);
    EXPECT_LT(m_pane->TerminalSize().width(), cells.width());
    COutputEdit tiny;
    tiny.show();
    tiny.resize(8, 8);
    ProcessEventsUntil([&] { return tiny.width() == 8; });
    // In 8 by 8 pixels the divisions could give 0, and a terminal of no columns or rows is of no
    // use to a program, so each side is at least 1.
    EXPECT_EQ(tiny.TerminalSize(), QSize(1, 1)) << "at least one cell";

    m_pane->SetToolTipText("Console output window", true);
    EXPECT_EQ(m_pane->toolTip(), "Console output window");
    // With false as the second argument the tip is taken away, although a text is passed.
    m_pane->SetToolTipText("Console output window", false);
    EXPECT_EQ(m_pane->toolTip(), "");
}

} // namespace
