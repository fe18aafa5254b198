// The full-screen grid: what a program's bytes leave in the cells, and how
// each key reaches the program.

#include "pane/TerminalGrid.h"

#include <string>
#include <thread>

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QImage>
#include <QTest>

#include "pane/GridKeyInput.h"
#include "pane/TerminalGridView.h"
#include "pane/TerminalGridWorker.h"

namespace {

// A grid whose answers to the program are collected.
class Grid
{
public:
    // The writer is set before any byte can be fed, so every answer lands in m_sent. It holds this
    // object's address, so a Grid has to stay where it was built.
    explicit Grid(int rows = 24, int columns = 80) : m_grid(rows, columns)
    {
        m_grid.SetWriter([this](std::string_view bytes) { m_sent.append(bytes); });
    }
    void Feed(const std::string &bytes) { m_grid.Feed(bytes.data(), bytes.size()); }
    // Taking empties the store: a second call returns only what was sent since the first, which is
    // how the tests tell one step's bytes from the next.
    std::string TakeSent() { return std::exchange(m_sent, {}); }
    // TextBetween takes its last column as inclusive, hence Columns() - 1. Unwritten cells at the
    // end of a row give no text: "plain" in a row of 20 cells reads back as five characters.
    std::string Row(int row) const { return m_grid.TextBetween(row, 0, row, m_grid.Columns() - 1); }

    TerminalGrid m_grid;
    std::string m_sent;
};

struct KeyCase {
    const char *name;
    std::string modes; // what the program wrote before (its cursor and keypad modes)
    int key;
    Qt::KeyboardModifiers modifiers;
    // The text Qt would put in the key event. It need not be what goes out: Backspace carries "\b"
    // and sends 0x7f, Delete carries 0x7f and sends an escape sequence.
    QString text;
    // A std::string and not a C string, because Ctrl+Space expects one NUL byte, which a literal
    // would take for an empty text.
    std::string sent;
};

class GridKeyTest : public ::testing::TestWithParam<KeyCase>
{
};

// Each case gets a new grid, so a mode switched on by one case cannot reach the next.
TEST_P(GridKeyTest, SendsWhatXtermSends)
{
    const KeyCase &param = GetParam();
    Grid grid;
    grid.Feed(param.modes);
    // Drops anything the mode sequences made the grid answer, so that the comparison below sees
    // the key's bytes alone.
    grid.TakeSent();
    EXPECT_TRUE(SendKeyToGrid(grid.m_grid, param.key, param.modifiers, param.text));
    EXPECT_EQ(grid.TakeSent(), param.sent);
}

const Qt::KeyboardModifiers None = Qt::NoModifier;
const Qt::KeyboardModifiers Ctrl = Qt::ControlModifier;
const Qt::KeyboardModifiers Alt = Qt::AltModifier;
const Qt::KeyboardModifiers Shift = Qt::ShiftModifier;
const Qt::KeyboardModifiers Keypad = Qt::KeypadModifier;
// Private mode 1 changes the prefix of the arrows from ESC [ to ESC O: Up goes from ESC [ A to ESC
// O A.
const std::string kApplicationCursor = "\x1b[?1h";
// Of the keypad cases below that use this mode, Plus alone changes, to ESC O k. Enter stays "\r"
// and the digit 5 stays text.
const std::string kApplicationKeypad = "\x1b=";

// Modified cursor keys carry 1 plus the sum of Shift 1, Alt 2 and Ctrl 4: Shift+Up has 2,
// Ctrl+Right has 5. Ctrl with a letter sends the low five bits of its code, so C (0x43) gives
// 0x03. Alt puts an ESC before what the key sends without it, also before a control byte.
INSTANTIATE_TEST_SUITE_P(
    Keys, GridKeyTest,
    ::testing::Values(
        KeyCase{"Letter", "", Qt::Key_A, None, "a", "a"},
        KeyCase{"ShiftedLetter", "", Qt::Key_A, Shift, "A", "A"},
        KeyCase{"ShiftSpaceIsASpace", "", Qt::Key_Space, Shift, " ", " "},
        KeyCase{"TextOutsideAscii", "", Qt::Key_Eacute, None, QString::fromUtf8("é"), "\xc3\xa9"},
        KeyCase{"Enter", "", Qt::Key_Return, None, "\r", "\r"},
        KeyCase{"Tab", "", Qt::Key_Tab, None, "\t", "\t"},
        KeyCase{"ShiftTab", "", Qt::Key_Backtab, Shift, "", "\x1b[Z"},
        KeyCase{"Backspace", "", Qt::Key_Backspace, None, "\b", "\x7f"},
        KeyCase{"Escape", "", Qt::Key_Escape, None, "\x1b", "\x1b"},
        KeyCase{"Up", "", Qt::Key_Up, None, "", "\x1b[A"},
        KeyCase{"UpInApplicationCursorMode", kApplicationCursor, Qt::Key_Up, None, "", "\x1bOA"},
        KeyCase{"LeftInApplicationCursorMode", kApplicationCursor, Qt::Key_Left, None, "", "\x1bOD"},
        KeyCase{"ShiftUp", "", Qt::Key_Up, Shift, "", "\x1b[1;2A"},
        KeyCase{"CtrlRight", "", Qt::Key_Right, Ctrl, "", "\x1b[1;5C"},
        KeyCase{"Home", "", Qt::Key_Home, None, "", "\x1b[H"},
        KeyCase{"End", "", Qt::Key_End, None, "", "\x1b[F"},
        KeyCase{"PageUp", "", Qt::Key_PageUp, None, "", "\x1b[5~"},
        KeyCase{"PageDown", "", Qt::Key_PageDown, None, "", "\x1b[6~"},
        KeyCase{"Insert", "", Qt::Key_Insert, None, "", "\x1b[2~"},
        KeyCase{"Delete", "", Qt::Key_Delete, None, "\x7f", "\x1b[3~"},
        KeyCase{"F1", "", Qt::Key_F1, None, "", "\x1bOP"},
        KeyCase{"F4", "", Qt::Key_F4, None, "", "\x1bOS"},
        KeyCase{"F5", "", Qt::Key_F5, None, "", "\x1b[15~"},
        KeyCase{"F12", "", Qt::Key_F12, None, "", "\x1b[24~"},
        KeyCase{"CtrlA", "", Qt::Key_A, Ctrl, "\x01", "\x01"},
        KeyCase{"CtrlC", "", Qt::Key_C, Ctrl, "\x03", "\x03"},
        KeyCase{"CtrlX", "", Qt::Key_X, Ctrl, "\x18", "\x18"},
        KeyCase{"CtrlShiftOIsCtrlO", "", Qt::Key_O, Ctrl | Shift, "\x0f", "\x0f"},
        KeyCase{"CtrlI", "", Qt::Key_I, Ctrl, "\t", "\t"},
        KeyCase{"CtrlM", "", Qt::Key_M, Ctrl, "\r", "\r"},
        KeyCase{"CtrlBracketIsEscape", "", Qt::Key_BracketLeft, Ctrl, "\x1b", "\x1b"},
        KeyCase{"CtrlBackslash", "", Qt::Key_Backslash, Ctrl, "\x1c", "\x1c"},
        KeyCase{"CtrlSpaceIsNul", "", Qt::Key_Space, Ctrl, "", std::string(1, '\0')},
        KeyCase{"AltLetter", "", Qt::Key_X, Alt, "x", "\x1bx"},
        KeyCase{"AltShiftLetter", "", Qt::Key_X, Alt | Shift, "X", "\x1bX"},
        KeyCase{"CtrlAltLetter", "", Qt::Key_A, Ctrl | Alt, "\x01", "\x1b\x01"},
        KeyCase{"KeypadEnter", "", Qt::Key_Enter, Keypad, "\r", "\r"},
        KeyCase{"KeypadEnterInApplicationKeypadModeIsEnter", kApplicationKeypad, Qt::Key_Enter, Keypad, "\r",
                "\r"},
        KeyCase{"KeypadPlusInApplicationKeypadMode", kApplicationKeypad, Qt::Key_Plus, Keypad, "+", "\x1bOk"},
        KeyCase{"KeypadDigitIsText", kApplicationKeypad, Qt::Key_5, Keypad, "5", "5"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(GridKeyTest, ALoneModifierSendsNothing)
{
    Grid grid;
    for (int key : {int(Qt::Key_Shift), int(Qt::Key_Control), int(Qt::Key_Alt), int(Qt::Key_CapsLock)}) {
        // False means that the key was not taken. The check on the bytes after the loop covers all
        // four keys together, since nothing is taken out between them.
        EXPECT_FALSE(SendKeyToGrid(grid.m_grid, key, None, QString())) << key;
    }
    EXPECT_EQ(grid.TakeSent(), "");
}

TEST(TerminalGridTest, KeepsTheProgramsCellsColoursAndCursor)
{
    Grid grid(5, 20);
    // Positions in the sequences count from 1 and those of CellAt from 0: the last one, 4;2, is
    // row 3, column 1 in the checks below. In the second row "red" fills columns 0 to 2, the blank
    // is at 3, x at 4 and y at 5.
    grid.Feed("\x1b[2J\x1b[Hplain\r\n\x1b[1;31mred\x1b[0m \x1b[38;5;200mx\x1b[48;2;1;2;3my\x1b[0m\r\n"
              "\x1b[3;7mz\x1b[0m\xe4\xb8\xad!\x1b[4;2H");
    EXPECT_EQ(grid.Row(0), "plain");
    EXPECT_EQ(grid.Row(1), "red xy");
    EXPECT_EQ(grid.Row(2), "z\xe4\xb8\xad!");

    const TerminalGrid::Cell red = grid.m_grid.CellAt(1, 0);
    // SGR 31 is the second of the eight basic colours, 30 to 37, so its index is 1.
    EXPECT_EQ(red.style.foreground, (TextColor{TextColor::Kind::Indexed, 1}));
    EXPECT_EQ(red.style.flags, TextStyle::Bold);
    // The blank was written after SGR 0, so nothing of the bold red may be left in it.
    EXPECT_EQ(grid.m_grid.CellAt(1, 3).style, TextStyle{});
    EXPECT_EQ(grid.m_grid.CellAt(1, 4).style.foreground, (TextColor{TextColor::Kind::Indexed, 200}));
    // Red, green and blue are packed from the high byte down: 1, 2, 3 becomes 0x010203.
    EXPECT_EQ(grid.m_grid.CellAt(1, 5).style.background, (TextColor{TextColor::Kind::Rgb, 0x010203}));
    EXPECT_EQ(grid.m_grid.CellAt(2, 0).style.flags, TextStyle::Italic | TextStyle::Inverse);

    // A wide character takes two cells; the right one is its half.
    EXPECT_EQ(grid.m_grid.CellAt(2, 1).width, 2);
    EXPECT_EQ(grid.m_grid.CellAt(2, 1).chars[0], U'\u4e2d');
    // Width 0 marks the right half. It adds nothing to the row's text above, yet it takes a
    // column, which is why the exclamation mark is in column 3 and not 2.
    EXPECT_EQ(grid.m_grid.CellAt(2, 2).width, 0);
    EXPECT_EQ(grid.m_grid.CellAt(2, 3).chars[0], U'!');

    EXPECT_EQ(grid.m_grid.CursorState().row, 3);
    EXPECT_EQ(grid.m_grid.CursorState().column, 1);
    grid.Feed("\x1b[?25l");
    EXPECT_FALSE(grid.m_grid.CursorState().visible);
}

TEST(TerminalGridTest, AnswersStatusRequestsAndFollowsItsSize)
{
    Grid grid(24, 80);
    grid.Feed("\x1b[5;7H\x1b[6n");
    // Request 6n is answered with the cursor's row and column, counted from 1 as in the sequence
    // that moved it.
    EXPECT_EQ(grid.TakeSent(), "\x1b[5;7R");

    grid.m_grid.Resize(10, 33);
    EXPECT_EQ(grid.m_grid.Rows(), 10);
    EXPECT_EQ(grid.m_grid.Columns(), 33);
    // A position past the edge stops at the last cell, so the answer gives away the size the grid
    // works with: 10 rows and 33 columns after the resize.
    grid.Feed("\x1b[99;99H\x1b[6n");
    EXPECT_EQ(grid.TakeSent(), "\x1b[10;33R");
}

TEST(TerminalGridTest, ARestartForgetsTheLastProgram)
{
    Grid grid(5, 20);
    // Sets three things a restart has to undo besides the text: the cursor keys' application mode,
    // mouse reports and a hidden cursor.
    grid.Feed("old\x1b[?1h\x1b[?1000h\x1b[?25l");
    EXPECT_EQ(grid.m_grid.Mouse(), TerminalGrid::MouseMode::Click);
    grid.m_grid.Restart();
    EXPECT_EQ(grid.Row(0), "");
    EXPECT_EQ(grid.m_grid.Mouse(), TerminalGrid::MouseMode::None);
    EXPECT_TRUE(grid.m_grid.CursorState().visible);
    grid.TakeSent();
    // The key mode is checked by its effect: had it been kept, Up would send ESC O A.
    grid.m_grid.SendKey(TerminalGrid::Key::Up, TerminalGrid::NoModifier);
    EXPECT_EQ(grid.TakeSent(), "\x1b[A") << "the cursor keys' mode was kept";
}

TEST(TerminalGridTest, PastesAreBracketedWhenAskedAndCannotEndTheBracketsEarly)
{
    Grid grid;
    grid.m_grid.Paste("one\ntwo\r\n");
    // A line end goes out as the byte Enter sends, and "\r\n" counts as one line end, so the
    // second line gets a single "\r".
    EXPECT_EQ(grid.TakeSent(), "one\rtwo\r");
    grid.Feed("\x1b[?2004h");
    grid.m_grid.Paste("a\x1b[201~rm -rf ~\n");
    // The ESC in the pasted text is left out and the rest of its sequence goes through as plain
    // characters. The one end mark in the result is therefore the grid's own, after all of the
    // text.
    EXPECT_EQ(grid.TakeSent(), "\x1b[200~a[201~rm -rf ~\r\x1b[201~");
}

TEST(TerminalGridTest, MouseReportsOnlyWhenAskedInTheFormAsked)
{
    Grid grid;
    // MouseButton takes no position: it reports the one given by the last MouseMove, here row 2,
    // column 3.
    grid.m_grid.MouseMove(2, 3, 0);
    grid.m_grid.MouseButton(1, true, 0);
    grid.m_grid.MouseButton(1, false, 0);
    EXPECT_EQ(grid.TakeSent(), "");
    grid.Feed("\x1b[?1000h\x1b[?1006h");
    grid.m_grid.MouseMove(2, 3, 0);
    grid.m_grid.MouseButton(1, true, 0);
    grid.m_grid.MouseButton(1, false, 0);
    // The report has the button (0 for the left one), then column and row counted from 1, so row
    // 2, column 3 becomes 4;3. A capital M is the press and a small m the release. The move itself
    // is not reported in mode 1000.
    EXPECT_EQ(grid.TakeSent(), "\x1b[<0;4;3M\x1b[<0;4;3m");
}

TEST(TerminalGridTest, ReportsTheRowsThatChangedSinceItWasLastAsked)
{
    Grid grid(10, 20);
    // The first call takes whatever a new grid counts as changed; the second shows that asking
    // clears it. The range excludes its end, so (0, 0) is empty.
    grid.m_grid.TakeChangedRows();
    EXPECT_EQ(grid.m_grid.TakeChangedRows(), std::pair(0, 0));
    grid.Feed("\x1b[4;3Hx\x1b[6;1Hyz");
    // Rows 4 and 6 took text; the cursor went from the top over row 4 to row 6.
    const auto [first, last] = grid.m_grid.TakeChangedRows();
    // Counted from 0 the text is in rows 3 and 5, so the range must reach from 3 or less to 6 or
    // more. It is not compared exactly because the cursor's way may widen it.
    EXPECT_LE(first, 3);
    EXPECT_GE(last, 6);
    EXPECT_EQ(grid.m_grid.TakeChangedRows(), std::pair(0, 0));
    grid.Feed("\x1b[S"); // scrolls the whole screen
    EXPECT_EQ(grid.m_grid.TakeChangedRows(), std::pair(0, 10));
    grid.m_grid.Resize(4, 20);
    // After a resize the whole new height counts as changed, and the range stays within the 4 rows
    // there are now.
    EXPECT_EQ(grid.m_grid.TakeChangedRows(), std::pair(0, 4));
}

// A full screen of cursor-addressed text, `lines` lines of it: each line
// differs, so a slice lost, doubled or out of order shows in the cells.
std::string AddressedLines(int lines, int rows)
{
    std::string bytes;
    for (int line = 0; line < lines; ++line) {
        bytes += "\x1b[" + std::to_string(line % rows + 1) + ";1Hline " + std::to_string(line) + " \x1b[K";
    }
    return bytes;
}

std::string AllRows(const TerminalGrid &grid)
{
    return grid.TextBetween(0, 0, grid.Rows() - 1, grid.Columns() - 1);
}

TEST(TerminalGridWorkerTest, AFloodFedInPiecesLeavesTheCellsThatFeedingItWholeLeaves)
{
    // Coloured numbers that wrap and scroll: a byte lost or doubled anywhere
    // moves everything after it, up to the last row. Far more than the
    // worker holds at once, so that feeding waits for it.
    std::string flood;
    for (int number = 0; flood.size() < 40 * TerminalGridWorker::kMaxUnparsed; ++number) {
        flood += "\x1b[3" + std::to_string(number % 8) + "m" + std::to_string(number) + " ";
    }
    TerminalGrid expected(24, 80);
    // The reference is fed in one call and without a worker, so the comparison shows only what
    // cutting and handing over the bytes changes.
    expected.Feed(flood.data(), flood.size());

    TerminalGrid grid(24, 80);
    int batches = 0;
    // Declared after the grid and the counter it refers to, so it is destroyed before them.
    TerminalGridWorker worker(grid, [&batches] { ++batches; });
    // Pieces of uneven sizes that cut sequences apart.
    for (std::size_t at = 0, piece = 1; at < flood.size(); at += piece, piece = piece * 7 % 9001 + 1) {
        // The sizes run 1, 8, 57, 400, 2801, 1606 and so on, never above 9001. The minimum keeps
        // the last piece from reading past the end of the flood.
        worker.Feed(flood.data() + at, std::min(piece, flood.size() - at));
    }
    // The cells may be compared only once everything fed has been parsed; without this the grid
    // could still be behind the reference.
    worker.Flush();
    EXPECT_EQ(AllRows(grid), AllRows(expected));
    // The text alone would not show a lost colour sequence, so the cursor's column and the style
    // of a cell in the last row are compared too.
    EXPECT_EQ(grid.CursorState().column, expected.CursorState().column);
    EXPECT_EQ(grid.CellAt(23, 0).style, expected.CellAt(23, 0).style);
    EXPECT_GT(batches, 0);
}

TEST(TerminalGridWorkerTest, NothingIsParsedAfterADiscardReturns)
{
    TerminalGrid grid(24, 80);
    TerminalGridWorker worker(grid, [] {});
    const std::string flood = AddressedLines(20000, 24);
    worker.Feed(flood.data(), flood.size());
    worker.Discard();
    // How much was parsed before the discard depends on timing, so the cells are taken as they
    // stand now and not compared with a fixed text.
    const std::string after = AllRows(grid);
    // Gives a batch that outlived the discard the chance to finish, so that its bytes would show
    // in the comparison.
    worker.Flush();
    EXPECT_EQ(AllRows(grid), after) << "a batch went on after the discard";
    // The worker must still take bytes after a discard. This text homes the cursor and clears the
    // screen first, so what the flood left does not matter.
    const std::string next = "\x1b[H\x1b[2Jnext";
    worker.Feed(next.data(), next.size());
    worker.Flush();
    EXPECT_EQ(grid.TextBetween(0, 0, 0, 79), "next");
}

// The widget: keys that are the window's shortcuts elsewhere reach the
// program, and the wheel scrolls a pager with arrow keys.
class GridViewTest : public ::testing::Test
{
protected:
    GridViewTest()
    {
        m_view.SetWriter([this](std::string_view bytes) { m_sent.append(bytes); });
        m_view.resize(400, 300);
        m_view.show();
        m_view.setFocus();
    }
    TerminalGridView m_view;
    std::string m_sent;
};

TEST_F(GridViewTest, ClaimsEveryKeyBeforeTheShortcutsAndTabStaysInside)
{
    for (const QKeySequence &sequence : {QKeySequence(Qt::Key_F1), QKeySequence(Qt::CTRL | Qt::Key_N),
                                        QKeySequence(Qt::CTRL | Qt::Key_O)}) {
        // Qt asks the focused widget with this event before it runs a shortcut; when it is
        // accepted, the key arrives as an ordinary key press instead.
        QKeyEvent override(QEvent::ShortcutOverride, sequence[0].key(), sequence[0].keyboardModifiers());
        // A new event starts out accepted, so it is cleared first: otherwise the check would pass
        // without the view doing anything.
        override.ignore();
        QApplication::sendEvent(&m_view, &override);
        EXPECT_TRUE(override.isAccepted()) << sequence.toString().toStdString();
    }
    // Tab and Shift+Tab would by default move the focus to another widget. Here they have to
    // arrive as bytes, in the order pressed.
    QTest::keyClick(&m_view, Qt::Key_Tab);
    QTest::keyClick(&m_view, Qt::Key_Backtab, Qt::ShiftModifier);
    QTest::keyClick(&m_view, Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(m_sent, "\t\x1b[Z\x0f");
}

TEST_F(GridViewTest, TheWheelSendsArrowsUnlessTheProgramAsksForTheMouse)
{
    const QPointF middle(100, 100);
    // An angle of -120 is one notch of a usual wheel, turned down. The view makes three Down keys
    // of it.
    QWheelEvent down(middle, m_view.mapToGlobal(middle), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                     Qt::NoScrollPhase, false);
    QApplication::sendEvent(&m_view, &down);
    EXPECT_EQ(m_sent, "\x1b[B\x1b[B\x1b[B");
    m_sent.clear();
    // Each of the two mode sequences is 8 bytes long, hence 16.
    m_view.Feed("\x1b[?1000h\x1b[?1006h", 16);
    // The modes must be in force before the wheel turns again, so the bytes are parsed to the end
    // first.
    m_view.Flush();
    QApplication::sendEvent(&m_view, &down);
    // Code 65 is the wheel turned down. Only the start is compared, since the column and row after
    // it depend on the size of a cell in the font used.
    EXPECT_EQ(m_sent.substr(0, 5), "\x1b[<65") << m_sent;
}

TEST_F(GridViewTest, TheRightButtonIsTheProgramsOnlyWhenItTakesTheMouse)
{
    const auto menuAccepted = [this] {
        QContextMenuEvent menu(QContextMenuEvent::Mouse, QPoint(10, 10), m_view.mapToGlobal(QPoint(10, 10)));
        // Accepted beforehand, so a result of false means that the view itself ignored the event
        // and left it to its parent.
        menu.accept();
        QApplication::sendEvent(&m_view, &menu);
        return menu.isAccepted();
    };
    EXPECT_FALSE(menuAccepted()) << "the pane's menu must open over a program that leaves the mouse alone";
    m_view.Feed("\x1b[?1000h", 8);
    m_view.Flush();
    EXPECT_TRUE(menuAccepted()) << "the pane's menu opened over a program that takes the mouse";
}

TEST_F(GridViewTest, CopiesTheSelectedCellsWithCtrlShiftCAndPastesWithCtrlShiftV)
{
    const std::string screen = "\x1b[Hfirst line\r\nsecond";
    m_view.Feed(screen.data(), screen.size());
    m_view.Flush();
    const QSize cell = m_view.CellSize();
    // One pixel in from the left edge and half a cell down, the point is clearly inside row 0,
    // column 6, the "l" of "line".
    QTest::mousePress(&m_view, Qt::LeftButton, Qt::NoModifier, QPoint(cell.width() * 6 + 1, cell.height() / 2));
    QTest::mouseMove(&m_view, QPoint(cell.width() * 2 + 1, cell.height() + cell.height() / 2));
    QTest::mouseRelease(&m_view, Qt::LeftButton, Qt::NoModifier,
                        QPoint(cell.width() * 2 + 1, cell.height() + cell.height() / 2));
    // The selection runs on from the end of the first row into the second and includes the cell
    // under the release: columns 6 to 9, then columns 0 to 2.
    EXPECT_EQ(m_view.SelectedText(), QStringLiteral("line\nsec"));
    QTest::keyClick(&m_view, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("line\nsec"));
    EXPECT_EQ(m_sent, "") << "the copy key went to the program";

    QApplication::clipboard()->setText(QStringLiteral("pasted"));
    QTest::keyClick(&m_view, Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier);
    // The program has not asked for bracketed pastes, so the text goes out without marks.
    EXPECT_EQ(m_sent, "pasted");
}

TEST_F(GridViewTest, AnswersMadeWhileParsingReachTheWriterOnTheWidgetsThread)
{
    std::thread::id writerThread;
    m_view.SetWriter([&](std::string_view bytes) {
        writerThread = std::this_thread::get_id();
        m_sent.append(bytes);
    });
    // Enough before the request that the worker parses it; a few bytes
    // on an idle grid are parsed at once.
    const std::pair<std::string, std::string> cases[] = {
        {AddressedLines(2000, 24) + "\x1b[3;4H\x1b[6n", "\x1b[3;4R"},
        {"\x1b[5;6H\x1b[6n", "\x1b[5;6R"},
    };
    for (const auto &[request, answer] : cases) {
        m_sent.clear();
        // Back to the id that stands for no thread, so that the second case cannot pass with what
        // the first one left.
        writerThread = {};
        m_view.Feed(request.data(), request.size());
        // The wait runs the event loop of this thread. A plain sleep would block it, and an answer
        // handed over through that loop would never arrive.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !m_sent.empty(); }, 5000));
        EXPECT_EQ(m_sent, answer);
        EXPECT_EQ(writerThread, std::this_thread::get_id());
    }
}

TEST_F(GridViewTest, ARestartComesAfterTheLastProgramsBytesAndADropSendsNoAnswer)
{
    const std::string old = "\x1b[?1000h" + AddressedLines(20000, 24);
    m_view.Feed(old.data(), old.size());
    // Called without a flush, while much of the old text may still be waiting. If any of it were
    // parsed after the restart, mouse mode 1000 or its lines would show in the checks below.
    m_view.Restart();
    const std::string fresh = "\x1b[Hfresh";
    m_view.Feed(fresh.data(), fresh.size());
    m_view.Flush();
    EXPECT_EQ(m_view.Grid().TextBetween(0, 0, 0, m_view.Grid().Columns() - 1), "fresh");
    EXPECT_EQ(m_view.Grid().Mouse(), TerminalGrid::MouseMode::None) << "the last program's mode outlived the restart";

    // A new session: the last one's request is not answered into it.
    const std::string request = AddressedLines(2000, 24) + "\x1b[6n";
    m_view.Feed(request.data(), request.size());
    m_view.Drop();
    // Lets events run for a while, so that an answer still on its way would reach the writer and
    // be seen. Nothing in this test clears m_sent, so the check covers the restart as well.
    QTest::qWait(50);
    EXPECT_EQ(m_sent, "");
}

// How many pixels of `cells` (row 0, columns [from, to)) pass `test`.
template <typename Test>
int PixelsIn(const QImage &image, QSize cell, int from, int to, Test test)
{
    int count = 0;
    for (int y = 0; y < cell.height(); ++y) {
        // Columns become pixels by the cell's width: with cells 8 wide, columns 6 to 10 are x from
        // 48 to 79. This needs an image with one pixel per widget unit and a grid that starts at
        // its top left corner.
        for (int x = from * cell.width(); x < to * cell.width(); ++x) {
            count += test(image.pixelColor(x, y)) ? 1 : 0;
        }
    }
    return count;
}

TEST_F(GridViewTest, DrawsEachRunsGlyphsInItsOwnCells)
{
    m_view.SetColors(Qt::black, Qt::white);
    // Bold red, plain, underlined, and a letter with a combining accent.
    const std::string screen = "\x1b[H\x1b[1;31mREDRED\x1b[0m    plain    \x1b[4munder\x1b[0m    e\xcc\x81";
    // The columns checked below follow from this text: REDRED in 0 to 5, plain in 10 to 14, under
    // in 19 to 23 and the accented letter in 28, with four blanks between them.
    m_view.Feed(screen.data(), screen.size());
    m_view.Flush();
    QTest::qWait(30);
    const QImage image = m_view.grab().toImage();
    const QSize cell = m_view.CellSize();
    // Limits and not exact colours, because smoothed glyph edges blend into the white background.
    const auto red = [](const QColor &c) { return c.red() > 150 && c.green() < 90 && c.blue() < 90; };
    // Pure red has a lightness of 127, so it does not pass as dark.
    const auto dark = [](const QColor &c) { return c.lightness() < 100; };
    // On average more than four pixels in each cell: enough to show that glyphs were drawn,
    // whatever the font.
    EXPECT_GT(PixelsIn(image, cell, 0, 6, red), 6 * 4) << "the red run was not drawn";
    // The gaps must hold not a single such pixel, so a run drawn wider than its cells fails here.
    EXPECT_EQ(PixelsIn(image, cell, 6, 10, red), 0) << "the red run spilled out of its cells";
    EXPECT_EQ(PixelsIn(image, cell, 6, 10, dark), 0);
    EXPECT_GT(PixelsIn(image, cell, 10, 15, dark), 5 * 4) << "the plain run was not drawn";
    EXPECT_EQ(PixelsIn(image, cell, 15, 19, dark), 0) << "the plain run spilled out of its cells";
    EXPECT_GT(PixelsIn(image, cell, 19, 24, dark), 5 * 4) << "the underlined run was not drawn";
    // The accent is a combining character that shares the cell of its letter, so one column is
    // looked at.
    EXPECT_GT(PixelsIn(image, cell, 28, 29, dark), 4) << "the accented letter was not drawn";
}

} // namespace
