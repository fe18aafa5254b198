// Password input on a terminal, with real children: the box hides what is
// typed exactly while the terminal's echo is off in line mode, whoever holds
// the terminal, and the shell's prompt gets its echo back after a program
// that left it off.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include <unistd.h>

#include <QLineEdit>
#include <QTest>

#include "support/StartSignal.h"
#include "support/ViewSession.h"
#include "window/CWixenView.h"

namespace {

const QString kSecretStatus = QStringLiteral("Password input: typing is hidden");

std::string Helper(const char *name)
{
    return std::string(WIXEN_TEST_HELPER_DIR "/") + name;
}

struct ModeCase {
    const char *name;
    std::string command;  // prints "mode ready" once the mode is set, then "got N bytes" for a line
    const char *program;  // whose history an answer goes to
    bool password;
};

void PrintTo(const ModeCase &c, std::ostream *out)
{
    *out << c.name;
}

// The shell's own read builtin in each mode: -s turns echo off, -n reads
// characters (line mode off). The prompt marks the moment the mode is set.
std::string ShellRead(const char *options)
{
    return std::string("read ") + options + " -p 'mode ready' x; echo \"got ${#x} bytes\"";
}

std::string Program(const char *echo, const char *mode)
{
    return Helper("terminal_mode") + " " + echo + " " + mode;
}

class PasswordModeTest : public ViewSessionTest, public ::testing::WithParamInterface<ModeCase>
{
};

TEST_P(PasswordModeTest, HiddenAndUnrecordedExactlyForEchoOffInLineMode)
{
    const ModeCase &c = GetParam();
    StartView();
    Type(QString::fromStdString(c.command));
    ASSERT_TRUE(PaneShows("mode ready")) << Pane();
    CCommandCombo &box = m_view->CommandBox();
    if (c.password) {
        ASSERT_TRUE(StatusShows(kSecretStatus)) << Status();
    }
    // The view looks at the terminal before each key the box takes, so what
    // the keys find is what the view made of the mode now set.
    box.setFocus();
    QTest::keyClicks(&box, QStringLiteral("typed-answer"));
    EXPECT_EQ(box.IsPasswordMode(), c.password);
    EXPECT_EQ(m_view->StatusMessage() == kSecretStatus, c.password) << Status();
    EXPECT_EQ(box.lineEdit()->displayText().contains(QStringLiteral("typed")), !c.password);
    QTest::keyClick(&box, Qt::Key_Return);
    ASSERT_TRUE(PaneShows("got 12 bytes")) << Pane();
    const QStringList recorded = box.CommandsRunBy(QString::fromUtf8(c.program));
    std::string everything;
    for (const auto &[program, commands] : box.AllCommandsRun()) {
        everything += "[" + program.toStdString() + "] " + commands.join('|').toStdString() + " ";
    }
    EXPECT_EQ(recorded.contains(QStringLiteral("typed-answer")), !c.password) << everything;
}

INSTANTIATE_TEST_SUITE_P(
    TerminalStates, PasswordModeTest,
    ::testing::Values(ModeCase{"shell_echo_line", ShellRead(""), "", false},
                      ModeCase{"shell_echo_chars", ShellRead("-n 100"), "", false},
                      ModeCase{"shell_read_s", ShellRead("-s"), "", true},
                      ModeCase{"shell_noecho_chars", ShellRead("-s -n 100"), "", false},
                      ModeCase{"program_echo_line", Program("echo", "line"), "terminal_mode", false},
                      ModeCase{"program_echo_chars", Program("echo", "chars"), "terminal_mode", false},
                      ModeCase{"program_password_reader", Program("noecho", "line"), "terminal_mode", true},
                      ModeCase{"program_line_editor", Program("noecho", "chars"), "terminal_mode", false},
                      // The system's python by its path: a version manager's
                      // shim first on PATH (pyenv's) is a shell script, which
                      // would hold the terminal in its stead.
                      ModeCase{"getpass",
                               "/usr/bin/python3 -c 'import getpass; print(\"got\", len(getpass.getpass(\"mode ready\")), \"bytes\")'",
                               "python3", true}),
    [](const ::testing::TestParamInfo<ModeCase> &info) { return std::string(info.param.name); });

TEST_F(ViewSessionTest, PythonPromptIsNoPasswordPrompt)
{
    StartView();
    // The system's python by its path, as in the table above.
    Type(QStringLiteral("/usr/bin/python3 -q -i"));
    ASSERT_TRUE(StatusShows(QStringLiteral("Running: python3 (Ctrl+C interrupts)"))) << Status();
    ASSERT_TRUE(PaneShows(">>> ")) << Pane();
    // Each key is preceded by a look at the terminal at the prompt.
    CCommandCombo &box = m_view->CommandBox();
    box.setFocus();
    QTest::keyClicks(&box, QStringLiteral("print(6 * 7)"));
    EXPECT_FALSE(box.IsPasswordMode());
    EXPECT_NE(m_view->StatusMessage(), kSecretStatus);
    QTest::keyClick(&box, Qt::Key_Return);
    EXPECT_TRUE(PaneShows("42\n")) << Pane();
    EXPECT_FALSE(m_view->CommandBox().IsPasswordMode());
    EXPECT_TRUE(m_view->CommandBox().CommandsRunBy(QStringLiteral("python3")).contains(QStringLiteral("print(6 * 7)")));
}

struct LeftOffCase {
    const char *name;
    std::string command;
    bool seen;  // the program holds the terminal until a look at it has seen it
};

void PrintTo(const LeftOffCase &c, std::ostream *out)
{
    *out << c.name;
}

class EchoLeftOffTest : public ViewSessionTest, public ::testing::WithParamInterface<LeftOffCase>
{
};

// Waits for `path` to exist without serving this thread's events.
bool FileAppearsUnserved(const std::string &path)
{
    for (int i = 0; i < kViewPatienceMs / 5; ++i) {
        if (::access(path.c_str(), F_OK) == 0) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

TEST_P(EchoLeftOffTest, TheNextCommandAtThePromptIsShownAndRecorded)
{
    const LeftOffCase &c = GetParam();
    StartView();
    // The shell's own answer once the program has ended: typed before it,
    // the next command would reach the terminal while echo is still on.
    const std::string left = m_home.File("left");
    // Unseen: the program starts only on the test's byte, once the view has
    // done all it does for Enter (which takes a look at the terminal too),
    // and the shell's own read of it starts no program of its own.
    StartSignal start;
    ASSERT_TRUE(start.Ready());
    const std::string wait = c.seen ? std::string() : "read -r -n 1 _ < '" + start.Path() + "'; ";
    Type(QString::fromStdString(wait + c.command + "; : > '" + left + "'; echo \"do\"\"ne\""));
    if (c.seen) {
        // Seen: the box hides typing only once a look found the program
        // holding the terminal with echo off. The line it waits for ends it.
        ASSERT_TRUE(PaneShows("mode ready")) << Pane();
        ASSERT_TRUE(StatusShows(kSecretStatus)) << Status();
        Type(QStringLiteral("go"));
    } else {
        // The looks at the terminal are taken from this thread's event loop.
        // A short program may be seen by one, before it turns echo off, or
        // not; not serving the loop until the shell is back makes sure it is
        // not, which is the case here.
        ASSERT_TRUE(start.Give());
        ASSERT_TRUE(FileAppearsUnserved(left)) << "the shell did not run the command";
    }
    ASSERT_TRUE(PaneShows("done\n")) << Pane();
    Type(QStringLiteral("echo \"af\"\"ter\""));
    ASSERT_TRUE(PaneShows("after\n")) << Pane();
    EXPECT_TRUE(PaneShows("echo \"af\"\"ter\"")) << "the terminal did not echo the command:\n" << Pane();
    EXPECT_FALSE(m_view->CommandBox().IsPasswordMode());
    EXPECT_TRUE(m_view->CommandBox().CommandsRunBy(QString()).contains(QStringLiteral("echo \"af\"\"ter\"")));
    EXPECT_EQ(Answer(QStringLiteral("stty -a | grep -o '[-]*echo ' | head -1")), "echo ");
}

INSTANTIATE_TEST_SUITE_P(
    Programs, EchoLeftOffTest,
    ::testing::Values(LeftOffCase{"stty", "stty -echo", false},
                      LeftOffCase{"program_that_ends_at_once", Program("noecho", "line") + " leave", false},
                      LeftOffCase{"program_seen_holding_the_terminal", Program("noecho", "line") + " leave-after-a-line", true}),
    [](const ::testing::TestParamInfo<LeftOffCase> &info) { return std::string(info.param.name); });

} // namespace
