// The terminal's decisions that need no widget: which transport a session
// uses, which keys signal the program, what the status bar says, when the
// box hides what is typed, and which commands fit a terminal line.

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "platform/Profile.h"
#include "session/CChildRedirect.h"
#include "support/TestProfile.h"
#include "window/ControlKeys.h"
#include "window/InputWaitWatch.h"
#include "window/SessionStatusText.h"
#include "window/TerminalLine.h"
#include "window/TransportChoice.h"

namespace {

// ignored holds the value expected to be reported as unusable, empty when there is none. An empty
// variable counts as not set and is not reported.
struct TransportCase {
    int profileValue;
    const char *variable; // null: unset
    SessionTransport transport;
    bool fromEnvironment;
    const char *ignored;
};

class ChooseTransportTest : public ::testing::TestWithParam<TransportCase>
{
};

TEST_P(ChooseTransportTest, VariableOverridesProfileOnlyWithZeroOrOne)
{
    const TransportCase &c = GetParam();
    const TransportChoice choice = ChooseTransport(c.profileValue, c.variable);
    const std::string shown = c.variable ? c.variable : "(unset)";
    EXPECT_EQ(choice.transport, c.transport) << "profile " << c.profileValue << ", variable " << shown;
    EXPECT_EQ(choice.fromEnvironment, c.fromEnvironment) << "variable " << shown;
    EXPECT_EQ(choice.ignoredVariable, c.ignored) << "variable " << shown;
}

// Only the exact strings "0" and "1" count: "01" and " 0" are neither trimmed nor read as numbers,
// so the profile decides and the caller gets the string back.
INSTANTIATE_TEST_SUITE_P(
    Cases, ChooseTransportTest,
    ::testing::Values(TransportCase{1, nullptr, SessionTransport::Terminal, false, ""},
                      TransportCase{0, nullptr, SessionTransport::Pipes, false, ""},
                      // any other stored number means a terminal
                      TransportCase{7, nullptr, SessionTransport::Terminal, false, ""},
                      TransportCase{1, "0", SessionTransport::Pipes, true, ""},
                      TransportCase{0, "1", SessionTransport::Terminal, true, ""},
                      TransportCase{0, "", SessionTransport::Pipes, false, ""},
                      // not 0 or 1: the profile decides and the value is reported
                      TransportCase{0, "yes", SessionTransport::Pipes, false, "yes"},
                      TransportCase{1, "01", SessionTransport::Terminal, false, "01"},
                      TransportCase{1, " 0", SessionTransport::Terminal, false, " 0"}));

TEST(TransportProfileTest, MissingEntryMeansTerminalAndTheStoredChoiceIsRead)
{
    // The profile location is set before anything is read, since the first expectation needs a
    // profile with no transport entry.
    TestProfile::IsolateConfigHome();
    SetRegistryKey(kDefaultRegistryKey);
    unsetenv(kTerminalVariable);
    EXPECT_EQ(ReadTransportChoice().transport, SessionTransport::Terminal);

    ASSERT_TRUE(StoreTransport(SessionTransport::Pipes).stored());
    // The default 9 is neither transport's number, so 0 can only be the stored value for pipes.
    EXPECT_EQ(GetProfileInt("session", "terminal", 9), 0u) << "names match without regard to case";
    EXPECT_EQ(ReadTransportChoice().transport, SessionTransport::Pipes);

    setenv(kTerminalVariable, "1", 1);
    EXPECT_EQ(ReadTransportChoice().transport, SessionTransport::Terminal);
    unsetenv(kTerminalVariable);
}

// An empty expected means the key press signals nothing.
struct KeyCase {
    int key;
    Qt::KeyboardModifiers modifiers;
    std::optional<ControlKey> expected;
};

class ControlKeyTest : public ::testing::TestWithParam<KeyCase>
{
};

TEST_P(ControlKeyTest, OnlyControlWithTheFourKeysSignals)
{
    const KeyCase &c = GetParam();
    // std::hex stays in force, so the modifiers are printed in hexadecimal too.
    EXPECT_EQ(ControlKeyFor(c.key, c.modifiers), c.expected)
        << "key " << std::hex << c.key << " modifiers " << c.modifiers.toInt();
}

// Control has to be the only modifier, with one exception: Shift may join it for the backslash but
// not for C. Adding Alt, or using Meta or nothing in its place, gives no signal.
INSTANTIATE_TEST_SUITE_P(
    Keys, ControlKeyTest,
    ::testing::Values(KeyCase{Qt::Key_C, Qt::ControlModifier, ControlKey::Interrupt},
                      KeyCase{Qt::Key_D, Qt::ControlModifier, ControlKey::EndOfInput},
                      KeyCase{Qt::Key_Z, Qt::ControlModifier, ControlKey::Suspend},
                      KeyCase{Qt::Key_Backslash, Qt::ControlModifier, ControlKey::Quit},
                      // a layout that needs Shift for the backslash
                      KeyCase{Qt::Key_Backslash, Qt::ControlModifier | Qt::ShiftModifier, ControlKey::Quit},
                      KeyCase{Qt::Key_C, Qt::NoModifier, std::nullopt},
                      // the terminal's copy key
                      KeyCase{Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier, std::nullopt},
                      KeyCase{Qt::Key_C, Qt::ControlModifier | Qt::AltModifier, std::nullopt},
                      KeyCase{Qt::Key_C, Qt::MetaModifier, std::nullopt},
                      KeyCase{Qt::Key_V, Qt::ControlModifier, std::nullopt},
                      KeyCase{Qt::Key_Control, Qt::ControlModifier, std::nullopt}));

// A running session with the shell in front, echo on and nothing queued, unless told otherwise.
// The name goes with the foreground flag: empty for the shell, "sudo" for a job. Transport and
// line mode keep SessionStatus's defaults, and the cases below rely on these being a terminal in
// line mode: Running(false, false) must count as password input.
SessionStatus Running(bool foregroundIsShell = true, bool echoOn = true, std::size_t queued = 0)
{
    SessionStatus status;
    status.running = true;
    status.foregroundIsShell = foregroundIsShell;
    status.foregroundName = foregroundIsShell ? "" : "sudo";
    status.echoOn = echoOn;
    status.queuedInputBytes = queued;
    return status;
}

struct MessageCase {
    const char *name;
    SessionStatus status;
    const char *notice;
    const char *boxText;
    const char *expected;
};

void PrintTo(const MessageCase &c, std::ostream *out)
{
    *out << c.name;
}

class StatusMessageTest : public ::testing::TestWithParam<MessageCase>
{
};

TEST_P(StatusMessageTest, MostPressingFirst)
{
    const MessageCase &c = GetParam();
    // The table fixes who wins: a notice beats box text, password input and queued bytes together,
    // the box's text beats a running job, and so do password input and waiting input. A shell at
    // its prompt, a session over pipes and no session at all give an empty message.
    EXPECT_EQ(ComposeStatusMessage(c.status, QString::fromUtf8(c.notice), QString::fromUtf8(c.boxText)).toStdString(),
              c.expected);
}

SessionStatus Pipes()
{
    SessionStatus status = Running();
    status.transport = SessionTransport::Pipes;
    return status;
}

SessionStatus LineEditor()
{
    // Echo is off as for a password, but with line mode off as well this is no password input, so
    // the job message stays.
    SessionStatus status = Running(false, false);
    status.canonical = false;
    return status;
}

SessionStatus UnnamedJob()
{
    SessionStatus status = Running(false);
    // A job is in front but its name is empty, so the message falls back to "a program".
    status.foregroundName.clear();
    return status;
}

INSTANTIATE_TEST_SUITE_P(
    States, StatusMessageTest,
    ::testing::Values(
        MessageCase{"shell at its prompt", Running(), "", "", ""},
        MessageCase{"no session", SessionStatus{}, "", "", ""},
        MessageCase{"over pipes", Pipes(), "", "", ""},
        MessageCase{"a job holds the terminal", Running(false), "", "", "Running: sudo (Ctrl+C interrupts)"},
        MessageCase{"a job without a name", UnnamedJob(), "", "", "Running: a program (Ctrl+C interrupts)"},
        MessageCase{"a job reads a secret", Running(false, false), "", "", "Password input: typing is hidden"},
        MessageCase{"the shell reads a secret", Running(true, false), "", "", "Password input: typing is hidden"},
        MessageCase{"a line editor turned echo off", LineEditor(), "", "", "Running: sudo (Ctrl+C interrupts)"},
        MessageCase{"input waits", Running(false, true, 10), "", "", "Waiting for the program to read its input"},
        MessageCase{"the box has something to say", Running(false), "", "History search: ls",
                    "History search: ls"},
        MessageCase{"the answer to the last action wins", Running(false, false, 3), "Command not sent", "History",
                    "Command not sent"}));

struct PasswordCase {
    bool echo;
    bool canonical;
    bool shellInForeground;
    bool password;
};

class PasswordInputTest : public ::testing::TestWithParam<PasswordCase>
{
};

TEST_P(PasswordInputTest, ExactlyEchoOffInLineMode)
{
    const PasswordCase &c = GetParam();
    SessionStatus status = Running(c.shellInForeground, c.echo);
    status.canonical = c.canonical;
    EXPECT_EQ(IsPasswordInput(status), c.password)
        << "echo " << c.echo << ", line mode " << c.canonical << ", shell in front " << c.shellInForeground;
    // Compared as two booleans, so the message must appear for password input and must be missing
    // in each other state.
    EXPECT_EQ(ComposeStatusMessage(status, QString(), QString()) == QStringLiteral("Password input: typing is hidden"),
              c.password);
    // Without a running session on a terminal there is no secret to hide.
    SessionStatus ended = status;
    // Each copy changes one field. The rows with password set are the telling ones: there the same
    // status counts as password input until the session ends or runs over pipes.
    ended.running = false;
    EXPECT_FALSE(IsPasswordInput(ended));
    SessionStatus pipes = status;
    pipes.transport = SessionTransport::Pipes;
    EXPECT_FALSE(IsPasswordInput(pipes));
}

// All eight combinations of the three flags. Echo off with line mode on is the only pair that
// gives a password, whichever process is in front.
INSTANTIATE_TEST_SUITE_P(TerminalStates, PasswordInputTest,
                         ::testing::Values(PasswordCase{true, true, true, false}, PasswordCase{true, true, false, false},
                                           PasswordCase{true, false, true, false},
                                           PasswordCase{true, false, false, false},
                                           // a password reader: the shell's read -s, sudo, getpass
                                           PasswordCase{false, true, true, true},
                                           PasswordCase{false, true, false, true},
                                           // a line editor: readline, ssh's raw mode, curses
                                           PasswordCase{false, false, true, false},
                                           PasswordCase{false, false, false, false}));

TEST(HistoryProgramTest, TheShellsAtItsPromptAndOverPipes)
{
    // Differs from the job's name "sudo", so the result shows whether the current program was kept
    // or replaced.
    const QString current = QStringLiteral("psql");
    EXPECT_EQ(HistoryProgram(Running(true), current), QString()) << "the shell's prompt";
    EXPECT_EQ(HistoryProgram(Running(false), current), QStringLiteral("sudo")) << "the program's name";
    SessionStatus gone = Running(false);
    gone.foregroundName.clear();
    EXPECT_EQ(HistoryProgram(gone, current), current) << "a name that cannot be read changes nothing";
    // The job's name is still set in this status and the next, so the empty result comes from the
    // transport here and from the ended session there, not from a missing name.
    SessionStatus pipes = Running(false);
    pipes.transport = SessionTransport::Pipes;
    EXPECT_EQ(HistoryProgram(pipes, current), QString()) << "over pipes only the shell's";
    SessionStatus ended = Running(false);
    ended.running = false;
    EXPECT_EQ(HistoryProgram(ended, current), QString());
}

TEST(TerminalLineTest, LongestCommandThatFitsWithItsLineEnd)
{
    // What Linux's line discipline takes: 4095 characters and the line end.
    EXPECT_TRUE(TerminalLineRefusal(std::string(4095, 'x')).isEmpty());
    EXPECT_TRUE(TerminalLineRefusal("").isEmpty());
    // One byte over the limit. The message carries both numbers, the command's length without its
    // line end and the limit.
    const QString refusal = TerminalLineRefusal(std::string(4096, 'x'));
    EXPECT_EQ(refusal.toStdString(), "Command not sent: 4096 bytes, a terminal line takes at most 4095");
    // Bytes count, not characters: 2048 two-byte characters are 4096 bytes.
    std::string wide;
    // Counting characters would give 2048 and let this through.
    for (int i = 0; i < 2048; ++i) {
        wide += "\xC3\xA9";
    }
    EXPECT_FALSE(TerminalLineRefusal(wide).isEmpty());
}

TEST(InputWaitWatchTest, OnlyInputQueuedForAWhileWaits)
{
    using namespace std::chrono_literals;
    // at is counted from the start of the test; the steps share one watch and build on each other.
    struct Step {
        std::chrono::milliseconds at;
        std::size_t queued;
        bool waiting;
    };
    // The wait runs from the first look that finds bytes queued and ends when the queue is seen
    // empty; a change in the number of bytes does not restart it. From 300 ms to 540 ms is 240 ms,
    // too short, and at 550 ms it is 250 ms, long enough. The 40 bytes at 100 ms lead to no wait
    // because the look at 200 ms finds the queue empty.
    const Step steps[] = {
        {0ms, 0, false},
        {100ms, 40, false},  // a command on its way
        {200ms, 0, false},   // taken
        {300ms, 10, false},  // the next one
        {540ms, 10, false},  // not yet long enough
        {550ms, 10, true},   // queued since 300 ms
        {900ms, 3, true},    // some taken, never empty: still waiting
        {1000ms, 0, false},
        {1100ms, 8, false},  // the wait starts afresh
    };
    InputWaitWatch watch;
    // Time is passed in, so the test runs through 1100 ms without sleeping; the start itself is
    // arbitrary.
    const InputWaitWatch::Clock::time_point start{};
    for (const Step &step : steps) {
        EXPECT_EQ(watch.IsWaiting(step.queued, start + step.at), step.waiting) << "at " << step.at.count() << " ms";
    }
}

} // namespace
