// The output pane as the user and the reader thread meet it: the colour pair
// it shows with and without the keyboard focus, text delivered from other
// threads complete and in order, and a text the user cannot change.

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QDeadlineTimer>
#include <QFocusEvent>
#include <QLineEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>
#include <QVBoxLayout>
#include <QWidget>
#include <QtTest/QTest>

#include "platform/Kernel.h"
#include "platform/qt/FontConversion.h"
#include "platform/qt/SystemColors.h"
#include "window/COutputEdit.h"
#include "window/OutputDocument.h"

namespace {

// Runs the event loop until `done` holds or ten seconds have passed; the
// caller then checks what it waited for.
void ProcessEventsUntil(const std::function<bool()> &done)
{
    const QDeadlineTimer deadline(10000);
    // The condition is tested first, so a condition that already holds returns without handling a
    // single event. Tests that need pending events handled call processEvents themselves.
    while (!done() && !deadline.hasExpired()) {
        // Ten milliseconds bound one round, so a steady stream of events cannot keep the loop from
        // looking at `done` and the deadline.
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
}

// A manual-reset event, closed at the end of its scope.
using StopEvent = std::unique_ptr<void, decltype(&CloseHandle)>;

StopEvent MakeStopEvent()
{
    // TRUE makes it manual-reset: once set it stays set for every later wait. FALSE starts it
    // unset.
    return StopEvent(CreateEventA(nullptr, TRUE, FALSE, nullptr), &CloseHandle);
}

// Shows the pane above a line edit that serves as the other place for the focus. Both belong to
// the window through their parent.
class OutputEditTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        auto *layout = new QVBoxLayout(&m_window);
        m_pane = new COutputEdit(&m_window);
        m_other = new QLineEdit(&m_window);
        layout->addWidget(m_pane);
        layout->addWidget(m_other);
        m_window.resize(320, 240);
        m_window.show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&m_window)) << "the test window did not become active";
        // The view shows the pane when it first lays it out.
        m_pane->show();
        // Tests start with the pane unfocused, so its normal colour pair is the one showing.
        m_other->setFocus();
    }

    // Writes `text` from another thread in chunks of `chunkSize` bytes, as
    // the reader thread does, and waits until the writer is done.
    void WriteFromThread(const std::string &text, std::size_t chunkSize)
    {
        // Nobody sets this event, so a refusal by AppendText is a failure and not an expected
        // stop.
        const StopEvent stop = MakeStopEvent();
        std::thread reader([&] {
            // AppendText takes a C string, hence one more byte for the terminator. For the same
            // reason `text` must hold no zero byte.
            std::vector<char> chunk(chunkSize + 1);
            for (std::size_t at = 0; at < text.size(); at += chunkSize) {
                const std::size_t n = std::min(chunkSize, text.size() - at);
                std::memcpy(chunk.data(), text.data() + at, n);
                // Written for each chunk: the last one may be shorter and would otherwise carry
                // along the tail of the chunk before it.
                chunk[n] = '\0';
                if (!m_pane->AppendText(chunk.data(), stop.get())) {
                    ADD_FAILURE() << "AppendText gave up at byte " << at;
                    return;
                }
            }
        });
        // The pane drains while the writer waits for room.
        std::atomic<bool> finished{false};
        // The UI thread must not join the reader itself: a reader waiting for room needs the UI
        // thread to drain the pane, and both would wait for ever. This thread does the joining and
        // reports it through `finished`.
        std::thread watcher([&] {
            reader.join();
            finished = true;
        });
        ProcessEventsUntil([&] { return finished.load(); });
        // Both threads use locals of this function by reference, so it may not return before they
        // end. The last bytes can still be buffered then; callers wait for the text to show.
        watcher.join();
    }

    // Reads the palette of the viewport, the child widget on which the text is painted.
    QColor Shown(QPalette::ColorRole role) const { return m_pane->viewport()->palette().color(role); }

    QWidget m_window;
    COutputEdit *m_pane = nullptr;
    QLineEdit *m_other = nullptr;
};

TEST_F(OutputEditTest, ShowsTheFocusedPairOnlyWhileFocused)
{
    // Four different colours, so that a mix-up between text and background or between the two
    // pairs shows.
    const COLORREF normalText = RGB(10, 20, 30);
    const COLORREF normalBackground = RGB(200, 210, 220);
    const COLORREF focusText = RGB(255, 255, 0);
    const COLORREF focusBackground = RGB(0, 0, 128);
    m_pane->SetTextColor(normalText);
    m_pane->SetBackgroundColor(normalBackground);
    m_pane->SetFocusTextColor(focusText);
    m_pane->SetFocusBackgroundColor(focusBackground);

    auto expectShown = [&](COLORREF text, COLORREF background, const char *when) {
        EXPECT_EQ(Shown(QPalette::Text), QColorFromColorRef(text, QPalette::Text)) << when;
        EXPECT_EQ(Shown(QPalette::Base), QColorFromColorRef(background, QPalette::Base)) << when;
    };
    expectShown(normalText, normalBackground, "before the pane had the focus");

    m_pane->setFocus();
    ASSERT_TRUE(m_pane->hasFocus());
    expectShown(focusText, focusBackground, "after the pane gained the focus");

    m_other->setFocus();
    expectShown(normalText, normalBackground, "after the pane lost the focus");

    // A colour of the pair not shown changes nothing visible...
    const COLORREF newFocusBackground = RGB(0, 128, 0);
    // The pane has to keep the value without painting it; the focus change further down brings it
    // out.
    m_pane->SetFocusBackgroundColor(newFocusBackground);
    expectShown(normalText, normalBackground, "after setting the focused background while not focused");
    // ...until the focus changes.
    QTest::keyClick(m_other, Qt::Key_Backtab, Qt::ShiftModifier);
    ASSERT_TRUE(m_pane->hasFocus()) << "Shift+Tab from the field must reach the pane";
    expectShown(focusText, newFocusBackground, "after Shift+Tab into the pane");

    const COLORREF newNormalText = RGB(128, 0, 0);
    m_pane->SetTextColor(newNormalText);
    expectShown(focusText, newFocusBackground, "after setting the normal text colour while focused");

    // A context menu over the pane leaves the focused pair.
    QFocusEvent popupOut(QEvent::FocusOut, Qt::PopupFocusReason);
    // Sending the event by hand does not move the focus, so the pane still has it. The popup
    // reason alone has to keep the focused pair, and the setFocus() below still causes a real
    // focus-out.
    QApplication::sendEvent(m_pane, &popupOut);
    expectShown(focusText, newFocusBackground, "while a popup menu is open over the pane");

    m_other->setFocus();
    // The text colour set while the pane was focused appears only now, together with the older
    // background.
    expectShown(newNormalText, normalBackground, "after the pane lost the focus again");
}

TEST_F(OutputEditTest, AutomaticColourShowsThePaletteDefaultAndGettersKeepIt)
{
    m_pane->SetFocusTextColor(CLR_AUTOMATIC);
    m_pane->SetFocusBackgroundColor(CLR_AUTOMATIC);
    m_pane->SetTextColor(RGB(1, 2, 3));
    // Read as a plain colour this would be red 0x56, green 0x34, blue 0x12. The high byte makes it
    // automatic instead, yet the getter must return all four bytes.
    m_pane->SetBackgroundColor(0xFF123456);
    m_pane->setFocus();

    const QPalette defaults = QApplication::palette();
    EXPECT_EQ(Shown(QPalette::Text), defaults.color(QPalette::Text));
    EXPECT_EQ(Shown(QPalette::Base), defaults.color(QPalette::Base));
    m_other->setFocus();
    EXPECT_EQ(Shown(QPalette::Text), QColor(1, 2, 3));
    EXPECT_EQ(Shown(QPalette::Base), defaults.color(QPalette::Base)) << "any value with high byte 0xFF is automatic";

    COLORREF colors[4] = {};
    EXPECT_TRUE(m_pane->GetTextColor(&colors[0]));
    EXPECT_TRUE(m_pane->GetBackgroundColor(&colors[1]));
    EXPECT_TRUE(m_pane->GetFocusTextColor(&colors[2]));
    EXPECT_TRUE(m_pane->GetFocusBackgroundColor(&colors[3]));
    EXPECT_EQ(colors[0], RGB(1, 2, 3));
    EXPECT_EQ(colors[1], 0xFF123456u) << "stored values are given back unchanged";
    EXPECT_EQ(colors[2], CLR_AUTOMATIC);
    EXPECT_EQ(colors[3], CLR_AUTOMATIC);
}

TEST_F(OutputEditTest, TextFromAnotherThreadArrivesCompleteAndInOrder)
{
    // Many small chunks that split the multi-byte characters between them.
    std::string sent;
    std::string expected;
    for (int i = 0; i < 20000; ++i) {
        const std::string line = "line " + std::to_string(i) + " caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80";
        // Odd lines end in "\r\n" and even ones in "\n"; both must show as a single "\n", which is
        // what `expected` holds.
        sent += line + (i % 2 ? "\r\n" : "\n");
        expected += line + "\n";
    }
    for (const std::size_t chunkSize : {std::size_t(7), std::size_t(255)}) {
        m_pane->SetWindowText("");
        WriteFromThread(sent, chunkSize);
        // "At least" rather than "equal", so text that came twice ends the wait too and fails in
        // the comparison below.
        ProcessEventsUntil([&] { return m_pane->GetWindowText().size() >= expected.size(); });
        const CString shown = m_pane->GetWindowText();
        EXPECT_EQ(shown.size(), expected.size()) << "chunks of " << chunkSize;
        // EXPECT_TRUE on the comparison keeps a failure from printing two texts of about half a
        // megabyte each.
        EXPECT_TRUE(shown == expected) << "text lost, altered or reordered with chunks of " << chunkSize;
    }
}

TEST_F(OutputEditTest, CarriageReturnLineFeedIsOneLineEnd)
{
    for (const bool fromThread : {true, false}) {
        m_pane->SetWindowText("");
        if (fromThread) {
            WriteFromThread("one\r\ntwo\r", 255);
            // The "\n" comes in a separate delivery from its "\r", and here even from another
            // thread. The pane must remember the "\r" in between, or "two" and "three" would have
            // an empty line between them.
            WriteFromThread("\nthree", 255);
        } else {
            // The same split on the direct path, where the UI thread appends without a reader.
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
        // Joining on the UI thread is possible here because these few bytes fit into the buffer,
        // so the reader needs no draining to finish.
        reader.join();
    }
    // The call has to take over the buffered "first\n" before it adds its own text, or the two
    // lines would change places.
    EXPECT_TRUE(m_pane->AppendText("second\n", nullptr));
    EXPECT_EQ(m_pane->GetWindowText(), "first\nsecond\n") << "the UI thread's text must come after the reader's";
    // Runs whatever the reader's delivery left in the event queue; it must find nothing more to
    // show.
    QApplication::processEvents();
    EXPECT_EQ(m_pane->GetWindowText(), "first\nsecond\n") << "nothing may be shown twice";
}

TEST_F(OutputEditTest, ClearingEmptiesThePaneAndKeepsOnlyWhatArrivesAfterIt)
{
    // Old output, shown; then more of it handed over but not drawn yet (no
    // events are processed), ending inside a character and after a "\r".
    WriteFromThread("old session\n", 255);
    ProcessEventsUntil([&] { return !m_pane->GetWindowText().empty(); });
    ASSERT_EQ(m_pane->GetWindowText(), "old session\n");
    {
        std::thread reader([&] { m_pane->AppendText("handed over before the clear\r", nullptr); });
        reader.join();
    }
    {
        // 0xC3 is the first byte of a two-byte character whose second byte never comes.
        std::thread reader([&] { m_pane->AppendText("caf\xc3", nullptr); });
        reader.join();
    }

    // Has to drop the shown text and also what is still buffered, including the unfinished
    // character.
    m_pane->SetWindowText("");
    EXPECT_EQ(m_pane->GetWindowText(), "");

    // What the stopping reader still delivers shows at the top, on its own.
    WriteFromThread("\ndelivered while stopping\n", 255);
    ProcessEventsUntil([&] { return m_pane->GetWindowText().find("stopping") != std::string::npos; });
    // The wait above ends as soon as the new text shows; this gives old output that is still on
    // its way the chance to appear and fail the check.
    QApplication::processEvents();
    EXPECT_EQ(m_pane->GetWindowText(), "\ndelivered while stopping\n")
        << "output handed over before the clear belongs to the cleared text";

    // Text set by code goes through the same conversion of line ends as appended text.
    m_pane->SetWindowText("set\r\nby code");
    EXPECT_EQ(m_pane->GetWindowText(), "set\nby code");
}

TEST_F(OutputEditTest, WriterFindingTheBufferFullGivesUpOnItsStopEvent)
{
    const StopEvent stop = MakeStopEvent();
    std::string accepted;
    std::thread reader([&] {
        // The UI thread does not drain meanwhile, so the buffer fills.
        const std::string chunk(253, 'x');
        for (int i = 0;; ++i) {
            // Each chunk is 1 + 253 + 1 = 255 bytes. The leading digit runs from 0 to 9 and round
            // again, so a lost or exchanged chunk changes the text.
            std::string numbered = std::to_string(i % 10) + chunk + "\n";
            if (!m_pane->AppendText(numbered.c_str(), stop.get())) {
                return;
            }
            // Only chunks that were taken are counted. If part of a refused one got into the
            // buffer, the comparison with the shown text would fail. The UI thread reads the
            // string only after the join.
            accepted += numbered;
        }
    });
    // Set before the join, because a writer held back by a full buffer would otherwise wait for
    // ever: the UI thread drains nothing while it joins.
    SetEvent(stop.get());
    reader.join();

    // Nothing has been drained up to here, so all accepted bytes must still fit into the buffer
    // together.
    ASSERT_LE(accepted.size(), BoundedByteQueue::kDefaultCapacity) << "a full buffer must hold the writer back";
    ProcessEventsUntil([&] { return m_pane->GetWindowText().size() >= accepted.size(); });
    EXPECT_EQ(m_pane->GetWindowText().size(), accepted.size());
    EXPECT_TRUE(m_pane->GetWindowText() == accepted) << "every accepted chunk must show, in order";

    // The pane goes on taking output from the next reader.
    WriteFromThread("next session\n", 255);
    ProcessEventsUntil([&] { return m_pane->GetWindowText().size() > accepted.size(); });
    EXPECT_TRUE(m_pane->GetWindowText() == accepted + "next session\n") << "the next reader's text must follow";
}

TEST_F(OutputEditTest, UserCannotChangeTheText)
{
    m_pane->AppendText("keep this\nas it is\n", nullptr);
    QApplication::clipboard()->setText("pasted");
    m_pane->setFocus();

    struct KeyCase {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    };
    const KeyCase keys[] = {
        {Qt::Key_A, Qt::NoModifier},          {Qt::Key_Return, Qt::NoModifier},     {Qt::Key_Backspace, Qt::NoModifier},
        {Qt::Key_Delete, Qt::NoModifier},     {Qt::Key_V, Qt::ControlModifier},     {Qt::Key_Insert, Qt::ShiftModifier},
        {Qt::Key_X, Qt::ControlModifier},     {Qt::Key_Delete, Qt::ShiftModifier},  {Qt::Key_Z, Qt::ControlModifier},
        {Qt::Key_Tab, Qt::NoModifier},
    };
    for (const KeyCase &c : keys) {
        // Repeated for each key, as an earlier one may have moved the focus away.
        m_pane->setFocus();
        QTest::keyClick(m_pane, Qt::Key_A, Qt::ControlModifier); // select all, so a delete would show
        QTest::keyClick(m_pane, c.key, c.modifiers);
        EXPECT_EQ(m_pane->GetWindowText(), "keep this\nas it is\n")
            << "case key 0x" << std::hex << int(c.key) << " modifiers 0x" << int(c.modifiers);
    }
    m_pane->paste(); // as the context menu's Paste would
    EXPECT_EQ(m_pane->GetWindowText(), "keep this\nas it is\n") << "paste";

    // Selecting and copying still work.
    m_pane->setFocus();
    QTest::keyClick(m_pane, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(m_pane, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), "keep this\nas it is\n");
}

TEST_F(OutputEditTest, CopyGivesTheTextAsWritten)
{
    std::string sent;
    for (int i = 0; i < 40; ++i) {
        sent += "line " + std::to_string(i) + "\n";
    }
    // A very long line and a last line without a line end: a copy that broke the first or
    // completed the second would differ from what was sent.
    sent += std::string(9000, 'L') + "\n" + "last";
    WriteFromThread(sent, 255);
    ProcessEventsUntil([&] { return m_pane->GetWindowText().size() >= sent.size(); });
    ASSERT_TRUE(m_pane->GetWindowText() == sent);

    m_pane->setFocus();
    QTest::keyClick(m_pane, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(m_pane, Qt::Key_C, Qt::ControlModifier);
    EXPECT_TRUE(QApplication::clipboard()->text().toStdString() == sent)
        << "the copied text must be the text as written, " << QApplication::clipboard()->text().size()
        << " characters instead of " << sent.size();

    // From inside line 3 to inside the long line.
    QTextCursor part(m_pane->document());
    part.setPosition(OutputLineAt(*m_pane->document(), 0).start + 2);
    part.movePosition(QTextCursor::Down, QTextCursor::MoveAnchor, 3);
    part.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    // Back from the end of the text over "last" (4), its preceding line end (1) and 100 of the
    // 'L's, which makes 105.
    part.movePosition(QTextCursor::Left, QTextCursor::KeepAnchor, 4 + 1 + 100);
    m_pane->setTextCursor(part);
    QTest::keyClick(m_pane, Qt::Key_C, Qt::ControlModifier);
    const std::string copied = QApplication::clipboard()->text().toStdString();
    const std::string expected = sent.substr(sent.find("line 3") + 2, sent.size() - 105 - (sent.find("line 3") + 2));
    EXPECT_TRUE(copied == expected) << "copied \"" << copied.substr(0, 40) << "...\" (" << copied.size()
                                    << " characters, " << expected.size() << " expected)";
}

TEST_F(OutputEditTest, TripleClickSelectsTheLine)
{
    m_pane->AppendText("alpha\nbeta gamma\ndelta\n", nullptr);
    QApplication::processEvents();
    QTextCursor at(m_pane->document());
    // "alpha" and its line end take the positions 0 to 5, so "beta" starts at 6 and 8 lies between
    // its 'e' and 't'.
    at.setPosition(8); // inside "beta"
    const QPoint point = m_pane->cursorRect(at).center();

    QTest::mouseDClick(m_pane->viewport(), Qt::LeftButton, Qt::NoModifier, point);
    // A click at the same point right after a double click counts as the third of a triple click;
    // a long pause between the two calls would make it a single one.
    QTest::mouseClick(m_pane->viewport(), Qt::LeftButton, Qt::NoModifier, point);
    // The selection stops before the line end, which selectedText() would otherwise give as a
    // paragraph separator.
    EXPECT_EQ(m_pane->textCursor().selectedText().toStdString(), "beta gamma");
}

TEST_F(OutputEditTest, LineWithoutLineEndsArrivesWhole)
{
    // One line of several megabytes, as a binary or minified file gives.
    const std::string sent = std::string(3 * 1024 * 1024, 'q') + "\nend";
    // The 3,145,732 bytes go over in more than 12,000 calls, and only the last few hold a line
    // end. The pane must not wait for one before it takes text out of the buffer.
    WriteFromThread(sent, 255);
    ProcessEventsUntil([&] { return m_pane->GetWindowText().size() >= sent.size(); });
    EXPECT_TRUE(m_pane->GetWindowText() == sent) << m_pane->GetWindowText().size() << " of " << sent.size()
                                                   << " characters shown";
}

TEST_F(OutputEditTest, WrapsLongLinesWithoutHorizontalScrolling)
{
    m_pane->AppendText((std::string(400, 'w') + "\nshort\n").c_str(), nullptr);
    QApplication::processEvents();
    const QTextBlock longLine = m_pane->document()->firstBlock();
    // Called for its effect: the document layout lays a block out when its rectangle is asked for,
    // and before that lineCount() could be 0.
    m_pane->document()->documentLayout()->blockBoundingRect(longLine);
    EXPECT_GT(longLine.layout()->lineCount(), 1) << "a line wider than the pane must wrap";
    // The range is checked as well as the visibility, since a hidden scroll bar could still let
    // the text move sideways.
    EXPECT_EQ(m_pane->horizontalScrollBar()->maximum(), 0);
    EXPECT_FALSE(m_pane->horizontalScrollBar()->isVisible());
    EXPECT_TRUE(m_pane->verticalScrollBar()->isVisible());
}

// Does not use the fixture, whose SetUp() shows the pane itself.
TEST(OutputEditCreationTest, HiddenUntilShownByItsLayout)
{
    QWidget window;
    auto *pane = new COutputEdit(&window);
    // Showing a window also shows its children, except those hidden explicitly, so the pane must
    // have hidden itself when it was created.
    window.show();
    EXPECT_FALSE(pane->isVisible()) << "the pane waits for the view's first layout";
}

TEST_F(OutputEditTest, FontAndToolTip)
{
    LOGFONT font;
    font.lfHeight = -15;
    std::strcpy(font.lfFaceName, "DejaVu Sans Mono");
    EXPECT_TRUE(m_pane->SetLogFont(&font));
    // Looks at the document's default font, the one used for text that has no format of its own.
    EXPECT_EQ(m_pane->document()->defaultFont(), QFontFromLogFont(font)) << "the text is drawn in the set font";

    EXPECT_TRUE(m_pane->SetToolTipText("Console output window", true));
    EXPECT_EQ(m_pane->toolTip(), "Console output window");
    // The same text as before, so only the flag can be what empties the tip.
    EXPECT_TRUE(m_pane->SetToolTipText("Console output window", false));
    EXPECT_EQ(m_pane->toolTip(), "");
}

} // namespace
