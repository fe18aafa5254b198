// The view on a terminal: the keys that signal the running job, the status
// bar's account of the session, hidden input for secrets, the terminal's size
// and the transport choice. A real shell runs behind the real view.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <regex>
#include <string>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QApplication>
#include <QCoreApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QFontInfo>
#include <QLineEdit>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "platform/Profile.h"
#include "support/StartSignal.h"
#include "support/ViewSession.h"
#include "window/CWixenView.h"

namespace {

const QString kIdle;
const QString kSecretStatus = QStringLiteral("Password input: typing is hidden");
const QString kEndedStatus = QStringLiteral("The session has ended: F1 starts a new one");
const QString kWaitingStatus = QStringLiteral("Waiting for the program to read its input");

QString Running(const char *name)
{
    return QStringLiteral("Running: %1 (Ctrl+C interrupts)").arg(QLatin1String(name));
}

QString Helper(const char *name)
{
    return QStringLiteral(WIXEN_TEST_HELPER_DIR "/") + QLatin1String(name);
}

class TerminalViewTest : public ViewSessionTest
{
protected:
    // The shell's process id, as it reports it.
    std::string ShellPid() { return Answer(QStringLiteral("echo $$")); }
};

// What each signalling key does to a job, typed into the empty command box:
// the job ends (or stops) and the same shell has the terminal back.
struct SignalCase {
    const char *name;
    const char *command;
    const char *job;
    Qt::Key key;
    const char *exitStatus; // $? in the shell afterwards
};

void PrintTo(const SignalCase &c, std::ostream *out)
{
    *out << c.name;
}

class SignalKeyTest : public TerminalViewTest, public ::testing::WithParamInterface<SignalCase>
{
};

TEST_P(SignalKeyTest, EndsTheJobAndTheSameShellAnswers)
{
    const SignalCase &c = GetParam();
    StartView();
    const std::string shell = ShellPid();
    ASSERT_FALSE(shell.empty());

    Type(QString::fromUtf8(c.command));
    ASSERT_TRUE(StatusShows(Running(c.job))) << "status: " << Status();
    PressControl(c.key);
    ASSERT_TRUE(StatusShows(kIdle)) << "the job still holds the terminal; status: " << Status() << "\n" << Pane();

    EXPECT_EQ(Answer(QStringLiteral("echo $?")), c.exitStatus);
    EXPECT_EQ(ShellPid(), shell) << "the shell itself must survive";
}

INSTANTIATE_TEST_SUITE_P(
    Keys, SignalKeyTest,
    ::testing::Values(SignalCase{"CtrlC_interrupts_sleep", "sleep 100", "sleep", Qt::Key_C, "130"},
                      SignalCase{"CtrlD_ends_the_input_of_cat", "cat", "cat", Qt::Key_D, "0"},
                      SignalCase{"CtrlZ_suspends_sleep", "sleep 100", "sleep", Qt::Key_Z, "148"},
                      // no core file from the quit
                      SignalCase{"CtrlBackslash_quits_sleep", "ulimit -c 0; sleep 100", "sleep", Qt::Key_Backslash,
                                 "131"}));

TEST_F(TerminalViewTest, CtrlCWithASelectionCopiesAndLeavesTheJobRunning)
{
    StartView();
    ASSERT_FALSE(ShellPid().empty());
    Type(QStringLiteral("sleep 100"));
    ASSERT_TRUE(StatusShows(Running("sleep"))) << Status();

    // In the box.
    CCommandCombo &box = m_view->CommandBox();
    box.SetWindowText("copy from the box");
    box.lineEdit()->selectAll();
    PressControl(Qt::Key_C);
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "copy from the box");

    // In the pane.
    COutputEdit &pane = m_view->OutputPane();
    pane.Select({0, 0}, {0, 4});
    ASSERT_TRUE(pane.HasSelectedText());
    const std::string selected = Pane().substr(0, 4);
    pane.setFocus();
    QTest::keyClick(&pane, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), selected);

    QTest::qWait(300);
    EXPECT_EQ(Status(), Running("sleep").toStdString()) << "a copy must not interrupt";

    // Without a selection, Ctrl+C in the pane interrupts.
    pane.Select({0, 0}, {0, 0});
    ASSERT_FALSE(pane.HasSelectedText());
    QTest::keyClick(&pane, Qt::Key_C, Qt::ControlModifier);
    EXPECT_TRUE(StatusShows(kIdle)) << Status();
}

TEST_F(TerminalViewTest, CtrlCWithOnlyTheOfferedCompletionSelectedInterrupts)
{
    StartView();
    ASSERT_FALSE(ShellPid().empty());
    Type(QStringLiteral("sleep 100"));
    ASSERT_TRUE(StatusShows(Running("sleep"))) << Status();
    // A line typed ahead for sleep, then its beginning: the box offers the rest.
    Type(QStringLiteral("typed ahead"));
    CCommandCombo &box = m_view->CommandBox();
    QTest::keyClicks(&box, QStringLiteral("ty"));
    ASSERT_EQ(box.lineEdit()->selectedText().toStdString(), "ped ahead");
    PressControl(Qt::Key_C);
    EXPECT_TRUE(StatusShows(kIdle)) << "sleep survived Ctrl+C: " << Status();
}

// Opens the context menu of `widget` (one run modally or one that only pops
// up), picks the enabled item whose text
// begins with `item` (none for an empty one) and returns the texts of the
// menu's items.
QStringList PickFromContextMenu(QWidget &widget, const QString &item)
{
    QStringList texts;
    QAction *chosen = nullptr;
    QTimer::singleShot(0, [&] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (menu == nullptr) {
            return;
        }
        for (QAction *action : menu->actions()) {
            texts.append(action->text());
            if (!item.isEmpty() && action->isEnabled() && action->text().startsWith(item)) {
                chosen = action;
            }
        }
        menu->close();
    });
    const QPoint inside(5, 5);
    QContextMenuEvent event(QContextMenuEvent::Mouse, inside, widget.mapToGlobal(inside));
    QApplication::sendEvent(&widget, &event);
    // A menu that pops up without a loop of its own is read once it shows.
    for (int wait = 0; wait < kViewPatienceMs / 10 && texts.isEmpty(); ++wait) {
        QTest::qWait(10);
    }
    if (chosen != nullptr) {
        chosen->trigger();
    }
    return texts;
}

TEST_F(TerminalViewTest, ContextMenuItemsSignalTheJob)
{
    StartView();
    ASSERT_FALSE(ShellPid().empty());
    Type(QStringLiteral("cat"));
    ASSERT_TRUE(StatusShows(Running("cat"))) << Status();
    const QStringList boxItems = PickFromContextMenu(*m_view->CommandBox().lineEdit(), QStringLiteral("Send End"));
    EXPECT_TRUE(boxItems.contains(QStringLiteral("Interrupt\tCtrl+C"))) << boxItems.join('|').toStdString();
    EXPECT_TRUE(boxItems.contains(QStringLiteral("Send End of Input\tCtrl+D"))) << boxItems.join('|').toStdString();
    ASSERT_TRUE(StatusShows(kIdle)) << "Send End of Input did not end cat: " << Status();

    Type(QStringLiteral("sleep 100"));
    ASSERT_TRUE(StatusShows(Running("sleep"))) << Status();
    const QStringList paneItems = PickFromContextMenu(*m_view->OutputPane().viewport(), QStringLiteral("Interrupt"));
    EXPECT_TRUE(paneItems.contains(QStringLiteral("Use a Terminal"))) << paneItems.join('|').toStdString();
    EXPECT_TRUE(StatusShows(kIdle)) << "Interrupt did not stop sleep: " << Status();
    EXPECT_EQ(Answer(QStringLiteral("echo $?")), "130");
}

TEST_F(TerminalViewTest, SecretIsHiddenSentAndKeptNowhere)
{
    const std::string secret = "hunter2-Secret";
    StartView();
    Type(Helper("read_secret"));
    ASSERT_TRUE(PaneShows("Secret: ")) << Pane();
    ASSERT_TRUE(StatusShows(kSecretStatus)) << Status();

    CCommandCombo &box = m_view->CommandBox();
    box.setFocus();
    QTest::keyClicks(&box, QString::fromStdString(secret));
    EXPECT_TRUE(box.IsPasswordMode());
    EXPECT_EQ(box.lineEdit()->displayText().toStdString().find("hunter"), std::string::npos)
        << "the field shows the secret";
    QTest::keyClick(&box, Qt::Key_Return);

    ASSERT_TRUE(PaneShows("secret of " + std::to_string(secret.size()) + " bytes")) << Pane();
    EXPECT_TRUE(StatusShows(kIdle)) << Status();
    EXPECT_FALSE(box.IsPasswordMode()) << "echo is back, so is the box";
    EXPECT_EQ(box.GetWindowText(), "");

    // An ordinary command afterwards is recorded again.
    Type(QStringLiteral("echo \"vis\"\"ible\""));
    ASSERT_TRUE(PaneShows("visible\n")) << Pane();
    const QStringList history = box.History();
    EXPECT_TRUE(history.contains(QStringLiteral("echo \"vis\"\"ible\""))) << history.join(',').toStdString();

    EXPECT_EQ(Pane().find("hunter"), std::string::npos) << Pane();
    for (const QString &entry : history) {
        EXPECT_FALSE(entry.contains(QStringLiteral("hunter"))) << entry.toStdString();
    }
    m_view.reset();
    const std::string profile = ReadFile(GetProfilePath());
    EXPECT_FALSE(profile.empty());
    EXPECT_EQ(profile.find("hunter"), std::string::npos) << profile;
}

TEST_F(TerminalViewTest, SecretTypedButNotSentIsGoneWhenEchoReturns)
{
    StartView();
    Type(Helper("read_secret"));
    ASSERT_TRUE(StatusShows(kSecretStatus)) << Status();
    CCommandCombo &box = m_view->CommandBox();
    box.setFocus();
    QTest::keyClicks(&box, QStringLiteral("hunter-half"));
    PressControl(Qt::Key_C);
    ASSERT_TRUE(StatusShows(kIdle)) << Status();
    EXPECT_FALSE(box.IsPasswordMode());
    box.lineEdit()->undo();
    EXPECT_EQ(box.GetWindowText().find("hunter"), std::string::npos) << "Undo brought the secret back in clear";
}

TEST_F(TerminalViewTest, SecretStartingWithEditGoesToTheProgram)
{
    StartView();
    Type(Helper("read_secret"));
    ASSERT_TRUE(StatusShows(kSecretStatus)) << Status();
    Type(QStringLiteral("edit-me"));
    EXPECT_TRUE(PaneShows("secret of 7 bytes")) << Pane();
}

TEST_F(TerminalViewTest, SttySizeFollowsThePane)
{
    StartView();
    const auto shownSize = [&] {
        const QSize cells = m_view->OutputPane().TerminalSize();
        return std::to_string(cells.height()) + " " + std::to_string(cells.width());
    };
    const std::string before = shownSize();
    EXPECT_EQ(Answer(QStringLiteral("stty size")), before);
    EXPECT_EQ(Answer(QStringLiteral("tput cols")), before.substr(before.find(' ') + 1));

    m_view->resize(900, 700);
    ASSERT_TRUE(QTest::qWaitFor([&] { return shownSize() != before; })) << "the pane's cells did not change";
    EXPECT_EQ(Answer(QStringLiteral("stty size")), shownSize());

    // A larger font: fewer cells in the same pane.
    const std::string resized = shownSize();
    LOGFONT large = {};
    large.lfHeight = -30;
    std::snprintf(large.lfFaceName, sizeof large.lfFaceName, "%s", "Monospace");
    m_view->OutputPane().SetLogFont(&large);
    ASSERT_NE(shownSize(), resized);
    EXPECT_EQ(Answer(QStringLiteral("stty size")), shownSize());
}

TEST_F(TerminalViewTest, ZoomKeysChangeThePanesFontAndTheTerminalFollows)
{
    StartView();
    COutputEdit &pane = m_view->OutputPane();
    const auto shownSize = [&] {
        const QSize cells = pane.TerminalSize();
        return std::to_string(cells.height()) + " " + std::to_string(cells.width());
    };
    const int stored = QFontInfo(pane.font()).pixelSize();
    const std::string before = shownSize();
    const int boxPixels = QFontInfo(m_view->CommandBox().font()).pixelSize();
    QWidget *box = m_view->CommandBox().lineEdit();
    // Ctrl+plus from the box, Ctrl+= and Ctrl+minus from the pane.
    QTest::keyClick(box, Qt::Key_Plus, Qt::ControlModifier);
    QTest::keyClick(box, Qt::Key_Plus, Qt::ControlModifier);
    EXPECT_GT(QFontInfo(pane.font()).pixelSize(), stored);
    ASSERT_NE(shownSize(), before) << "a larger font gives fewer cells";
    EXPECT_EQ(Answer(QStringLiteral("stty size")), shownSize());
    pane.setFocus();
    const int larger = QFontInfo(pane.font()).pixelSize();
    QTest::keyClick(&pane, Qt::Key_Equal, Qt::ControlModifier);
    EXPECT_GT(QFontInfo(pane.font()).pixelSize(), larger);
    for (int step = 0; step < 5; ++step) {
        QTest::keyClick(&pane, Qt::Key_Minus, Qt::ControlModifier);
    }
    EXPECT_LT(QFontInfo(pane.font()).pixelSize(), stored);
    EXPECT_EQ(Answer(QStringLiteral("stty size")), shownSize());

    QTest::keyClick(box, Qt::Key_0, Qt::ControlModifier);
    EXPECT_EQ(QFontInfo(pane.font()).pixelSize(), stored) << "Ctrl+0 goes back to the stored size";
    EXPECT_EQ(shownSize(), before);
    EXPECT_EQ(Answer(QStringLiteral("stty size")), before);
    EXPECT_EQ(QFontInfo(m_view->CommandBox().font()).pixelSize(), boxPixels) << "the zoom is the pane's alone";
}

TEST_F(TerminalViewTest, CommandIntoAnEndedSessionIsKeptAndExplained)
{
    setenv("WIXEN_SHELL", "true", 1);
    StartView();
    ASSERT_TRUE(PaneShows("Child process ended")) << Pane();
    // Split by quotes, the mark in the command never reads as its answer.
    Type(QStringLiteral("echo \"lo\"\"st\""));
    EXPECT_EQ(Status(), kEndedStatus.toStdString());
    EXPECT_EQ(m_view->CommandBox().GetWindowText(), "echo \"lo\"\"st\"") << "the command stays to be sent again";
    EXPECT_TRUE(m_view->CommandBox().CommandsRun().isEmpty()) << "a command that found no session is not recorded";
    PressControl(Qt::Key_C);
    EXPECT_EQ(Status(), kEndedStatus.toStdString());

    unsetenv("WIXEN_SHELL");
    QTest::keyClick(&m_view->CommandBox(), Qt::Key_F1);
    EXPECT_NE(Status(), kEndedStatus.toStdString());
    QTest::keyClick(&m_view->CommandBox(), Qt::Key_Return);
    EXPECT_TRUE(PaneShows("lost\n")) << Pane();
    EXPECT_TRUE(StatusShows(kIdle)) << Status();
}

struct LongCommandCase {
    const char *name;
    const char *terminal; // WIXEN_TERMINAL
    std::size_t length;   // of the whole command, in bytes
    bool sent;
};

void PrintTo(const LongCommandCase &c, std::ostream *out)
{
    *out << c.name;
}

class LongCommandTest : public ViewSessionTest, public ::testing::WithParamInterface<LongCommandCase>
{
};

// A command of the given length that counts its b's: what arrives is
// counted, and the quotes keep the terminal's echo of the command from
// looking like the answer.
TEST_P(LongCommandTest, TooLongForATerminalLineIsRefusedAndKept)
{
    const LongCommandCase &c = GetParam();
    setenv("WIXEN_TERMINAL", c.terminal, 1);
    StartView();
    const std::string head = "echo \"<co\"\"unt>$(echo ";
    const std::string tail = " | wc -c)\"";
    const std::size_t letters = c.length - head.size() - tail.size();
    const std::string command = head + std::string(letters, 'b') + tail;
    ASSERT_EQ(command.size(), c.length);

    CCommandCombo &box = m_view->CommandBox();
    box.setFocus();
    box.SetWindowText(command);
    QTest::keyClick(&box, Qt::Key_Return);
    const std::string count = "<count>" + std::to_string(letters + 1) + "\n";
    if (c.sent) {
        EXPECT_EQ(Status(), "") << "a command on its way to the shell is not input that waits";
        EXPECT_TRUE(PaneShows(count)) << "the command did not arrive whole:\n" << Pane().substr(Pane().size() > 300 ? Pane().size() - 300 : 0);
        EXPECT_EQ(box.GetWindowText(), "");
        EXPECT_TRUE(StatusShows(kIdle)) << Status();
        return;
    }
    EXPECT_EQ(Status(), "Command not sent: " + std::to_string(c.length) + " bytes, a terminal line takes at most 4095");
    EXPECT_EQ(box.GetWindowText(), command) << "the refused command stays in the box";
    EXPECT_FALSE(box.History().contains(QString::fromStdString(command))) << "a refused command is not recorded";
    EXPECT_TRUE(box.CommandsRun().isEmpty());
    box.SetWindowText("");
    Type(QStringLiteral("echo \"ne\"\"xt\""));
    EXPECT_TRUE(PaneShows("next\n")) << Pane().substr(0, 300);
    EXPECT_EQ(Pane().find(count), std::string::npos) << "nothing of the long command ran";
}

INSTANTIATE_TEST_SUITE_P(Lengths, LongCommandTest,
                         ::testing::Values(LongCommandCase{"longest_terminal_line", "1", 4095, true},
                                           LongCommandCase{"one_byte_too_long", "1", 4096, false},
                                           // beyond the edit field's usual limit of 32,767
                                           LongCommandCase{"pipes_take_any_length", "0", 100000, true}));

TEST_F(ViewSessionTest, QueuedCommandsKeepTheWindowAnsweringAndArriveInOrder)
{
    // The program reads nothing until the status bar has said that input
    // waits; the commands wait in the engine's queue meanwhile, and the
    // window goes on answering a 10 ms timer.
    StartSignal start;
    ASSERT_TRUE(start.Ready());
    setenv("WIXEN_SHELL",
           (Helper("slow_reader") + QStringLiteral(" \"%1\"").arg(QString::fromStdString(start.Path())))
               .toUtf8()
               .constData(),
           1);
    StartView();
    ASSERT_TRUE(PaneShows("reader asleep")) << Pane();

    constexpr int kCommands = 2000;
    const std::string filler(80, 'q');
    QElapsedTimer clock;
    qint64 lastTick = 0;
    qint64 longestGap = 0;
    // The test's own reading of the whole pane takes time too; a gap that
    // holds one does not count.
    bool paneRead = false;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        if (!paneRead) {
            longestGap = std::max(longestGap, now - lastTick);
        }
        paneRead = false;
        lastTick = now;
    });
    bool sawWaiting = false;
    clock.start();
    ticker.start(10);
    // Typed in bursts, the window's own loop running between them: a write
    // that waited for the program would stop the ticks here.
    for (int i = 0; i < kCommands; ++i) {
        m_view->OnCommandEntered("line" + std::to_string(i) + " " + filler);
        if (i % 10 == 9) {
            QCoreApplication::processEvents();
        }
    }
    qint64 lastRead = 0;
    bool started = false;
    const bool arrived = QTest::qWaitFor(
        [&] {
            sawWaiting = sawWaiting || m_view->StatusMessage() == kWaitingStatus;
            if (sawWaiting && !started) {
                started = start.Give();
            }
            if (clock.elapsed() - lastRead < 250) {
                return false;
            }
            paneRead = true;
            const bool all = PaneShows("got line" + std::to_string(kCommands - 1) + " ", 0);
            lastRead = clock.elapsed();
            return all;
        },
        30000);
    ticker.stop();
    ASSERT_TRUE(arrived) << Pane().substr(Pane().size() > 2000 ? Pane().size() - 2000 : 0);
    EXPECT_TRUE(sawWaiting) << "the status bar never said the input was waiting";
    // A write that waited for the program would stop the ticks for as long
    // as the program does not read, which is until the status bar has said
    // so: seconds, or for ever. A loaded machine delays single ticks by tens
    // of milliseconds, which is no fault of the window; the latency itself
    // is measured by the benchmarks.
    EXPECT_LE(longestGap, 1000) << "the window stopped answering for " << longestGap << " ms";
    EXPECT_TRUE(StatusShows(kIdle)) << Status();

    // Whole and in order.
    std::string expected;
    for (int i = 0; i < kCommands; ++i) {
        expected += "got line" + std::to_string(i) + " " + filler + "\n";
    }
    const std::string pane = Pane();
    const std::size_t first = pane.find("got line0 ");
    ASSERT_NE(first, std::string::npos);
    EXPECT_TRUE(pane.compare(first, expected.size(), expected) == 0) << "the commands arrived cut or out of order";
}

struct TransportCase {
    const char *name;
    std::optional<int> stored; // Session/Terminal in the profile
    const char *variable;      // WIXEN_TERMINAL, null for unset
    bool terminal;
    bool itemEnabled;
};

void PrintTo(const TransportCase &c, std::ostream *out)
{
    *out << c.name;
}

class TransportTest : public ViewSessionTest, public ::testing::WithParamInterface<TransportCase>
{
};

TEST_P(TransportTest, ProfileAndVariableChooseTheTransport)
{
    const TransportCase &c = GetParam();
    if (c.stored) {
        WriteProfileInt("Session", "Terminal", *c.stored);
    }
    if (c.variable) {
        setenv("WIXEN_TERMINAL", c.variable, 1);
    }
    StartView();
    Type(QStringLiteral("tty"));
    EXPECT_TRUE(PaneShows(c.terminal ? "/dev/pts/" : "not a tty")) << Pane();
    EXPECT_EQ(m_view->UseTerminalAction().isChecked(), c.terminal);
    EXPECT_EQ(m_view->UseTerminalAction().isEnabled(), c.itemEnabled);
    m_view.reset();
    EXPECT_EQ(GetProfileInt("Session", "Terminal", -1), UINT(c.stored.value_or(-1))) << "nothing is written";
}

INSTANTIATE_TEST_SUITE_P(
    Choices, TransportTest,
    ::testing::Values(TransportCase{"missing_entry_means_terminal", std::nullopt, nullptr, true, true},
                      TransportCase{"stored_pipes", 0, nullptr, false, true},
                      TransportCase{"variable_overrides_stored_pipes", 0, "1", true, false},
                      TransportCase{"variable_chooses_pipes", std::nullopt, "0", false, false},
                      TransportCase{"bad_variable_is_ignored", 0, "on", false, true}));

TEST_F(ViewSessionTest, BadVariableIsReportedInThePane)
{
    setenv("WIXEN_TERMINAL", "on", 1);
    StartView();
    EXPECT_TRUE(PaneShows("WIXEN_TERMINAL=\"on\" is neither 0 nor 1, so it is ignored\n")) << Pane();
}

TEST_F(ViewSessionTest, UseATerminalItemIsStoredAndTakesEffectAtTheNextSession)
{
    StartView();
    QAction &item = m_view->UseTerminalAction();
    ASSERT_TRUE(item.isChecked());
    item.trigger();
    EXPECT_FALSE(item.isChecked());
    EXPECT_EQ(GetProfileInt("Session", "Terminal", -1), 0u);
    EXPECT_TRUE(PaneShows("The next session uses pipes: F1 starts one\n")) << Pane();

    QTest::keyClick(&m_view->CommandBox(), Qt::Key_F1);
    Type(QStringLiteral("tty"));
    EXPECT_TRUE(PaneShows("not a tty")) << Pane();
    EXPECT_FALSE(m_view->EndOfInputAction().isEnabled()) << "no end of input over pipes";

    item.trigger();
    EXPECT_EQ(GetProfileInt("Session", "Terminal", -1), 1u);
}

TEST_F(ViewSessionTest, AShellWhoseEditorStaysOnGivesWayToBashAndThePaneSaysSo)
{
    QTemporaryDir folder;
    const QString fish = folder.filePath(QStringLiteral("fish"));
    ASSERT_TRUE(QFile::link(QStringLiteral("/bin/sh"), fish));
    const QByteArray shell = qgetenv("SHELL");
    qputenv("SHELL", fish.toLocal8Bit());
    StartView();
    qputenv("SHELL", shell);
    EXPECT_TRUE(PaneShows("fish's own line editor cannot be turned off, so bash runs instead; set WIXEN_SHELL "
                          "to choose the shell\n"))
        << Pane();
    Type(QStringLiteral("echo \"running:${BASH_VERSION:+bash}\""));
    EXPECT_TRUE(PaneShows("running:bash")) << Pane();
}

TEST_F(ViewSessionTest, UseATerminalItemWaitsForAHeldLockOnlyABoundAndSaysSo)
{
    StartView();
    ASSERT_TRUE(WriteProfileInt("Session", "Terminal", 1));
    // Another open of the lock file, as another program's: its lock excludes
    // the view's own. Were the wait unbounded, the trigger would never return.
    // A bound shorter than the program's spares the test its whole wait.
    const int lock = open((GetProfilePath() + ".lock").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(flock(lock, LOCK_EX), 0);
    SetRunningLockPatience(std::chrono::milliseconds(250));
    m_view->UseTerminalAction().trigger();
    SetRunningLockPatience(ProfileFile::kRunningLockPatience);
    close(lock);
    EXPECT_EQ(GetProfileInt("Session", "Terminal", -1), 0u) << "the choice was not written anyway";
    EXPECT_FALSE(m_view->UseTerminalAction().isChecked());
    EXPECT_NE(m_view->StatusMessage().indexOf(QStringLiteral("for 0.25 s: the choice was saved without it")), -1)
        << m_view->StatusMessage().toStdString();
}

TEST_F(ViewSessionTest, OverPipesCtrlCInterruptsAndCtrlDIsRefused)
{
    setenv("WIXEN_TERMINAL", "0", 1);
    StartView();
    Type(QStringLiteral("sleep 100"));
    // Before sleep runs, the signal would only reach the shell.
    ASSERT_TRUE(ProgramRuns("sleep")) << Pane();
    PressControl(Qt::Key_C);
    // Split by quotes, the marks in the command never read as its answer.
    Type(QStringLiteral("echo \"after\"\"-sleep\""));
    EXPECT_TRUE(PaneShows("after-sleep")) << "sleep was not interrupted:\n" << Pane();
    PressControl(Qt::Key_D);
    EXPECT_EQ(Status(), "End of input cannot be sent over pipes");
    Type(QStringLiteral("echo \"still\"\"-here\""));
    EXPECT_TRUE(PaneShows("still-here")) << Pane();
    EXPECT_TRUE(StatusShows(kIdle)) << Status();
}

} // namespace
