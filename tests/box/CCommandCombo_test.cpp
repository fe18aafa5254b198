// The command box as the user meets it: real key events into its field,
// what the listeners receive, what the field and the history show.

#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QKeySequence>
#include <QContextMenuEvent>
#include <QTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QStyle>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>
#include <QtTest/QTest>

#include "platform/qt/FontConversion.h"
#include "platform/qt/SystemColors.h"
#include "box/CCommandCombo.h"
#include "box/ICommandListener.h"
#include "support/TempFolder.h"

namespace {

// Writes down every event, as "command:<text>" or "key:<code>".
class RecordingListener : public ICommandListener
{
public:
    // Commands and keys go into one list under different prefixes, so comparing `events` also
    // checks their order relative to each other.
    void OnCommandEntered(const CString &command) override { events.push_back("command:" + command); }
    // QKeySequence::toString() gives the portable name by default, so Qt::Key_F1 becomes "key:F1"
    // whatever the desktop's language.
    void OnFunctionKey(int key) override { events.push_back("key:" + QKeySequence(key).toString().toStdString()); }

    std::vector<std::string> events;
};

// The box's parent, as the view is: writes down the keys that reach it.
class KeyRecordingWindow : public QWidget
{
public:
    // Qt hands a key event that the focused child ignored on to its parent, so an entry here means
    // that the box let the key go.
    std::vector<QKeyCombination> keys;

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        // A modifier alone is no key of the box's.
        const int key = event->key();
        // QTest sends a press of the modifier itself ahead of a key clicked with it. Without this
        // filter Ctrl+C would leave two entries, Control and then C.
        if (key != Qt::Key_Control && key != Qt::Key_Shift && key != Qt::Key_Alt && key != Qt::Key_Meta) {
            keys.push_back(event->keyCombination());
        }
    }
};

// Puts a box into a shown, active window for each test and registers one recording listener. Tests
// act through key events sent to the focused widget and then compare the field, the history, the
// listener's events and the keys that reached the window. GoogleTest builds a new fixture object
// per test, so no history carries over.
class CommandComboTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        auto *layout = new QVBoxLayout(&m_window);
        m_box = new CCommandCombo(&m_window);
        layout->addWidget(m_box);
        // Somewhere for Tab to take the focus.
        layout->addWidget(new QLineEdit(&m_window));
        m_window.resize(300, 90);
        m_window.show();
        // A failed assertion here makes GoogleTest skip the test body. The window has to be active
        // before the box asks for the focus, because QApplication::focusWidget() names a widget in
        // the active window only.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&m_window)) << "the test window did not become active";
        m_box->setFocus();
        m_box->AddListener(&m_listener);
    }

    QLineEdit *Field() const { return m_box->lineEdit(); }

    // Keys go where the window system sends them: to the widget with the
    // keyboard focus (the box itself, whose field it feeds), not straight
    // into the field.
    QWidget *Focused() const
    {
        // Null while no widget of the application has the keyboard focus; the box then takes the
        // keys, so the helpers below have a target after SetUp().
        QWidget *focused = QApplication::focusWidget();
        return focused ? focused : m_box;
    }

    void SetHistory(const QStringList &entries)
    {
        // Entries added this way join the list and the completion but do not count as commands
        // run, so Ctrl+Up does not recall them and CommandsRun() leaves them out.
        for (const QString &entry : entries) {
            m_box->AddString(entry.toStdString());
        }
    }

    // Enter leaves the command in the field. Tests that need an empty field afterwards clear it
    // themselves, in the role of the view.
    void PressEnter() { QTest::keyClick(Focused(), Qt::Key_Return); }

    // Presses `keys` one by one: '\b' is Backspace, '\x7f' Delete, '<' the
    // left arrow, '\n' Enter, '\x1b' Escape and '^' Ctrl+R; every other
    // character is typed as itself.
    void PressKeys(const char *keys)
    {
        // The focused widget is looked up again for each key, since a key may move the focus. As
        // '<' and '^' stand for keys, a test that needs them as text has to call QTest::keyClicks
        // itself.
        for (const char *key = keys; *key != '\0'; ++key) {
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
            case '\n':
                PressEnter();
                break;
            case '\x1b':
                QTest::keyClick(Focused(), Qt::Key_Escape);
                break;
            case '^':
                QTest::keyClick(Focused(), Qt::Key_R, Qt::ControlModifier);
                break;
            default:
                QTest::keyClicks(Focused(), QString(QChar(*key)));
            }
        }
    }

    KeyRecordingWindow m_window;
    // A child of m_window, which deletes it when the fixture is destroyed; it must not be deleted
    // by hand.
    CCommandCombo *m_box = nullptr;
    RecordingListener m_listener;
};

// `historyAfter` is in the list's sorted order, not in the order of entering.
struct EnterCase {
    QStringList history;
    const char *command;
    QStringList historyAfter;
};

// GoogleTest finds this overload by argument-dependent lookup and names a failing case with it
// instead of dumping the bytes of the struct.
void PrintTo(const EnterCase &c, std::ostream *os)
{
    *os << "\"" << c.command << "\" into " << c.history.join(" | ").toStdString();
}

class CommandComboEnterTest : public CommandComboTest, public ::testing::WithParamInterface<EnterCase>
{
};

TEST_P(CommandComboEnterTest, AddsOnlyUnknownCommandsAndDeliversTextAsTyped)
{
    const EnterCase &c = GetParam();
    SetHistory(c.history);
    // Set by code because typed text would be completed: "dir" typed beside the entry "dir /w"
    // would turn into "dir /w" before Enter, and the case would test another command.
    m_box->SetWindowText(c.command);

    PressEnter();

    EXPECT_EQ(m_box->History(), c.historyAfter) << "history after entering \"" << c.command << "\"";
    EXPECT_EQ(m_listener.events, std::vector<std::string>{std::string("command:") + c.command});
}

// A command counts as known when an entry begins with it, in any case: "dir" and "DIR /W" add
// nothing beside "dir /w", while "dir /w /p" is longer than that entry and is added. "Echo hi"
// lands between "dir /w" and "ls", so sorting ignores case as well.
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
    // `late` may be null; the listener then only records and clears.
    ClearingListener(CCommandCombo *box, ICommandListener *late) : m_box(box), m_late(late) {}

    void OnCommandEntered(const CString &command) override
    {
        received.push_back(command);
        // Happens while further listeners are still waiting for the same command, so the box must
        // deliver from a copy of the text and not read the field anew for each of them.
        m_box->SetWindowText("");
        if (m_late != nullptr) {
            m_box->AddListener(m_late);
            // Makes the registration happen once. Otherwise each later delivery would add the same
            // listener again, and its count of events would grow with every Enter.
            m_late = nullptr;
        }
    }
    void OnFunctionKey(int) override {}

    std::vector<std::string> received;

private:
    CCommandCombo *m_box;
    ICommandListener *m_late;
};

// The second entry of m_listener comes after the listener that clears the field, so its
// "command:ls -l" shows that the text was taken before the first call. The registration from
// within a delivery appends to the list being walked, which the box's loop has to survive.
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
    EXPECT_EQ(m_box->GetWindowText(), "");
}

TEST_F(CommandComboTest, FunctionKeysReachListenersButNotF10AltOrReleases)
{
    struct KeyCase {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool release;
        const char *expected; // null: nothing delivered
    };
    // F1 to F12 are delivered except F10, and Shift or Ctrl does not change the code: Shift+F1
    // arrives as plain "key:F1". Anything with Alt, F13, ordinary letters and releases deliver
    // nothing.
    const KeyCase cases[] = {
        {Qt::Key_F1, Qt::NoModifier, false, "key:F1"},  {Qt::Key_F2, Qt::NoModifier, false, "key:F2"},
        {Qt::Key_F6, Qt::NoModifier, false, "key:F6"},  {Qt::Key_F9, Qt::NoModifier, false, "key:F9"},
        {Qt::Key_F11, Qt::NoModifier, false, "key:F11"}, {Qt::Key_F12, Qt::NoModifier, false, "key:F12"},
        {Qt::Key_F1, Qt::ShiftModifier, false, "key:F1"}, {Qt::Key_F1, Qt::ControlModifier, false, "key:F1"},
        {Qt::Key_F10, Qt::NoModifier, false, nullptr},   {Qt::Key_F1, Qt::AltModifier, false, nullptr},
        {Qt::Key_F4, Qt::AltModifier, false, nullptr},   {Qt::Key_F13, Qt::NoModifier, false, nullptr},
        {Qt::Key_F1, Qt::NoModifier, true, nullptr},     {Qt::Key_A, Qt::NoModifier, false, nullptr},
    };
    for (const KeyCase &c : cases) {
        m_listener.events.clear();
        // The release case sends a release with no press before it, so an event could come from
        // nothing but the release.
        if (c.release) {
            QTest::keyRelease(Focused(), c.key, c.modifiers);
        } else {
            QTest::keyPress(Focused(), c.key, c.modifiers);
        }
        const std::vector<std::string> expected =
            c.expected ? std::vector<std::string>{c.expected} : std::vector<std::string>{};
        EXPECT_EQ(m_listener.events, expected)
            << "case key 0x" << std::hex << int(c.key) << " modifiers 0x" << int(c.modifiers)
            << (c.release ? " released" : " pressed");
        // Ends the press so that no key stays down for the next case. The events were compared
        // just above, and the next round clears them first.
        QTest::keyRelease(Focused(), c.key, c.modifiers);
    }
}

// Three rounds of Enter and F2 must give six events, because a repeated key-down is delivered like
// the first. The history still grows by one, since "pwd" is a known command from the second round
// on.
TEST_F(CommandComboTest, HeldKeyDeliversEachRepeat)
{
    SetHistory({"dir"});
    m_box->SetWindowText("pwd");
    for (int i = 0; i < 3; ++i) {
        // Key-downs the keyboard repeats while the key is held, without releases.
        QTest::simulateEvent(Focused(), true, Qt::Key_Return, Qt::NoModifier, "\r", i > 0);
        QTest::simulateEvent(Focused(), true, Qt::Key_F2, Qt::NoModifier, QString(), i > 0);
    }
    EXPECT_EQ(m_listener.events.size(), 6u);
    EXPECT_EQ(m_box->History(), (QStringList{"dir", "pwd"})) << "a repeated Enter adds its command once";
}

// Typing into the field; `keys` as for PressKeys.
struct TypingCase {
    const char *name;
    QStringList history;
    const char *initialText;  // set by code, caret at `initialCaret`
    int initialCaret;
    const char *keys;
    const char *text;
    // The part the completion offers, selected so that the next character replaces it. After "D"
    // with the entry "dir" the text is "dir", the selection "ir" and the caret 3.
    const char *selected;
    int caret;
};

void PrintTo(const TypingCase &c, std::ostream *os)
{
    *os << c.name;
}

class CommandComboTypingTest : public CommandComboTest, public ::testing::WithParamInterface<TypingCase>
{
};

TEST_P(CommandComboTypingTest, CompletesFromHistory)
{
    const TypingCase &c = GetParam();
    SetHistory(c.history);
    m_box->SetWindowText(c.initialText);
    // Placed before the keys so that a case can type inside the text. With "eh" and caret 1, a "c"
    // gives "ech", which completes to "echo hello" while the caret stays at 2.
    Field()->setCursorPosition(c.initialCaret);

    PressKeys(c.keys);

    EXPECT_EQ(m_box->GetWindowText(), c.text) << c.name;
    EXPECT_EQ(Field()->selectedText().toStdString(), c.selected) << c.name;
    EXPECT_EQ(Field()->cursorPosition(), c.caret) << c.name;
}

// Backspace and Delete switch the completion off, and a later key that is neither switches it on
// again. In the last case "d" completes, "r" replaces the offered rest, "x" follows, Backspace
// leaves "dr" with the completion off, and the left arrow allows it again with the caret at 1. The
// "i" then makes "dir", which completes to "dir /w" with the caret at 2.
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

// Whether a change of the text completes depends on the last key-down the box took note of. Each
// case switches the completion off with Backspace, presses one key, and then pastes "i", which
// changes the text without a key-down of its own.
TEST_F(CommandComboTest, PasteCompletesAccordingToTheLastKeyDown)
{
    struct PasteCase {
        const char *name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        // True when the key switches the completion on again, so that the pasted "i" makes "dir";
        // false when "di" stays.
        bool completes;
    };
    const PasteCase cases[] = {
        {"Shift", Qt::Key_Shift, Qt::ShiftModifier, true},
        {"Control", Qt::Key_Control, Qt::ControlModifier, true},
        // system keys leave the state the Backspace left
        {"Alt+F1", Qt::Key_F1, Qt::AltModifier, false},
        {"F10", Qt::Key_F10, Qt::NoModifier, false},
        // keys that Qt's focus chain or a shortcut takes are key-downs too
        {"Tab", Qt::Key_Tab, Qt::NoModifier, true},
        {"Shift+Tab", Qt::Key_Backtab, Qt::ShiftModifier, true},
        {"Ctrl+N", Qt::Key_N, Qt::ControlModifier, true},
        {"Ctrl+O", Qt::Key_O, Qt::ControlModifier, true},
        {"Ctrl+S", Qt::Key_S, Qt::ControlModifier, true},
    };
    SetHistory({"dir"});
    // The window's shortcuts take their keys before the box sees a key-down.
    int shortcutsTaken = 0;
    // Qt gives a shortcut of the active window its chance before the focused widget gets an
    // ordinary key press. The box must therefore notice these keys at an earlier point, or Ctrl+N
    // would leave the completion off.
    for (const QKeySequence &keys : {QKeySequence("Ctrl+N"), QKeySequence("Ctrl+O"), QKeySequence("Ctrl+S")}) {
        auto *action = new QAction(&m_window);
        action->setShortcut(keys);
        QObject::connect(action, &QAction::triggered, [&] { ++shortcutsTaken; });
        m_window.addAction(action);
    }
    for (const PasteCase &c : cases) {
        // The Tab cases move the focus to the other field, so each round has to bring it back
        // before it types.
        m_box->setFocus();
        m_box->SetWindowText("");
        QTest::keyClicks(Focused(), "D");
        QTest::keyClick(Focused(), Qt::Key_Backspace);
        // "D" completes to "dir" and Backspace removes the selected "ir". The cases mean something
        // only from this state, hence the assertion.
        ASSERT_EQ(m_box->GetWindowText(), "d") << "case " << c.name;
        QTest::keyClick(Focused(), c.key, c.modifiers);
        QApplication::clipboard()->setText("i");
        // Pasting with Ctrl+V instead would be a key-down itself and would overwrite the state
        // under test.
        Field()->paste(); // as the field's context menu does
        EXPECT_EQ(m_box->GetWindowText(), c.completes ? "dir" : "di") << "case " << c.name;
    }
    // Shows that the window's actions really took the three keys; otherwise those cases would test
    // plain key presses.
    EXPECT_EQ(shortcutsTaken, 3) << "each shortcut took its key";
}

TEST_F(CommandComboTest, LoadedCommandsJoinTheListAndTheRecallOrder)
{
    SetHistory({"dir"});
    QTest::keyClicks(Focused(), "ec");
    // The list and the recall order treat these differently. "DIR" adds no entry, because "dir"
    // already begins with it, but it keeps its own place in the recall. The repeated "ls" counts
    // at its latest place, so Ctrl+Up meets "ls", "DIR", "echo hi" and "dir /w".
    m_box->LoadCommands({"ls", "dir /w", "echo hi", "DIR", "ls"});

    EXPECT_EQ(m_box->History(), (QStringList{"dir", "dir /w", "echo hi", "ls"}))
        << "sorted in, by the rule Enter follows";
    EXPECT_EQ(m_box->GetWindowText(), "ec") << "the field is left as it was";
    EXPECT_EQ(Field()->cursorPosition(), 2);
    // -1 is Qt's value for no chosen entry: loading must not select one, since that would also
    // replace the text "ec".
    EXPECT_EQ(m_box->currentIndex(), -1);
    std::vector<std::string> recalled;
    for (int i = 0; i < 4; ++i) {
        QTest::keyClick(Focused(), Qt::Key_Up, Qt::ControlModifier);
        recalled.push_back(m_box->GetWindowText());
    }
    EXPECT_EQ(recalled, (std::vector<std::string>{"ls", "DIR", "echo hi", "dir /w"}));
    EXPECT_TRUE(m_box->CommandsRun().isEmpty()) << "loaded commands did not run here";
}

TEST_F(CommandComboTest, EachProgramHasAHistoryOfItsOwn)
{
    SetHistory({"nano notes.txt", "dir"});
    QTest::keyClicks(Focused(), "ls -l");
    PressEnter();
    m_box->SetWindowText("");

    // The empty name stands for the shell, where the test starts. Switching swaps the list, the
    // completion and the recall together, and the history left behind must be there again on
    // return.
    m_box->SetProgram("python3");
    EXPECT_TRUE(m_box->History().isEmpty()) << "a program met for the first time starts empty";
    // At the shell's prompt this letter would complete to "nano notes.txt", so a bare "n" shows
    // that the completion follows the program.
    QTest::keyClicks(Focused(), "n");
    EXPECT_EQ(m_box->GetWindowText(), "n") << "completed from the shell's history";
    PressEnter();
    m_box->SetWindowText("");
    QTest::keyClick(Focused(), Qt::Key_Up, Qt::ControlModifier);
    EXPECT_EQ(m_box->GetWindowText(), "n") << "the recall walks the program's commands";
    QTest::keyClick(Focused(), Qt::Key_Up, Qt::ControlModifier);
    EXPECT_EQ(m_box->GetWindowText(), "n") << "and no shell command";
    m_box->SetWindowText("");
    // A search is opened and cancelled before the switch, and the shell's completion and recall
    // are checked after it, so a search must leave nothing behind that disturbs them.
    QTest::keyClick(Focused(), Qt::Key_R, Qt::ControlModifier);
    QTest::keyClicks(Focused(), "l");
    QTest::keyClick(Focused(), Qt::Key_Escape);

    m_box->SetProgram(QString());
    EXPECT_EQ(m_box->History(), (QStringList{"dir", "ls -l", "nano notes.txt"}));
    m_box->SetWindowText("");
    QTest::keyClicks(Focused(), "n");
    EXPECT_EQ(m_box->GetWindowText(), "nano notes.txt") << "the shell's completion is back";
    m_box->SetWindowText("");
    QTest::keyClick(Focused(), Qt::Key_Up, Qt::ControlModifier);
    EXPECT_EQ(m_box->GetWindowText(), "ls -l");

    m_box->SetProgram("python3");
    EXPECT_EQ(m_box->History(), QStringList{"n"}) << "the program's history waited";
    EXPECT_EQ(m_box->HistoryOf(QString()), (QStringList{"dir", "ls -l", "nano notes.txt"}));
    EXPECT_EQ(m_box->CommandsRunBy(QString()), QStringList{"ls -l"});
    // Commands are grouped by program, the shell's under the empty name. "dir" and "nano
    // notes.txt" are missing because they were added to the list and did not run.
    EXPECT_EQ(m_box->AllCommandsRun(), (ProgramCommands{{QString(), {"ls -l"}}, {"python3", {"n"}}}));
    std::vector<std::string> commands;
    for (const std::string &event : m_listener.events) {
        commands.push_back(event);
    }
    EXPECT_EQ(commands, (std::vector<std::string>{"command:ls -l", "command:n"}));
}

// Changes the box's state while a command is delivered, as the view does
// when it looks at the session again after sending it.
class SwitchingListener : public ICommandListener
{
public:
    explicit SwitchingListener(CCommandCombo *box) : m_box(box) {}
    void OnCommandEntered(const CString &) override
    {
        // Runs inside the box's handling of Enter. Anything the box reads of its program or
        // password mode after the delivery is already the new state, so it has to settle
        // beforehand where, and whether, the command is recorded.
        m_box->SetProgram(program);
        m_box->SetPasswordMode(password);
    }
    void OnFunctionKey(int) override {}

    QString program;
    bool password = false;

private:
    CCommandCombo *m_box;
};

// Three deliveries, each changing the state under which the command was typed: the program ends,
// echo goes off, echo comes back. The history must follow the state at the time of typing in all
// three.
TEST_F(CommandComboTest, ACommandIsRecordedAsItWasTypedWhateverHappensOnTheWay)
{
    SwitchingListener switching(m_box);
    m_box->AddListener(&switching);
    // The program read its line and ended at once: the shell is back.
    m_box->SetProgram("python3");
    // Typed while "python3" is set; the listener switches to the shell during Enter. The entry
    // belongs to "python3", and the shell's list, which is the current one afterwards, stays
    // empty.
    QTest::keyClicks(Focused(), "answer");
    PressEnter();
    EXPECT_EQ(m_box->HistoryOf("python3"), QStringList{"answer"});
    EXPECT_TRUE(m_box->History().isEmpty()) << "the shell's history";
    // The shell read `read -s` and turned echo off at once.
    switching.password = true;
    m_box->SetWindowText("");
    // Typed in normal mode and therefore recorded, although the mode is already on when the
    // delivery returns.
    QTest::keyClicks(Focused(), "read -s x");
    PressEnter();
    EXPECT_EQ(m_box->History(), QStringList{"read -s x"});
    // The secret was read and echo came back at once.
    switching.password = false;
    m_box->SetWindowText("");
    // Typed in password mode, which the listener ends during Enter. A box that asked for the mode
    // only after delivering would record this text in the history.
    QTest::keyClicks(Focused(), "hunter2");
    PressEnter();
    EXPECT_EQ(m_box->History(), QStringList{"read -s x"}) << "the secret was recorded";
    EXPECT_EQ(m_box->CommandsRun(), QStringList{"read -s x"});
}

TEST_F(CommandComboTest, KeptCommandsGoToTheirProgramsHistories)
{
    // Set before loading, so the loaded commands of the current program have to show in the
    // visible list at once and not only after the next switch.
    m_box->SetProgram("python3");
    m_box->LoadAllCommands({{QString(), {"ls"}}, {"python3", {"print(1)", "x = 2"}}, {"psql", {"\\d"}}});
    EXPECT_EQ(m_box->History(), (QStringList{"print(1)", "x = 2"}));
    EXPECT_EQ(m_box->HistoryOf(QString()), QStringList{"ls"});
    // "psql" was never the box's program here; loading alone has to create its history.
    EXPECT_EQ(m_box->HistoryOf("psql"), QStringList{"\\d"});
    QTest::keyClick(Focused(), Qt::Key_Up, Qt::ControlModifier);
    EXPECT_EQ(m_box->GetWindowText(), "x = 2");
    EXPECT_TRUE(m_box->AllCommandsRun().empty()) << "loaded commands did not run here";
}

TEST_F(CommandComboTest, AddingToHistoryKeepsTheField)
{
    QTest::keyClicks(Focused(), "ec");
    // A QComboBox that was empty makes its first inserted entry the current one and puts it into
    // the field. The box has to prevent that, or "dir" would replace the "ec" the user is typing.
    m_box->AddString("dir");
    m_box->AddString("cd");

    EXPECT_EQ(m_box->GetWindowText(), "ec") << "the first entry must not replace the field's text";
    EXPECT_EQ(Field()->cursorPosition(), 2);
    EXPECT_EQ(m_box->currentIndex(), -1) << "adding chooses no entry";
    EXPECT_EQ(m_box->History(), (QStringList{"cd", "dir"}));
}

TEST_F(CommandComboTest, FieldScrollsForCommandsWiderThanTheBox)
{
    // Far too narrow for 300 characters: the field has to scroll and must not stop taking input at
    // its visible width.
    m_box->setFixedWidth(80);
    const std::string longCommand(300, 'x');
    QTest::keyClicks(Focused(), QString::fromStdString(longCommand));
    PressEnter();
    EXPECT_EQ(m_listener.events, std::vector<std::string>{"command:" + longCommand});
}

TEST_F(CommandComboTest, FieldAndListShowTheColourPair)
{
    // The automatic pair comes last, after two fixed ones, so the box has to return to the
    // system's colours and cannot pass by keeping its initial state.
    const ColorPair cases[] = {{RGB(255, 255, 0), RGB(0, 0, 128)}, {RGB(1, 2, 3), RGB(250, 251, 252)},
                               {CLR_AUTOMATIC, CLR_AUTOMATIC}};
    // With text in the field, the pixel read from its middle below could belong to a letter and
    // not to the background.
    m_box->SetWindowText("");
    for (const ColorPair &c : cases) {
        m_box->SetColors(c);

        EXPECT_EQ(m_box->Colors(), c) << "the pair comes back unchanged, the automatic value too";
        const QColor shownText = QColorFromColorRef(c.text, QPalette::Text);
        const QColor shownBackground = QColorFromColorRef(c.background, QPalette::Base);
        // The field and the drop-down list are separate widgets with palettes of their own, so
        // setting one does not colour the other.
        for (QWidget *part : {static_cast<QWidget *>(Field()), static_cast<QWidget *>(m_box->view())}) {
            EXPECT_EQ(part->palette().color(QPalette::Text), shownText)
                << "case text 0x" << std::hex << c.text << " in " << part->metaObject()->className();
            EXPECT_EQ(part->palette().color(QPalette::Base), shownBackground)
                << "case background 0x" << std::hex << c.background << " in " << part->metaObject()->className();
        }
        // Renders the field and reads its centre pixel, which also catches a palette that is set
        // correctly but not used for painting.
        const QImage field = Field()->grab().toImage();
        EXPECT_EQ(QColor(field.pixel(field.width() / 2, field.height() / 2)), shownBackground)
            << "the empty field is painted in the background colour 0x" << std::hex << c.background;
    }
}

TEST_F(CommandComboTest, FontAndToolTip)
{
    LOGFONT font;
    font.lfHeight = -17;
    font.lfWeight = 700;
    std::strcpy(font.lfFaceName, "DejaVu Sans Mono");
    m_box->SetLogFont(&font);
    // The expected font comes from the same conversion, so this checks that the font arrives in
    // the field, not how a LOGFONT is converted.
    EXPECT_EQ(Field()->font(), QFontFromLogFont(font)) << "the field shows the box's font";

    m_box->SetToolTipText("Select from list or type your own", true);
    EXPECT_EQ(m_box->toolTip(), "Select from list or type your own");
    // The second argument decides whether the tip shows: a false one must also remove the tip set
    // just before.
    m_box->SetToolTipText("Another tip", false);
    EXPECT_EQ(m_box->toolTip(), "") << "an inactive tip shows nothing";
}

// With the list down the field keeps the keyboard. Keys go where the window
// system sends them: while the list is open, to its popup.
class CommandComboListTest : public CommandComboTest
{
protected:
    void SetUp() override
    {
        // The base class creates the box, so it has to run before any history can be added.
        CommandComboTest::SetUp();
        SetHistory({"dir", "echo b2", "ls"});
    }

    void OpenList()
    {
        m_box->showPopup();
        ASSERT_TRUE(QTest::qWaitFor([&] { return m_box->view()->isVisible(); })) << "the list did not open";
        // What opening the list posted runs before the user types.
        QCoreApplication::processEvents();
    }

    // An open list is a popup window of its own and receives the keyboard input. Without a popup
    // the test window does.
    QWindow *KeyWindow()
    {
        QWidget *popup = QApplication::activePopupWidget();
        return (popup ? popup : static_cast<QWidget *>(&m_window))->windowHandle();
    }

    void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // Sending to the window and not to a widget lets Qt choose the receiver, so the keys take
        // the path through the popup that real input takes.
        QTest::keyClick(KeyWindow(), key, modifiers);
    }

    void Type(const char *text)
    {
        // The window is looked up anew for each character, because a key may open or close the
        // list.
        for (const char *c = text; *c != '\0'; ++c) {
            QTest::keyClick(KeyWindow(), *c);
        }
    }

    // The view's current index, which is the marked row of the open list. It is read apart from
    // the box's own currentIndex(), as the two are set separately.
    QString Highlighted() const { return m_box->view()->currentIndex().data().toString(); }
};

struct ListKeysCase {
    const char *name;
    const char *typed;
    // Pressed after `typed`, while the list is still meant to be open.
    Qt::Key then; // Qt::Key_unknown: nothing further
    std::vector<std::string> events;
    const char *text;
    QStringList history;
    bool listOpen;
};

void PrintTo(const ListKeysCase &c, std::ostream *os)
{
    *os << c.name;
}

class CommandComboListKeysTest : public CommandComboListTest, public ::testing::WithParamInterface<ListKeysCase>
{
};

TEST_P(CommandComboListKeysTest, FieldKeepsItsKeys)
{
    const ListKeysCase &c = GetParam();
    OpenList();
    Type(c.typed);
    if (c.then != Qt::Key_unknown) {
        Key(c.then);
    }

    EXPECT_EQ(m_listener.events, c.events) << c.name;
    EXPECT_EQ(m_box->GetWindowText(), c.text) << c.name;
    EXPECT_EQ(m_box->History(), c.history) << c.name;
    EXPECT_EQ(m_box->view()->isVisible(), c.listOpen) << c.name;
}

// Has to match the entries that CommandComboListTest::SetUp() adds, in sorted order. Cases in
// which nothing new is entered expect exactly this list.
const QStringList kListHistory{"dir", "echo b2", "ls"};

// With the list down, characters still go into the field and complete there, and Enter sends the
// field's text. F4 does two things, because Qt's combo box closes its list on that key while the
// listeners must still get it; F1 leaves the list open. Escape closes the list but keeps "ls", the
// completion of "l".
INSTANTIATE_TEST_SUITE_P(
    ListOpen, CommandComboListKeysTest,
    ::testing::Values(
        ListKeysCase{"typing goes into the field and completes", "echo b", Qt::Key_unknown, {}, "echo b2",
                     kListHistory, true},
        ListKeysCase{"Enter delivers a new command, adds it and closes the list", "pwd", Qt::Key_Return,
                     {"command:pwd"}, "pwd", {"dir", "echo b2", "ls", "pwd"}, false},
        ListKeysCase{"Enter delivers the completed entry", "ec", Qt::Key_Return, {"command:echo b2"}, "echo b2",
                     kListHistory, false},
        ListKeysCase{"F1 is delivered", "", Qt::Key_F1, {"key:F1"}, "", kListHistory, true},
        ListKeysCase{"F4 is delivered and closes the list", "", Qt::Key_F4, {"key:F4"}, "", kListHistory, false},
        ListKeysCase{"Escape closes the list and keeps the field", "l", Qt::Key_Escape, {}, "ls", kListHistory,
                     false}));

TEST_F(CommandComboListTest, CompletionSelectsTheEntryInTheList)
{
    Type("echo b");
    ASSERT_EQ(m_box->GetWindowText(), "echo b2");
    // The sorted entries are "dir", "echo b2" and "ls", so index 1 is the completed one.
    EXPECT_EQ(m_box->currentIndex(), 1) << "the completed entry is the list's selection";

    OpenList();
    EXPECT_EQ(Highlighted(), "echo b2") << "the open list highlights the completed entry";
    Key(Qt::Key_Escape);

    // Escape has closed the list, so this steps in the closed box, from index 1 to "ls" at index
    // 2. Had the completion not set the index, the step would start elsewhere.
    Key(Qt::Key_Down);
    EXPECT_EQ(m_box->GetWindowText(), "ls") << "Down goes on from the completed entry";
}

TEST_F(CommandComboListTest, ArrowsInTheOpenListStepFromTheCompletion)
{
    OpenList();
    Type("echo");
    ASSERT_EQ(Highlighted(), "echo b2");
    // Down goes from "echo b2" to "ls", and the two Ups below go back over "echo b2" to "dir". The
    // field and the highlight have to move together, and the list has to stay open.
    Key(Qt::Key_Down);
    EXPECT_EQ(m_box->GetWindowText(), "ls");
    EXPECT_EQ(Highlighted(), "ls");
    Key(Qt::Key_Up);
    Key(Qt::Key_Up);
    EXPECT_EQ(m_box->GetWindowText(), "dir");
    EXPECT_EQ(Highlighted(), "dir");
    EXPECT_TRUE(m_box->view()->isVisible());
}

// The terminal's control keys go on to the parent, unless the field has a
// use for them.
TEST_F(CommandComboTest, ControlKeysReachTheParentUnlessTheFieldUsesThem)
{
    struct ControlCase {
        const char *name;
        const char *text;
        bool selectAll;
        Qt::Key key;
        bool reachesParent;
    };
    // Ctrl+C and Ctrl+D depend on the field: with a selection Ctrl+C copies, and with text in the
    // field Ctrl+D stays in the box. Ctrl+Z and Ctrl+Backslash go to the parent even though a line
    // edit would take Ctrl+Z as undo.
    const ControlCase cases[] = {
        {"Ctrl+C without a selection", "ls", false, Qt::Key_C, true},
        {"Ctrl+C with a selection copies", "ls -l", true, Qt::Key_C, false},
        {"Ctrl+D in an empty field", "", false, Qt::Key_D, true},
        {"Ctrl+D with text in the field", "ls", false, Qt::Key_D, false},
        {"Ctrl+Z", "ls", false, Qt::Key_Z, true},
        {"Ctrl+Backslash", "", false, Qt::Key_Backslash, true},
    };
    for (const ControlCase &c : cases) {
        // A known value, so that an unwanted copy shows up as a changed clipboard.
        QApplication::clipboard()->setText("before");
        m_box->SetWindowText(c.text);
        if (c.selectAll) {
            Field()->selectAll();
        }
        m_window.keys.clear();

        QTest::keyClick(Focused(), c.key, Qt::ControlModifier);

        const std::vector<QKeyCombination> expected =
            c.reachesParent ? std::vector<QKeyCombination>{QKeyCombination(Qt::ControlModifier, c.key)}
                            : std::vector<QKeyCombination>{};
        EXPECT_EQ(m_window.keys, expected) << c.name;
        EXPECT_EQ(QApplication::clipboard()->text(), c.selectAll ? QString(c.text) : QString("before")) << c.name;
        EXPECT_TRUE(m_listener.events.empty()) << c.name;
    }
    // The typed "x" gives the field something to undo. If Ctrl+Z reached the line edit's undo, the
    // text would fall back to "ls".
    m_box->SetWindowText("ls");
    QTest::keyClicks(Focused(), "x");
    QTest::keyClick(Focused(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(m_box->GetWindowText(), "lsx") << "Ctrl+Z is the terminal's, not the field's undo";
}

TEST_F(CommandComboTest, CtrlCInterruptsUnlessTheUserSelected)
{
    SetHistory({"dir /w"});
    QApplication::clipboard()->setText("before");
    // Completes to "dir /w" with "ir /w" selected. That selection was made by the box, so Ctrl+C
    // must not take it for something to copy.
    QTest::keyClicks(Focused(), "d");
    ASSERT_EQ(Field()->selectedText(), "ir /w") << "the offered completion";
    m_window.keys.clear();
    QTest::keyClick(Focused(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(m_window.keys, std::vector<QKeyCombination>{QKeyCombination(Qt::ControlModifier, Qt::Key_C)})
        << "the completion is no selection of the user's: Ctrl+C interrupts";
    EXPECT_EQ(QApplication::clipboard()->text(), "before");

    // The user changes the selection: now it is theirs, and Ctrl+C copies.
    QTest::keyClick(Focused(), Qt::Key_Left, Qt::ShiftModifier);
    m_window.keys.clear();
    QTest::keyClick(Focused(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_TRUE(m_window.keys.empty());
    EXPECT_EQ(QApplication::clipboard()->text(), "ir /");

    // The terminal's copy and paste keys.
    Field()->selectAll();
    // With Shift the keys are the field's in any case: they copy and paste and are not passed on
    // to the parent.
    QTest::keyClick(Focused(), Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), "dir /w");
    QApplication::clipboard()->setText("pasted");
    m_box->SetWindowText("");
    QTest::keyClick(Focused(), Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(m_box->GetWindowText(), "pasted");
    EXPECT_TRUE(m_window.keys.empty()) << "neither reaches the parent";
}

TEST_F(CommandComboTest, MenuKeyAndShiftF10OpenTheContextMenu)
{
    // A menu does not own actions added to it, so this one lives on the stack and has to outlast
    // the menus that show it.
    QAction interrupt("Interrupt");
    m_box->SetExtraContextActions({&interrupt});
    for (const QKeyCombination keys : {QKeyCombination(Qt::Key_Menu), QKeyCombination(Qt::ShiftModifier, Qt::Key_F10)}) {
        m_window.keys.clear();
        QTest::keyClick(Focused(), keys.key(), keys.keyboardModifiers());
        // The menu is looked at after keyClick() has returned, so the box has to open it without
        // waiting for it to close. A blocking menu would hang the test here.
        auto *shown = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        ASSERT_NE(shown, nullptr) << "no menu for " << QKeySequence(keys).toString().toStdString();
        QStringList texts;
        for (const QAction *action : shown->actions()) {
            texts.append(action->text());
        }
        EXPECT_TRUE(texts.contains("Keep History")) << texts.join('|').toStdString();
        EXPECT_TRUE(shown->actions().contains(&interrupt));
        // Closed before the next round, where activePopupWidget() could otherwise find this menu
        // again and hide that the second key opened none.
        shown->close();
        EXPECT_TRUE(m_window.keys.empty());
        EXPECT_TRUE(m_listener.events.empty()) << "Shift+F10 is no function key for the listeners";
    }
    // The window system turns the Menu key into a request to the box itself.
    QContextMenuEvent request(QContextMenuEvent::Keyboard, QPoint(0, 0), m_box->mapToGlobal(QPoint(0, 0)));
    // Sent straight to the box, since a request that arrives there does not pass through the
    // field's own handling.
    QCoreApplication::sendEvent(m_box, &request);
    auto *shown = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(shown->actions().contains(&interrupt)) << "the field's plain menu instead of the box's";
    shown->close();
}

class CommandComboTabTest : public CommandComboTest
{
protected:
    void SetUp() override
    {
        CommandComboTest::SetUp();
        // Three names chosen for two outcomes: "be" fits "beta" alone, while "alp" fits a file and
        // a folder that share no more than "alpha".
        std::ofstream(m_folder.File("alpha.txt")) << "a";
        std::filesystem::create_directory(m_folder.File("alphabet"));
        std::ofstream(m_folder.File("beta")) << "b";
        m_box->SetCompletionFolder([this] { return QString::fromStdString(m_folder.Path()); });
    }

    // Types `text` and presses Tab; true once the completion has had its say.
    void TypeAndTab(const char *text)
    {
        m_box->SetWindowText("");
        QTest::keyClicks(Focused(), text);
        // Taken after typing and before Tab, so that a difference can come from the completion
        // alone.
        const QString before = m_box->lineEdit()->text();
        // The answer may arrive after the key press has returned. The wait ends at the first of
        // three outcomes: the text changed, choices are offered, or the focus moved on. It gives
        // up after 3000 ms.
        QTest::keyClick(Focused(), Qt::Key_Tab);
        // The caller looks at the outcome.
        (void)QTest::qWaitFor([&] { return Field()->text() != before || !m_box->CompletionChoices().isEmpty() || !m_box->hasFocus(); },
                        3000);
    }

    TempFolder m_folder;
};

TEST_F(CommandComboTabTest, CompletesNamesInTheShellsFolder)
{
    TypeAndTab("cat be");
    EXPECT_EQ(m_box->GetWindowText(), "cat beta");
    EXPECT_TRUE(m_box->hasFocus());

    TypeAndTab("ls alp");
    EXPECT_EQ(m_box->GetWindowText(), "ls alpha") << "the beginning both share";
    // A folder is offered with a trailing slash, which is also inserted when it is picked.
    EXPECT_EQ(m_box->CompletionChoices(), (QStringList{"alpha.txt", "alphabet/"}));
    // Picked with the arrows and Enter; Enter runs nothing.
    QWidget *popup = QApplication::activePopupWidget();
    ASSERT_NE(popup, nullptr);
    // The first choice is highlighted from the start, so a single Down reaches "alphabet/".
    QTest::keyClick(popup, Qt::Key_Down);
    QTest::keyClick(popup, Qt::Key_Return);
    EXPECT_EQ(m_box->GetWindowText(), "ls alphabet/");
    EXPECT_TRUE(m_box->CompletionChoices().isEmpty());
    EXPECT_TRUE(m_listener.events.empty()) << "Enter in the list picks, it sends nothing";

    // Typing on with the list open goes to the field.
    TypeAndTab("ls alp");
    ASSERT_NE(QApplication::activePopupWidget(), nullptr);
    // The open list holds the keyboard, so it has to pass the character on to the field, after the
    // shared beginning "ls alpha", and close, as the old choices no longer fit the text.
    QTest::keyClicks(QApplication::activePopupWidget(), "h");
    EXPECT_EQ(m_box->GetWindowText(), "ls alphah");
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
}

TEST_F(CommandComboTabTest, NothingToCompleteMovesTheFocus)
{
    // No word at all, an empty word after a space, and a word that no name begins with. An empty
    // word offers nothing, although every name in the folder would fit it.
    for (const char *text : {"", "cat ", "cat zz"}) {
        m_box->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([&] { return m_box->hasFocus(); }));
        TypeAndTab(text);
        // Waits, because the box may learn that nothing matches only after the folder has been
        // read, and the focus moves then.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !m_box->hasFocus(); }, 3000)) << "Tab after \"" << text << "\"";
        EXPECT_EQ(m_box->GetWindowText(), text);
    }
    // Shift+Tab always moves the focus.
    m_box->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_box->hasFocus(); }));
    // This text would complete to "cat beta" on plain Tab, so an unchanged field shows that
    // Shift+Tab does not start a completion.
    m_box->SetWindowText("cat be");
    QTest::keyClick(Focused(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_FALSE(m_box->hasFocus());
    EXPECT_EQ(m_box->GetWindowText(), "cat be");
}

TEST_F(CommandComboTabTest, OnlyAtTheShellsPrompt)
{
    m_box->SetProgram("python3");
    // At the shell's prompt the same keys give "cat beta". Here Tab falls back to moving the
    // focus.
    TypeAndTab("cat be");
    EXPECT_EQ(m_box->GetWindowText(), "cat be") << "a program's prompt takes no file names of the shell's";
    EXPECT_FALSE(m_box->hasFocus());
    m_box->SetProgram(QString());
    // Tab moved the focus away above, and the typing in TypeAndTab() needs it back in the box.
    m_box->setFocus();
    m_box->SetPasswordMode(true);
    TypeAndTab("be");
    EXPECT_EQ(Field()->text(), "be") << "a secret is not looked up";
}

TEST_F(CommandComboTabTest, AHundredThousandNamesNeverFreezeTheWindow)
{
    // Links, so that each name that matches costs a look at the file.
    const std::string many = m_folder.File("many");
    std::filesystem::create_directory(many);
    for (int i = 0; i < 100000; ++i) {
        // A relative link target is resolved from the link's own folder, so "../beta" leads from
        // "many" back to the file the fixture created.
        std::filesystem::create_symlink("../beta", many + "/file" + std::to_string(i));
    }
    // The window's thread's own processor time between two ticks: time it
    // spent working there is the window not answering; time it spent
    // waiting for a processor that a loaded machine gave to others is not.
    const auto workedMs = [] {
        timespec now{};
        ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        // Milliseconds of processor time: 2 s and 350,000,000 ns give 2350.
        return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
    };
    qint64 lastTick = workedMs();
    qint64 longestGap = 0;
    int ticks = 0;
    QTimer ticker;
    // Runs on the window's thread, and only when its event loop gets a turn. A stretch of work
    // that blocks the loop therefore appears whole in the next difference.
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        longestGap = std::max(longestGap, workedMs() - lastTick);
        lastTick = workedMs();
        ++ticks;
    });
    ticker.start(10);
    m_box->SetWindowText("cat many/fi");
    QTest::keyClick(Focused(), Qt::Key_Tab);
    // Turns the event loop until the text changes or the status bar has something to say, for at
    // most 5000 ms.
    const bool answered = QTest::qWaitFor([&] { return m_box->GetWindowText() != "cat many/fi" || !m_box->StatusText().isEmpty(); }, 5000);
    ticker.stop();
    ASSERT_TRUE(answered) << "Tab neither completed nor gave up";
    // Without a single tick `longestGap` would still be 0 and the limit below would hold without
    // having measured anything.
    EXPECT_GT(ticks, 0);
    EXPECT_LT(longestGap, 250) << "the window worked that long between two ticks while the folder was read";
    // Either the common beginning with a word about the many names, or a
    // word that it gave up.
    const std::string status = m_box->StatusText().toStdString();
    EXPECT_TRUE(m_box->GetWindowText() == "cat many/file" || status.find("gave up") != std::string::npos)
        << m_box->GetWindowText() << " / " << status;
}

// Whether a process of the same user, without the right to trace any
// process it likes (root's is dropped), can open the memory of a copy of
// this process. The reader is the copy's parent, as a debugger would be.
bool CopyOfThisProcessIsReadable()
{
    // Two nested forks: the first child gives up the tracing right and acts as the reader, and its
    // own child is the copy to be read. Dropping the right in a child leaves the test process with
    // its privileges.
    const pid_t reader = ::fork();
    if (reader == 0) {
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct data[2] = {};
        if (::syscall(SYS_capget, &header, data) == 0) {
            // Each element holds 32 capabilities, so number 19, CAP_SYS_PTRACE, is bit 19 of
            // element 0. It is cleared from the permitted set too, as a process may raise again
            // whatever is still permitted.
            data[CAP_SYS_PTRACE / 32].effective &= ~(1u << (CAP_SYS_PTRACE % 32));
            data[CAP_SYS_PTRACE / 32].permitted &= ~(1u << (CAP_SYS_PTRACE % 32));
            ::syscall(SYS_capset, &header, data);
        }
        // Keeps the copy alive while its memory is opened. The copy blocks in read() until no
        // write end is left, which is why it closes its own first; otherwise it would wait for
        // itself.
        int hold[2];
        if (::pipe(hold) != 0) {
            std::_Exit(2);
        }
        const pid_t copy = ::fork();
        if (copy == 0) {
            // The copy keeps its memory, and whatever it holds, until told.
            char byte = 0;
            ::close(hold[1]);
            (void)!::read(hold[0], &byte, 1);
            // _Exit() skips exit handlers and static destructors, which belong to the test process
            // this was forked from.
            std::_Exit(0);
        }
        // The kernel checks the access when the file is opened, so no byte has to be read. It has
        // to happen before the pipe is closed below, because the copy may end from then on.
        const int memory = ::open(("/proc/" + std::to_string(copy) + "/mem").c_str(), O_RDONLY);
        ::close(hold[1]);
        ::waitpid(copy, nullptr, 0);
        // Exit code 0 means that the memory could be opened and 1 that it could not. A failed
        // pipe() ends with 2, which the caller counts as not readable as well.
        std::_Exit(memory >= 0 ? 0 : 1);
    }
    int status = 0;
    ::waitpid(reader, &status, 0);
    // A reader ended by a signal counts as not readable, which is why WIFEXITED is tested before
    // the exit code is used.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST_F(CommandComboTest, WhileASecretIsTypedNoOtherProcessReadsTheMemory)
{
    // Taken first as a baseline. Where the system forbids such reads altogether, the check in
    // password mode would succeed without the box having done anything.
    ASSERT_TRUE(CopyOfThisProcessIsReadable()) << "the reader cannot read a copy even without a secret";
    m_box->SetPasswordMode(true);
    QTest::keyClicks(Focused(), "hunter2-Secret");
    EXPECT_FALSE(CopyOfThisProcessIsReadable()) << "the secret could be read from the process's memory";
    // The dumpable flag governs core files as well as who may open the process's memory, and a
    // forked copy starts with the same value.
    EXPECT_EQ(::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0), 0) << "a core file would hold the secret";
    PressEnter();
    m_box->SetPasswordMode(false);
    // Leaving the mode has to restore the flag, or debuggers and core files would stay shut out
    // for the rest of the run.
    EXPECT_TRUE(CopyOfThisProcessIsReadable()) << "the process stays closed after the secret";
    EXPECT_EQ(::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0), 1);
}

// Whether this process's writable memory holds `secret` as the field holds
// it (UTF-16). The pattern is kept scrambled, so that it does not find
// itself.
bool MemoryHoldsUtf16(const std::string &secret)
{
    // The pattern is stored XORed, and memory is XORed in the same way while comparing. An "a"
    // (0x61) is stored as 0x3b and the zero byte after it as 0x5a, so the pattern's own buffer
    // does not match.
    constexpr unsigned char kScramble = 0x5a;
    std::vector<unsigned char> pattern;
    // Handles ASCII text in little-endian UTF-16, one character byte followed by a zero. The
    // caller's std::string has no such zeros between its characters and is therefore not found.
    for (const char c : secret) {
        pattern.push_back(static_cast<unsigned char>(c) ^ kScramble);
        pattern.push_back(0 ^ kScramble);
    }
    std::ifstream maps("/proc/self/maps");
    const int memory = ::open("/proc/self/mem", O_RDONLY);
    std::string line;
    bool found = false;
    std::vector<unsigned char> block;
    while (!found && std::getline(maps, line)) {
        unsigned long start = 0;
        unsigned long end = 0;
        // Room for the four letters, such as "rw-p", and the terminating zero. The letter at index
        // 1 tells whether the region is writable.
        char permissions[5] = {};
        if (std::sscanf(line.c_str(), "%lx-%lx %4s", &start, &end, permissions) != 3 || permissions[1] != 'w'
            || line.find("[v") != std::string::npos || end - start > (256ul << 20)) {
            // The kernel's own pages, and a sanitizer's vast shadow maps, hold no string of ours.
            continue;
        }
        block.resize(end - start);
        // In /proc/self/mem the file offset is the address. A region that cannot be read gives -1,
        // which the `got > 0` in the loop passes over, and a short read is searched as far as it
        // goes.
        const ssize_t got = ::pread(memory, block.data(), block.size(), off_t(start));
        // The bound keeps the whole pattern inside the bytes read. A hit ends this loop and the
        // one over the regions.
        for (ssize_t at = 0; got > 0 && !found && at + ssize_t(pattern.size()) <= got; ++at) {
            std::size_t same = 0;
            while (same < pattern.size() && (block[std::size_t(at) + same] ^ kScramble) == pattern[same]) {
                ++same;
            }
            found = same == pattern.size();
        }
    }
    ::close(memory);
    return found;
}

TEST_F(CommandComboTest, ASentSecretIsWipedFromTheField)
{
    // The view clears the field once it has sent a command.
    ClearingListener clearing(m_box, nullptr);
    // The box keeps a command in the field after Enter, so without this listener the text would
    // still be there when the memory is searched.
    m_box->AddListener(&clearing);
    m_box->SetPasswordMode(true);
    const std::string secret = "Zq9-hunter-7Xw";
    // Sent as single characters. Converting the whole text to a QString for keyClicks() would put
    // a UTF-16 copy into memory that the box knows nothing about.
    for (const char c : secret) {
        QTest::keyClick(Focused(), c);
    }
    // Proves that the search finds the text while the field holds it; without that, finding
    // nothing after Enter would mean little.
    ASSERT_TRUE(MemoryHoldsUtf16(secret)) << "the search does not see the field's text";
    PressEnter();
    EXPECT_FALSE(MemoryHoldsUtf16(secret)) << "the sent secret is still in memory";
}

TEST_F(CommandComboTest, PasswordModeHidesAndRecordsNothing)
{
    SetHistory({"dir"});
    m_box->SetPasswordMode(true);
    ASSERT_TRUE(m_box->IsPasswordMode());

    QTest::keyClicks(Focused(), "d3cret");
    EXPECT_EQ(m_box->GetWindowText(), "d3cret") << "no completion from the history";
    // The style chooses the bullet, so it is asked for and not written down; six of them stand for
    // the six characters typed.
    const QChar bullet(Field()->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, Field()));
    EXPECT_EQ(Field()->displayText(), QString(6, bullet)) << "the field shows bullets";
    PressEnter();
    // Delivery and recording are separate: the listener has to receive the text, since the session
    // needs it, while the list and the commands run stay as they were.
    EXPECT_EQ(m_listener.events, std::vector<std::string>{"command:d3cret"}) << "Enter still delivers";
    EXPECT_EQ(m_box->History(), QStringList{"dir"});
    EXPECT_TRUE(m_box->CommandsRun().isEmpty());

    QTest::keyClick(Focused(), Qt::Key_Up, Qt::ControlModifier);
    EXPECT_EQ(m_box->GetWindowText(), "d3cret") << "no recall in password mode";
    QTest::keyClick(Focused(), Qt::Key_R, Qt::ControlModifier);
    EXPECT_TRUE(m_box->StatusText().isEmpty()) << "no search in password mode";

    // Clearing must also empty the undo stack, as a line edit could otherwise bring the text back
    // in plain letters once the echo mode is normal.
    m_box->SetPasswordMode(false);
    EXPECT_EQ(m_box->GetWindowText(), "") << "leaving the mode clears the field";
    EXPECT_FALSE(Field()->isUndoAvailable()) << "the secret cannot come back through undo";
    EXPECT_EQ(Field()->echoMode(), QLineEdit::Normal);
    // The entry "dir" was added without running, so the recall has nothing to offer. Any text here
    // would have to be the one typed in password mode.
    QTest::keyClick(Focused(), Qt::Key_Up, Qt::ControlModifier);
    EXPECT_EQ(m_box->GetWindowText(), "") << "the secret was never recorded for recall";
}

TEST_F(CommandComboTest, RecallWalksTheCommandsInTheOrderTheyRan)
{
    // Leaves the recall order "cd /tmp", "ls": the second "ls" replaces the place of the first.
    for (const char *command : {"ls", "cd /tmp", "ls"}) {
        m_box->SetWindowText(command);
        PressEnter();
        m_box->SetWindowText(""); // as the view does
    }
    // A draft that was not sent. The recall has to keep it when it starts and give it back when
    // Down goes past the newest command.
    QTest::keyClicks(Focused(), "ec");
    const auto recall = [&](Qt::Key key) {
        QTest::keyClick(Focused(), key, Qt::ControlModifier);
        return m_box->GetWindowText();
    };
    EXPECT_EQ(recall(Qt::Key_Up), "ls");
    EXPECT_EQ(recall(Qt::Key_Up), "cd /tmp") << "a command run twice is met at its latest place only";
    EXPECT_EQ(recall(Qt::Key_Up), "cd /tmp") << "the oldest stays";
    EXPECT_EQ(recall(Qt::Key_Down), "ls");
    EXPECT_EQ(recall(Qt::Key_Down), "ec") << "what was typed comes back past the newest";
    EXPECT_EQ(m_listener.events.size(), 3u) << "recall delivers nothing";
}

// Ctrl+R in the box; `keys` as for PressKeys.
struct SearchCase {
    const char *name;
    // In the field before the first key. It serves as the first pattern, and Escape brings it
    // back.
    const char *draft;
    const char *keys;
    std::vector<std::string> events;
    // While the search is open this is the pattern, not the match; the match enters the field when
    // the search ends with one.
    const char *text;
    const char *status;
};

void PrintTo(const SearchCase &c, std::ostream *os)
{
    *os << c.name;
}

class CommandComboSearchTest : public CommandComboTest, public ::testing::WithParamInterface<SearchCase>
{
protected:
    void SetUp() override
    {
        CommandComboTest::SetUp();
        // Run from oldest to newest, so a search looks at "ls", "Make install", "git status" and
        // "make test" in that order.
        for (const char *command : {"make test", "git status", "Make install", "ls"}) {
            m_box->SetWindowText(command);
            PressEnter();
        }
        // Drops the four deliveries from the setup, so that a case lists only what its own keys
        // caused.
        m_listener.events.clear();
    }
};

TEST_P(CommandComboSearchTest, Keys)
{
    const SearchCase &c = GetParam();
    m_box->SetWindowText(c.draft);
    // Created after the draft is set, so that the signals counted come from the keys of the case.
    QSignalSpy statusChanges(m_box, &CCommandCombo::StatusTextChanged);

    PressKeys(c.keys);

    EXPECT_EQ(m_listener.events, c.events) << c.name;
    EXPECT_EQ(m_box->GetWindowText(), c.text) << c.name;
    EXPECT_EQ(m_box->StatusText(), c.status) << c.name;
    EXPECT_FALSE(statusChanges.isEmpty()) << c.name << ": the status bar is told";
}

// "mak" first meets "Make install", and a second Ctrl+R goes on to the older "make test". "makx"
// matches nothing until Backspace shortens it again. Enter without a match sends nothing and
// leaves the search open, as the remaining status shows. The left arrow ends the search with the
// match in the field and delivers nothing.
INSTANTIATE_TEST_SUITE_P(
    Search, CommandComboSearchTest,
    ::testing::Values(
        SearchCase{"the most recent command containing the pattern, in any case", "", "^mak\n",
                   {"command:Make install"}, "Make install", ""},
        SearchCase{"Ctrl+R again finds the next older one", "", "^mak^\n", {"command:make test"}, "make test", ""},
        SearchCase{"a match anywhere in the command", "", "^stat\n", {"command:git status"}, "git status", ""},
        SearchCase{"the status bar shows the pattern", "", "^mak", {}, "mak", "History search: mak"},
        SearchCase{"Backspace edits the pattern", "", "^makx\b\n", {"command:Make install"}, "Make install", ""},
        SearchCase{"Escape gives the field back as it was", "half", "^mak\x1b", {}, "half", ""},
        SearchCase{"Enter without a match runs nothing", "", "^zzz\n", {}, "zzz", "History search: zzz"},
        SearchCase{"the field's text is the first pattern", "git", "^\n", {"command:git status"}, "git status", ""},
        SearchCase{"another key takes the match into the field", "", "^git<", {}, "git status", ""}));

TEST_F(CommandComboTest, SearchShowsTheMatchMarkedBesideThePattern)
{
    // The newer "ls" does not contain the pattern, so the search has to go past it.
    for (const char *command : {"echo <b> & more", "ls"}) {
        m_box->SetWindowText(command);
        PressEnter();
    }
    m_box->SetWindowText("");
    QTest::keyClick(Focused(), Qt::Key_R, Qt::ControlModifier);
    // Typed directly because PressKeys() would turn the first character into the left arrow. The
    // capital letter still has to match the lower-case one in the command.
    QTest::keyClicks(Focused(), "<B>");

    QLabel *shown = nullptr;
    // The box may have other labels among its children, so the visible one is taken as the one
    // that shows the match.
    for (QLabel *label : m_box->findChildren<QLabel *>()) {
        if (label->isVisible()) {
            shown = label;
        }
    }
    ASSERT_NE(shown, nullptr) << "the match is shown while searching";
    // The label shows rich text. The command's own brackets and ampersand have to be escaped piece
    // by piece around the marking, or they would be read as formatting and vanish from the
    // display.
    EXPECT_EQ(shown->text(), "echo <b><u>&lt;b&gt;</u></b> &amp; more") << "marked, and the command's own text escaped";

    QTest::keyClick(Focused(), Qt::Key_Escape);
    // The label is hidden and not deleted when the search ends, so the pointer may still be used
    // here.
    EXPECT_FALSE(shown->isVisible());
}

TEST_F(CommandComboTest, ContextMenuEndsWithKeepHistoryAndTheExtraActions)
{
    QAction interrupt("Interrupt");
    QAction endOfInput("Send End of Input");
    m_box->SetExtraContextActions({&interrupt, &endOfInput});

    // The caller owns the menu. It is declared after the two actions and therefore destroyed
    // before them.
    std::unique_ptr<QMenu> menu(m_box->CreateContextMenu());
    const QList<QAction *> actions = menu->actions();
    ASSERT_GE(actions.size(), 5);
    // Counted from the end, since the entries before these five are not this test's concern and
    // their number may vary. The assertion above keeps the start index from going negative.
    const QList<QAction *> last = actions.mid(actions.size() - 5);
    EXPECT_TRUE(last[0]->isSeparator());
    EXPECT_EQ(last[1]->text(), "Keep History");
    EXPECT_TRUE(last[1]->isCheckable());
    EXPECT_TRUE(last[2]->isSeparator());
    EXPECT_EQ(last[3], &interrupt);
    EXPECT_EQ(last[4], &endOfInput);

    EXPECT_FALSE(m_box->IsKeepHistory()) << "off until asked for";
    // Triggering a checkable action toggles it, and the box's setting has to follow without any
    // further call.
    last[1]->trigger();
    EXPECT_TRUE(m_box->IsKeepHistory());

    // A right click on the field shows this menu, not the field's own.
    QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(5, 5), Field()->mapToGlobal(QPoint(5, 5)));
    // Goes to the field and not to the box: a line edit would answer this event with its own
    // standard menu unless the box steps in.
    QCoreApplication::sendEvent(Field(), &click);
    auto *shown = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    ASSERT_NE(shown, nullptr) << "no menu opened";
    EXPECT_TRUE(shown->actions().contains(&interrupt));
    shown->close();
}

} // namespace
