// The command box as the user meets it: real key events into its field,
// what the listeners receive, what the field and the history show.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QWidget>
#include <QtTest/QTest>

#include "platform/qt/FontConversion.h"
#include "platform/qt/SystemColors.h"
#include "window/CCommandCombo.h"
#include "window/ICommandListener.h"

namespace {

// Writes down every event, as "command:<text>" or "key:<code>".
class RecordingListener : public ICommandListener
{
public:
    // The tag keeps both kinds of event apart in one list, so a comparison checks content, number
    // and order together. An empty command is recorded as "command:".
    void OnCommandEntered(const CString &command) override { events.push_back("command:" + command); }
    // The code is written in decimal: F1 has the virtual key code 0x70, so it becomes "key:112".
    void OnFunctionKey(UINT virtualKey) override { events.push_back("key:" + std::to_string(virtualKey)); }

    std::vector<std::string> events;
};

// Shows one box in an active window with m_listener already registered. The box belongs to the
// window through its parent, so no test deletes it.
class CommandComboTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        auto *layout = new QVBoxLayout(&m_window);
        m_box = new CCommandCombo(&m_window);
        layout->addWidget(m_box);
        m_window.resize(300, 60);
        m_window.show();
        // Without an active window no widget holds the keyboard focus and the key tests would
        // prove nothing; a failed assertion here keeps the test body from running.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&m_window)) << "the test window did not become active";
        m_box->setFocus();
        // Registered before anything a test adds, so m_listener is the first to be called in a
        // delivery.
        m_box->AddListener(&m_listener);
    }

    QLineEdit *Field() const { return m_box->lineEdit(); }

    // Keys go where the window system sends them: to the widget with the
    // keyboard focus (the box itself, whose field it feeds), not straight
    // into the field.
    QWidget *Focused() const
    {
        // Null when no window of the program is active; the box then gets the keys directly.
        QWidget *focused = QApplication::focusWidget();
        return focused ? focused : m_box;
    }

    void SetHistory(const QStringList &entries)
    {
        // The box keeps its entries sorted, so the order given here need not be the order of
        // History().
        for (const QString &entry : entries) {
            m_box->AddString(entry.toStdString());
        }
    }

    // A click is a press and a release, and the tests expect one delivery for the pair.
    void PressEnter() { QTest::keyClick(Focused(), Qt::Key_Return); }

    QWidget m_window;
    CCommandCombo *m_box = nullptr;
    RecordingListener m_listener;
};

// One row of the Enter test: the entries before, the text in the field, and the entries expected
// afterwards in the box's sorted order.
struct EnterCase {
    QStringList history;
    const char *command;
    QStringList historyAfter;
};

// googletest finds this by argument-dependent lookup, so it has to stay in the namespace of
// EnterCase; without it a failure would print the raw bytes of the struct.
void PrintTo(const EnterCase &c, std::ostream *os)
{
    *os << "\"" << c.command << "\" into " << c.history.join(" | ").toStdString();
}

// WithParamInterface adds only the parameter. TestWithParam would bring in a second
// ::testing::Test base beside the one from CommandComboTest.
class CommandComboEnterTest : public CommandComboTest, public ::testing::WithParamInterface<EnterCase>
{
};

// A command counts as known when an entry begins with it, whatever the case: "dir" and "DIR /W"
// add nothing to {"dir /w"}, while the longer "dir /w /p" does. New entries are sorted without
// regard to case: "Echo hi" lands between "dir /w" and "ls", where a comparison by bytes would put
// 'E' (69) before 'c' (99).
TEST_P(CommandComboEnterTest, AddsOnlyUnknownCommandsAndDeliversTextAsTyped)
{
    const EnterCase &c = GetParam();
    SetHistory(c.history);
    // Text set by code is not completed, so "dir" stays "dir" here; typed as keys it would turn
    // into "dir /w" before Enter.
    m_box->SetWindowText(c.command);

    PressEnter();

    EXPECT_EQ(m_box->History(), c.historyAfter) << "history after entering \"" << c.command << "\"";
    // Compares the whole list, so a known or an empty command must also be delivered, exactly once
    // and in the case it was entered in.
    EXPECT_EQ(m_listener.events, std::vector<std::string>{std::string("command:") + c.command});
}

INSTANTIATE_TEST_SUITE_P(
    Commands, CommandComboEnterTest,
    ::testing::Values(EnterCase{{"dir /w"}, "dir", {"dir /w"}},
                      EnterCase{{"dir /w"}, "DIR /W", {"dir /w"}},
                      EnterCase{{"dir /w"}, "dir /w /p", {"dir /w", "dir /w /p"}},
                      EnterCase{{"cd /tmp", "dir /w", "ls"}, "dir /w /p", {"cd /tmp", "dir /w", "dir /w /p", "ls"}},
                      EnterCase{{"cd /tmp", "dir /w", "ls"}, "Echo hi", {"cd /tmp", "dir /w", "Echo hi", "ls"}},
                      EnterCase{{"dir"}, "", {"dir"}},
                      // an empty command never becomes an entry, even in an empty history
                      EnterCase{{}, "", {}},
                      EnterCase{{}, "pwd", {"pwd"}}));

// Clears the box, as the view does, and registers a further listener during
// its first delivery.
class ClearingListener : public ICommandListener
{
public:
    ClearingListener(CCommandCombo *box, ICommandListener *late) : m_box(box), m_late(late) {}

    void OnCommandEntered(const CString &command) override
    {
        received.push_back(command);
        // The box is still going through its listeners at this point. Those after this one can
        // receive "ls -l" only if the delivery does not read the field again.
        m_box->SetWindowText("");
        if (m_late != nullptr) {
            // Lengthens the list of listeners while the box is walking it. The pointer is then set
            // to null, so a further delivery would not register the same listener again.
            m_box->AddListener(m_late);
            m_late = nullptr;
        }
    }
    void OnFunctionKey(UINT) override {}

    std::vector<std::string> received;

private:
    CCommandCombo *m_box;
    ICommandListener *m_late;
};

// Expected order of calls for one Enter: m_listener, clearing, m_listener again, then late, which
// clearing adds on the way. All four receive "ls -l", although the field is empty from the second
// call on.
TEST_F(CommandComboTest, DeliversToEveryListenerInOrderWithTheBoxCopy)
{
    RecordingListener late;
    ClearingListener clearing(m_box, &late);
    // m_listener is registered first; then the clearing one; m_listener again.
    m_box->AddListener(&clearing);
    m_box->AddListener(&m_listener);
    m_box->SetWindowText("ls -l");

    PressEnter();

    EXPECT_EQ(m_listener.events, (std::vector<std::string>{"command:ls -l", "command:ls -l"}))
        << "a listener registered twice is called twice";
    EXPECT_EQ(clearing.received, std::vector<std::string>{"ls -l"});
    EXPECT_EQ(late.events, std::vector<std::string>{"command:ls -l"})
        << "a listener added during a delivery also receives it, with the text from before the clearing";
    // The box must not write the command back into the field once the delivery is over.
    EXPECT_EQ(m_box->GetWindowText(), "");
}

// The expected code is 111 plus the number of the key, so F6 gives 117 and F12 gives 123. Shift
// and Control do not change it. F10 and the Alt combinations are system keys and F13 lies past the
// range, so they deliver nothing.
TEST_F(CommandComboTest, FunctionKeysReachListenersButNotF10AltOrReleases)
{
    struct KeyCase {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool release;
        const char *expected; // null: nothing delivered
    };
    const KeyCase cases[] = {
        {Qt::Key_F1, Qt::NoModifier, false, "key:112"},  {Qt::Key_F2, Qt::NoModifier, false, "key:113"},
        {Qt::Key_F6, Qt::NoModifier, false, "key:117"},  {Qt::Key_F9, Qt::NoModifier, false, "key:120"},
        {Qt::Key_F11, Qt::NoModifier, false, "key:122"}, {Qt::Key_F12, Qt::NoModifier, false, "key:123"},
        {Qt::Key_F1, Qt::ShiftModifier, false, "key:112"}, {Qt::Key_F1, Qt::ControlModifier, false, "key:112"},
        {Qt::Key_F10, Qt::NoModifier, false, nullptr},   {Qt::Key_F1, Qt::AltModifier, false, nullptr},
        {Qt::Key_F4, Qt::AltModifier, false, nullptr},   {Qt::Key_F13, Qt::NoModifier, false, nullptr},
        {Qt::Key_F1, Qt::NoModifier, true, nullptr},     {Qt::Key_A, Qt::NoModifier, false, nullptr},
    };
    for (const KeyCase &c : cases) {
        // The listener is shared by all cases; what an earlier one recorded must not count for
        // this one.
        m_listener.events.clear();
        if (c.release) {
            QTest::keyRelease(Focused(), c.key, c.modifiers);
        } else {
            QTest::keyPress(Focused(), c.key, c.modifiers);
        }
        // A null `expected` becomes an empty list, so the comparison also fails on an event nobody
        // should get.
        const std::vector<std::string> expected =
            c.expected ? std::vector<std::string>{c.expected} : std::vector<std::string>{};
        EXPECT_EQ(m_listener.events, expected)
            << "case key 0x" << std::hex << int(c.key) << " modifiers 0x" << int(c.modifiers)
            << (c.release ? " released" : " pressed");
        // Lets go of the key before the next case. It comes after the check, and the clearing at
        // the top of the loop drops whatever it might record.
        QTest::keyRelease(Focused(), c.key, c.modifiers);
    }
}

TEST_F(CommandComboTest, HeldKeyDeliversEachRepeat)
{
    SetHistory({"dir"});
    m_box->SetWindowText("pwd");
    // keyClick would send a release after each press, so the events are simulated one by one. The
    // first round is a plain press and the later two carry the auto-repeat flag.
    for (int i = 0; i < 3; ++i) {
        // Key-downs the keyboard repeats while the key is held, without releases.
        QTest::simulateEvent(Focused(), true, Qt::Key_Return, Qt::NoModifier, "\r", i > 0);
        QTest::simulateEvent(Focused(), true, Qt::Key_F2, Qt::NoModifier, QString(), i > 0);
    }
    // Three rounds of one Enter and one F2 each make six events.
    EXPECT_EQ(m_listener.events.size(), 6u);
    EXPECT_EQ(m_box->History(), (QStringList{"dir", "pwd"})) << "a repeated Enter adds its command once";
}

// Typing into the field. '\b' stands for Backspace, '\x7f' for Delete and
// '<' for the left arrow key; every other character is typed as itself.
struct TypingCase {
    const char *name;
    QStringList history;
    const char *initialText;  // set by code, caret at `initialCaret`
    int initialCaret;
    const char *keys;
    const char *text;
    // The expected selection: the part that completion added, for example "ir" after typing "D"
    // with "dir" in the history.
    const char *selected;
    // After a completion at the end of the text the caret stands behind the added part, so "D"
    // completed to "dir" gives 3.
    int caret;
};

void PrintTo(const TypingCase &c, std::ostream *os)
{
    *os << c.name;
}

class CommandComboTypingTest : public CommandComboTest, public ::testing::WithParamInterface<TypingCase>
{
};

// For the keys "D\bi" with "dir" in the history: 'D' gives "dir" with "ir" selected, Backspace
// removes the selection and leaves "d" uncompleted, and 'i' makes "di", which completes to "dir"
// with "r" selected.
TEST_P(CommandComboTypingTest, CompletesFromHistory)
{
    const TypingCase &c = GetParam();
    SetHistory(c.history);
    m_box->SetWindowText(c.initialText);
    // Placed after the text, because a caret position only has a meaning within the text the field
    // holds.
    Field()->setCursorPosition(c.initialCaret);

    for (const char *key = c.keys; *key != '\0'; ++key) {
        switch (*key) {
        case '\b':
            QTest::keyClick(Focused(), Qt::Key_Backspace);
            break;
        case '\x7f':
            QTest::keyClick(Focused(), Qt::Key_Delete);
            break;
        case '<':
            QTest::keyClick(Focused(), Qt::Key_Left);
            break;
        default:
            // One character at a time, so that the completion of each has taken place before the
            // next one replaces its selection.
            QTest::keyClicks(Focused(), QString(QChar(*key)));
        }
    }

    EXPECT_EQ(m_box->GetWindowText(), c.text) << c.name;
    EXPECT_EQ(Field()->selectedText().toStdString(), c.selected) << c.name;
    // The caret tells the two kinds of completion apart: 'c' typed inside "eh" gives "echo hello"
    // with the caret still at 2 and nothing selected.
    EXPECT_EQ(Field()->cursorPosition(), c.caret) << c.name;
}

// With "dir /w" and "dir /p" in the history, "dir" completes to "dir /p", which sorts first
// although it was added second. In the last case "drx", Backspace and Left leave "dr" with the
// caret at 1; 'i' then makes "dir", which completes again because the arrow key came after the
// Backspace.
INSTANTIATE_TEST_SUITE_P(
    Edits, CommandComboTypingTest,
    ::testing::Values(
        TypingCase{"capital D completes in the entry's case", {"dir"}, "", 0, "D", "dir", "ir", 3},
        TypingCase{"each typed character replaces the selection", {"dir /w", "dir /p"}, "", 0, "dir /w",
                   "dir /w", "", 6},
        TypingCase{"the first entry in sorted order wins", {"dir /w", "dir /p"}, "", 0, "dir", "dir /p", " /p", 6},
        TypingCase{"Backspace does not bring the completion back", {"dir"}, "", 0, "D\b", "d", "", 1},
        TypingCase{"a further Backspace leaves it off", {"dir"}, "", 0, "di\b\b", "d", "", 1},
        TypingCase{"typing after Backspace completes again", {"dir"}, "", 0, "D\bi", "dir", "r", 3},
        TypingCase{"Delete turns it off as well", {"dir"}, "", 0, "di\x7f", "di", "", 2},
        TypingCase{"no match leaves the text as typed", {"dir"}, "", 0, "ls", "ls", "", 2},
        TypingCase{"typing inside keeps the caret", {"echo hello"}, "eh", 1, "c", "echo hello", "", 2},
        TypingCase{"typing inside without a match", {"dir"}, "ls -l", 2, "x", "lsx -l", "", 3},
        TypingCase{"text set by code is not completed", {"dir"}, "d", 1, "", "d", "", 1},
        TypingCase{"an arrow key allows completion again", {"dir /w"}, "", 0, "drx\b<i", "dir /w", "", 2}));

// A paste from the menu has no key of its own, so the last key-down decides. After Backspace has
// left "d", pressing Shift allows completion and pasting "i" gives "dir"; after F10 the Backspace
// still counts and the result is "di".
TEST_F(CommandComboTest, PasteCompletesAccordingToTheLastKeyDown)
{
    struct PasteCase {
        const char *name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool completes;
    };
    const PasteCase cases[] = {
        {"Shift", Qt::Key_Shift, Qt::ShiftModifier, true},
        {"Control", Qt::Key_Control, Qt::ControlModifier, true},
        // system keys leave the state the Backspace left
        {"Alt+F1", Qt::Key_F1, Qt::AltModifier, false},
        {"F10", Qt::Key_F10, Qt::NoModifier, false},
    };
    SetHistory({"dir"});
    for (const PasteCase &c : cases) {
        m_box->SetWindowText("");
        // Typing completes again whatever state the previous case ended in, so each case starts
        // from "dir" before its Backspace.
        QTest::keyClicks(Focused(), "D");
        QTest::keyClick(Focused(), Qt::Key_Backspace);
        ASSERT_EQ(m_box->GetWindowText(), "d") << "case " << c.name;
        QTest::keyClick(Focused(), c.key, c.modifiers);
        QApplication::clipboard()->setText("i");
        // Called directly, since Ctrl+V would itself be a key-down and change the state under
        // test.
        Field()->paste(); // as the field's context menu does
        EXPECT_EQ(m_box->GetWindowText(), c.completes ? "dir" : "di") << "case " << c.name;
    }
}

TEST_F(CommandComboTest, AddingToHistoryKeepsTheField)
{
    QTest::keyClicks(Focused(), "ec");
    // QComboBox makes the first item of an empty list the current one and copies it into the
    // field, so this first entry is the critical one. The second checks an insertion before an
    // existing entry.
    m_box->AddString("dir");
    m_box->AddString("cd");

    EXPECT_EQ(m_box->GetWindowText(), "ec") << "the first entry must not replace the field's text";
    EXPECT_EQ(Field()->cursorPosition(), 2);
    EXPECT_EQ(m_box->currentIndex(), -1) << "adding chooses no entry";
    EXPECT_EQ(m_box->History(), (QStringList{"cd", "dir"}));
}

TEST_F(CommandComboTest, FieldScrollsForCommandsWiderThanTheBox)
{
    m_box->setFixedWidth(80);
    // Far wider than 80 pixels: a field that limited typing to its visible width would lose
    // characters, and the delivered command would be shorter than 300.
    const std::string longCommand(300, 'x');
    QTest::keyClicks(Focused(), QString::fromStdString(longCommand));
    PressEnter();
    EXPECT_EQ(m_listener.events, std::vector<std::string>{"command:" + longCommand});
}

TEST_F(CommandComboTest, FieldAndListShowTheColourPair)
{
    struct ColourCase {
        COLORREF text;
        COLORREF background;
    };
    // The automatic pair comes last, so it also checks that the colours set by the earlier cases
    // are taken back.
    const ColourCase cases[] = {{RGB(255, 255, 0), RGB(0, 0, 128)}, {RGB(1, 2, 3), RGB(250, 251, 252)},
                                {CLR_AUTOMATIC, CLR_AUTOMATIC}};
    for (const ColourCase &c : cases) {
        EXPECT_TRUE(m_box->SetTextColor(c.text));
        EXPECT_TRUE(m_box->SetBackgroundColor(c.background));

        // Zero is none of the expected values, so a getter that returned true without writing its
        // result would fail.
        COLORREF text = 0;
        COLORREF background = 0;
        EXPECT_TRUE(m_box->GetTextColor(&text));
        EXPECT_TRUE(m_box->GetBackgroundColor(&background));
        EXPECT_EQ(text, c.text) << "the getter gives back the stored value unchanged";
        EXPECT_EQ(background, c.background) << "the getter gives back the stored value unchanged";

        // An automatic colour resolves to the palette colour of the role given here; any other
        // value is converted as it is.
        const QColor shownText = QColorFromColorRef(c.text, QPalette::Text);
        const QColor shownBackground = QColorFromColorRef(c.background, QPalette::Base);
        // The drop-down list is a widget of its own beside the field, so the colours have to reach
        // both. The casts give the braced list one element type.
        for (QWidget *part : {static_cast<QWidget *>(Field()), static_cast<QWidget *>(m_box->view())}) {
            EXPECT_EQ(part->palette().color(QPalette::Text), shownText)
                << "case text 0x" << std::hex << c.text << " in " << part->metaObject()->className();
            EXPECT_EQ(part->palette().color(QPalette::Base), shownBackground)
                << "case background 0x" << std::hex << c.background << " in " << part->metaObject()->className();
        }
    }
}

TEST_F(CommandComboTest, FontAndToolTip)
{
    LOGFONT font;
    // By the Windows convention a negative height is the height of the characters, not of the line
    // cell.
    font.lfHeight = -17;
    font.lfWeight = 700;
    std::strcpy(font.lfFaceName, "DejaVu Sans Mono");
    EXPECT_TRUE(m_box->SetLogFont(&font));
    EXPECT_EQ(Field()->font(), QFontFromLogFont(font)) << "the field shows the box's font";

    EXPECT_TRUE(m_box->SetToolTipText("Select from list or type your own", true));
    EXPECT_EQ(m_box->toolTip(), "Select from list or type your own");
    // Switching the tip off still counts as success, but the new text must not show.
    EXPECT_TRUE(m_box->SetToolTipText("Another tip", false));
    EXPECT_EQ(m_box->toolTip(), "") << "an inactive tip shows nothing";
}

} // namespace
