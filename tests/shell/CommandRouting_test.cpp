// Where the menu's, toolbar's and keys' commands go: New from the menu only
// starts a session, Ctrl+N re-initialises the document, and the keys of
// commands nobody handles are left to the widget with the focus.

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QKeyEvent>
#include <QTest>

#include "shell/CMainFrame.h"
#include "shell/ResourceIds.h"
#include "support/ShellTestApp.h"

namespace {

// Starts a shell with its window active and the field focused, so a test can send a command by id
// or press a key in the field. The tests then read the outcome from the shell's record: the
// commands that reached the view, the number of initial updates and the dialogs shown.
class CommandRoutingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Shortcuts depend on the active window, so the key tests need more than a shell that has
        // merely started.
        m_shell.StartActive();
        // The baseline for the counts below, where 1 means that the document was not
        // re-initialised and 2 that it was once. A failure here skips the test body.
        ASSERT_EQ(m_shell.Record().initialUpdates, 1) << "start-up gives the view one initial update";
        Field()->setFocus();
    }

    // Valid after SetUp, since the frame does not exist before the shell has started.
    CMainFrame &Frame() { return *m_shell.Frame(); }
    QLineEdit *Field() { return m_shell.View()->Field(); }

    ShellTestApp m_shell;
};

TEST_F(CommandRoutingTest, FileNewStartsASessionWithoutReinitialisingTheDocument)
{
    m_shell.TriggerCommand(ID_CONSOLE_NEW);
    // Compares the whole list, so a command sent twice fails as well.
    EXPECT_EQ(m_shell.Record().commands, std::vector<UINT>{ID_CONSOLE_NEW});
    EXPECT_EQ(m_shell.Record().initialUpdates, 1);
}

TEST_F(CommandRoutingTest, CtrlNReinitialisesTheDocumentAndRerunsTheInitialUpdate)
{
    // The key goes to the focused field, and the window's shortcut must take it from there.
    QTest::keyClick(Field(), Qt::Key_N, Qt::ControlModifier);
    EXPECT_EQ(m_shell.Record().initialUpdates, 2);
    EXPECT_TRUE(m_shell.Record().commands.empty()) << "Ctrl+N must not send the menu's New";
    // Re-initialising must not swap the view: the shell's view is still the one that the frame
    // reports as active.
    EXPECT_EQ(m_shell.View(), m_shell.Frame()->GetActiveView()) << "the same view is reused";
    EXPECT_EQ(Frame().windowTitle().toStdString(), "Untitled - Wixen");
}

TEST_F(CommandRoutingTest, ColoursGoesToTheView)
{
    m_shell.TriggerCommand(ID_VIEW_COLOURS);
    EXPECT_EQ(m_shell.Record().commands, std::vector<UINT>{ID_VIEW_COLOURS});
}

// Keys of commands that nobody handles: they send nothing, and the focused
// field still gets them (the command box reports F6 to its listeners).
struct UnhandledKey {
    const char *name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
};

void PrintTo(const UnhandledKey &key, std::ostream *out)
{
    *out << key.name;
}

// Counts the presses of one key that reach a widget.
class KeyPressCounter : public QObject
{
public:
    // Installed on the field as an event filter, it sees events before the field handles them.
    explicit KeyPressCounter(Qt::Key key)
        : m_key(key)
    {
    }
    int Count() const { return m_count; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Qt first offers a key as a ShortcutOverride event, which has a type of its own, so one
        // press that gets through counts once. Checking the type first also makes the cast valid.
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == m_key) {
            ++m_count;
        }
        // The base class returns false, so the event goes on to the field and counting does not
        // change what the key does.
        return QObject::eventFilter(watched, event);
    }

private:
    Qt::Key m_key;
    int m_count = 0;
};

// Adds the parameter through WithParamInterface because the fixture already derives from Test;
// TestWithParam would bring in a second Test base.
class UnhandledKeyTest : public CommandRoutingTest, public ::testing::WithParamInterface<UnhandledKey>
{
};

TEST_P(UnhandledKeyTest, SendsNoCommand)
{
    // Selected text gives the cut, copy and delete keys something to act on.
    Field()->setText(QStringLiteral("some text"));
    Field()->selectAll();
    // Taken before the key press, so the test need not know what the caption says.
    const QString caption = Frame().windowTitle();
    KeyPressCounter counter(GetParam().key);
    Field()->installEventFilter(&counter);
    QTest::keyClick(Field(), GetParam().key, GetParam().modifiers);
    // Removed before the checks, so the count covers this one key press.
    Field()->removeEventFilter(&counter);
    // A key claimed by a window shortcut would not arrive as a key press, leaving the count at 0.
    EXPECT_EQ(counter.Count(), 1) << GetParam().name << " was taken by the window instead of the field";
    EXPECT_TRUE(m_shell.Record().commands.empty()) << GetParam().name << " sent a command to the view";
    EXPECT_EQ(m_shell.Record().initialUpdates, 1) << GetParam().name;
    EXPECT_TRUE(m_shell.DialogsShown().isEmpty()) << GetParam().name << " opened a dialog";
    EXPECT_EQ(Frame().windowTitle(), caption);
}

// Pairs the two usual keys of an edit command, such as Ctrl+X and Shift+Delete for cut, since
// either could be bound to the window separately. F6 is tried with and without Shift.
INSTANTIATE_TEST_SUITE_P(
    EditAndPaneKeys, UnhandledKeyTest,
    ::testing::Values(UnhandledKey{"CtrlZ", Qt::Key_Z, Qt::ControlModifier},
                      UnhandledKey{"AltBackspace", Qt::Key_Backspace, Qt::AltModifier},
                      UnhandledKey{"CtrlX", Qt::Key_X, Qt::ControlModifier},
                      UnhandledKey{"ShiftDelete", Qt::Key_Delete, Qt::ShiftModifier},
                      UnhandledKey{"CtrlC", Qt::Key_C, Qt::ControlModifier},
                      UnhandledKey{"CtrlInsert", Qt::Key_Insert, Qt::ControlModifier},
                      UnhandledKey{"CtrlV", Qt::Key_V, Qt::ControlModifier},
                      UnhandledKey{"ShiftInsert", Qt::Key_Insert, Qt::ShiftModifier},
                      UnhandledKey{"F6", Qt::Key_F6, Qt::NoModifier},
                      UnhandledKey{"ShiftF6", Qt::Key_F6, Qt::ShiftModifier}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(CommandRoutingTest, DisabledEditKeysStillEditTheFocusedField)
{
    QApplication::clipboard()->setText(QStringLiteral("pasted"));
    // Emptied first, so the text afterwards is what was pasted and nothing else.
    Field()->clear();
    QTest::keyClick(Field(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(Field()->text().toStdString(), "pasted") << "Ctrl+V did not reach the field";

    // Cut acts on the selection; without one, Ctrl+X would leave the text in place.
    Field()->selectAll();
    QTest::keyClick(Field(), Qt::Key_X, Qt::ControlModifier);
    EXPECT_TRUE(Field()->text().isEmpty()) << "Ctrl+X did not reach the field";
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "pasted");
}

TEST_F(CommandRoutingTest, CtrlOWithAChosenFileMakesItTheDocument)
{
    const QString folder = QDir::tempPath() + QStringLiteral("/wixen-open-test");
    // Succeeds when the folder is already there, for example after a run that was cut short.
    QDir().mkpath(folder);
    const QString path = folder + QStringLiteral("/notes.txt");
    QFile file(path);
    // Opening for writing empties an existing file, so the content compared at the end is what
    // this run wrote.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("kept as it is\n");
    // Flushes the text to disk before the shell opens the file, and lets the same QFile be opened
    // again for reading below.
    file.close();

    // The dialog opens and closes inside the key click below, so its answer has to be waiting.
    m_shell.QueueAnswer(ShellTestApp::ChooseFile(path));
    QTest::keyClick(Field(), Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(m_shell.DialogsShown(), QStringList{QStringLiteral("Open")});
    EXPECT_EQ(Frame().windowTitle().toStdString(), "notes.txt - Wixen");
    // One update from start-up and one from opening the file.
    EXPECT_EQ(m_shell.Record().initialUpdates, 2) << "opening a file re-runs the initial update";
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll().toStdString(), "kept as it is\n") << "opening changed the file";
    QDir(folder).removeRecursively();
}

TEST_F(CommandRoutingTest, CtrlOCancelledOrFailedLeavesTheDocumentAsItWas)
{
    QTest::keyClick(Field(), Qt::Key_O, Qt::ControlModifier); // no answer: cancelled
    // The dialog did open, so the unchanged document below is due to the cancel and not to a key
    // that was ignored.
    EXPECT_EQ(m_shell.DialogsShown().size(), 1);

    // A folder cannot be opened as a document: reported, nothing changes.
    m_shell.QueueAnswer(ShellTestApp::ChooseFile(QDir::tempPath()));
    // Calls the handler directly, so this half does not depend on the shortcut or the focus.
    m_shell.App().OnFileOpen();
    // One message for the two attempts: the failure is reported and the cancel is silent.
    EXPECT_EQ(m_shell.MessagesShown().size(), 1) << "the failure was not reported";
    EXPECT_EQ(Frame().windowTitle().toStdString(), "Untitled - Wixen");
    // Still the update from start-up, so neither attempt re-initialised the document.
    EXPECT_EQ(m_shell.Record().initialUpdates, 1);
}

TEST_F(CommandRoutingTest, ExitClosesTheWindowWithoutAsking)
{
    m_shell.TriggerCommand(ID_APP_EXIT);
    EXPECT_FALSE(Frame().isVisible());
    EXPECT_TRUE(m_shell.DialogsShown().isEmpty()) << "closing asked something";
}

} // namespace
