// "Cmd" as the user meets it: an interactive shell, on a terminal of its own
// and over pipes, and what only a terminal gives the programs it runs.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>

#include <gtest/gtest.h>

#include "platform/ProgramPath.h"
#include "platform/SystemShell.h"
#include "support/RecordingRedirect.h"
#include "support/StartSignal.h"
#include "support/Transports.h"

namespace {

using namespace ChildTesting;

const std::string kEnded = "\r\n<TEST INFO>: Child process ended\r\n";
const std::string kPrompt = "wixen-test-prompt> ";

// Whether `pid` names a process that still runs (not a zombie).
bool IsRunning(pid_t pid)
{
    const std::optional<ProcessEntry> entry = ReadProcess(std::to_string(pid));
    return entry && entry->state != 'Z';
}

// Whether a process named `name` runs in the process group `group`.
bool GroupRuns(pid_t group, const std::string &name)
{
    for (const ProcessEntry &entry : AllProcesses()) {
        if (entry.group == group && entry.state != 'Z' && entry.name == name) {
            return true;
        }
    }
    return false;
}

// The number that follows the first `label` in `text` which a digit follows;
// 0 when there is none. Tells a shell's answer from its echoed command.
long NumberAfter(const std::string &text, const std::string &label)
{
    for (std::size_t at = text.find(label); at != std::string::npos; at = text.find(label, at + 1)) {
        const std::size_t digits = at + label.size();
        if (digits < text.size() && std::isdigit(static_cast<unsigned char>(text[digits]))) {
            return std::atol(text.c_str() + digits);
        }
    }
    return 0;
}

// A shell with a home of its own, whose start-up file (bash reads ~/.bashrc,
// sh reads $ENV) only sets a prompt the test can tell; none of the user's
// files run, and the engine's environment is what the user would have.
class ShellHome
{
public:
    ShellHome() { std::ofstream(m_home.File(".bashrc")) << "PS1='" << kPrompt << "'\n"; }

    std::string Path() const { return std::filesystem::canonical(m_home.Path()).string(); }

private:
    TempFolder m_home;
    ScopedVariable m_homeVariable{"HOME", m_home.Path()};
    ScopedVariable m_env{"ENV", m_home.File(".bashrc")};
    ScopedVariable m_history{"HISTFILE", ""};
    ScopedVariable m_shell{kShellVariable, std::nullopt};
    // bash, whatever the user's own shell is (UsersShell_test covers those).
    ScopedVariable m_userShell{"SHELL", FindProgramOnPath("bash")};
    ScopedVariable m_unbuffered{"PYTHONUNBUFFERED", std::nullopt};
};

class ShellSessionTest : public ::testing::TestWithParam<std::tuple<SessionTransport, const char *>>
{
protected:
    ShellSessionTest() { m_engine.SetTransport(std::get<0>(GetParam())); }

    ShellHome m_home;
    RecordingRedirect m_engine;
};

TEST_P(ShellSessionTest, AnInteractiveShellAnswersKeepsItsDirectoryAndExits)
{
    ASSERT_TRUE(m_engine.Open(std::get<1>(GetParam()))) << "error " << GetLastError();
    ASSERT_TRUE(m_engine.WaitForOutput(kPrompt)) << "no prompt; got: " << m_engine.Output();

    // Only the shell's answer holds 42; the echoed command holds the sum.
    // A terminal says it is an xterm with 24-bit colour; pipes are no terminal.
    ASSERT_TRUE(m_engine.Printf("echo $((6 * 7)) term=$TERM colour=$COLORTERM pager=$PAGER\n"));
    const std::string answer = std::get<0>(GetParam()) == SessionTransport::Terminal
                                   ? "42 term=xterm-256color colour=truecolor pager=cat"
                                   : "42 term=dumb colour= pager=cat";
    EXPECT_TRUE(m_engine.WaitForOutput(answer)) << "got: " << m_engine.Output();

    ASSERT_TRUE(m_engine.Printf("cd \"$HOME\"\n"));
    ASSERT_TRUE(m_engine.Printf("echo \"at:$(pwd -P)\"\n"));
    EXPECT_TRUE(m_engine.WaitForOutput("at:" + m_home.Path())) << "got: " << m_engine.Output();
    EXPECT_EQ(m_engine.GetChildWorkingDirectory(), m_home.Path());

    ASSERT_TRUE(m_engine.Printf("exit\n"));
    ASSERT_TRUE(m_engine.WaitForReaderClose()) << "exit did not end the session";
    const std::string output = m_engine.Output();
    EXPECT_EQ(output.substr(output.size() - std::min(output.size(), kEnded.size())), kEnded);
    EXPECT_FALSE(m_engine.Printf("echo late\n"));
    if (std::get<0>(GetParam()) == SessionTransport::Terminal) {
        // A shell that cannot take the terminal complains on start-up.
        EXPECT_EQ(output.find("no job control"), std::string::npos) << output;
        EXPECT_EQ(output.find("tcsetattr"), std::string::npos) << output;
    }
}

INSTANTIATE_TEST_SUITE_P(TransportsAndLetterCases, ShellSessionTest,
                         ::testing::Combine(Transports::kBoth, ::testing::Values("Cmd", "cmd", "CMD")),
                         [](const auto &info) {
                             return Transports::Name({std::get<0>(info.param), info.index})
                                 + std::get<1>(info.param);
                         });

class ShellOnTransportTest : public ::testing::TestWithParam<SessionTransport>
{
protected:
    ShellOnTransportTest() { m_engine.SetTransport(GetParam()); }

    ShellHome m_home;
    RecordingRedirect m_engine;
};

INSTANTIATE_TEST_SUITE_P(Transports, ShellOnTransportTest, Transports::kBoth, Transports::Name);

TEST_P(ShellOnTransportTest, InterruptEndsTheRunningCommandAndTheShellLivesOn)
{
    ASSERT_TRUE(m_engine.Open("Cmd"));
    ASSERT_TRUE(m_engine.Printf("echo pid=$$\n"));
    ASSERT_TRUE(Eventually([&] { return NumberAfter(m_engine.Output(), "pid=") != 0; }));
    const long shell = NumberAfter(m_engine.Output(), "pid=");

    ASSERT_TRUE(m_engine.Printf("sleep 100\n"));
    // Interrupted before the shell has read the command, the shell would
    // only drop the line it was reading. On a terminal the command runs as
    // the foreground job; over pipes there is no job control and it runs
    // in the shell's own group.
    ASSERT_TRUE(Eventually([&] {
        return GetParam() == SessionTransport::Terminal ? m_engine.GetStatus().foregroundName == "sleep"
                                                        : GroupRuns(pid_t(shell), "sleep");
    }));
    ASSERT_TRUE(m_engine.SendControl(ControlKey::Interrupt));
    // Queued behind the sleep: it is answered only once the sleep has gone,
    // long before the sleep would have ended by itself.
    ASSERT_TRUE(m_engine.Printf("echo after=$$\n"));
    EXPECT_TRUE(Eventually([&] { return NumberAfter(m_engine.Output(), "after=") != 0; }))
        << "got: " << m_engine.Output();
    EXPECT_EQ(NumberAfter(m_engine.Output(), "after="), shell) << "the shell did not survive";
    EXPECT_TRUE(m_engine.GetStatus().running);
}

class TerminalShellTest : public ::testing::Test
{
protected:
    TerminalShellTest() { m_engine.SetTransport(SessionTransport::Terminal); }

    ShellHome m_home;
    RecordingRedirect m_engine;
};

// A signal key never waits behind queued input: with a thousand commands
// typed ahead for a program that reads none of them (more than the terminal
// holds), the key drops them and reaches the program at once; the shell
// then takes the next command and runs none of the dropped ones.
class SignalJumpsTheQueueTest : public ::testing::TestWithParam<ControlKey>
{
protected:
    SignalJumpsTheQueueTest() { m_engine.SetTransport(SessionTransport::Terminal); }

    ShellHome m_home;
    RecordingRedirect m_engine;
};

std::string KeyName(const ::testing::TestParamInfo<ControlKey> &info)
{
    return info.param == ControlKey::Interrupt ? "Interrupt" : info.param == ControlKey::Quit ? "Quit" : "Suspend";
}

INSTANTIATE_TEST_SUITE_P(Keys, SignalJumpsTheQueueTest,
                         ::testing::Values(ControlKey::Interrupt, ControlKey::Quit, ControlKey::Suspend), KeyName);

TEST_P(SignalJumpsTheQueueTest, QueuedInputIsDroppedAndTheSignalArrivesAtOnce)
{
    ASSERT_TRUE(m_engine.Open("Cmd"));
    ASSERT_TRUE(m_engine.WaitForOutput(kPrompt)) << "got: " << m_engine.Output();
    ASSERT_TRUE(m_engine.Printf("sleep 600\n"));
    ASSERT_TRUE(Eventually([&] { return m_engine.GetStatus().foregroundName == "sleep"; }));
    // 80 KB: more than the terminal buffers (its line, and 64 KiB on the
    // way to it).
    const std::string filler(64, '.');
    for (int i = 0; i < 1000; ++i) {
        ASSERT_TRUE(m_engine.Printf("echo queued%d %s\n", i, filler.c_str()));
    }
    ASSERT_TRUE(Eventually([&] { return m_engine.GetStatus().queuedInputBytes > 0; }))
        << "the terminal took every command: nothing waits behind it";

    ASSERT_TRUE(m_engine.SendControl(GetParam()));
    EXPECT_EQ(m_engine.GetStatus().queuedInputBytes, 0u) << "the queued input is still there";
    // Within a second in practice; the bound only keeps a failure from hanging.
    ASSERT_TRUE(Eventually([&] { return m_engine.GetStatus().foregroundIsShell; }))
        << "sleep still holds the terminal";
    ASSERT_TRUE(m_engine.Printf("echo after=$$\n"));
    EXPECT_TRUE(Eventually([&] { return NumberAfter(m_engine.Output(), "after=") != 0; }))
        << "the shell did not answer";
    // The echo of a typed-ahead command shows as "echo queuedN"; a line of
    // its own that says "queuedN" would be one the shell ran.
    EXPECT_EQ(m_engine.Output().find("\nqueued"), std::string::npos) << "the shell ran a dropped command";
}

TEST_F(TerminalShellTest, ReadShowsItsPromptAndTakesTheAnswer)
{
    ASSERT_TRUE(m_engine.Open("Cmd"));
    // The prompt shown, "ok2? ", differs from the command's echo.
    ASSERT_TRUE(m_engine.Printf("read -p \"ok$((1 + 1))? \" x; echo \"got=$x\"\n"));
    ASSERT_TRUE(m_engine.WaitForOutput("ok2? ")) << "got: " << m_engine.Output();
    ASSERT_TRUE(m_engine.Printf("yes\n"));
    EXPECT_TRUE(m_engine.WaitForOutput("got=yes\r\n")) << "got: " << m_engine.Output();
}

TEST_F(TerminalShellTest, ALongCommandIsEchoedWhole)
{
    ASSERT_TRUE(m_engine.Open("Cmd"));
    ASSERT_TRUE(m_engine.WaitForOutput(kPrompt));
    std::string command = "echo ";
    for (int i = 0; command.size() < 300; ++i) {
        command += char('a' + i % 26);
    }
    ASSERT_TRUE(m_engine.Printf("%s\n", command.c_str()));
    const std::string answer = command.substr(5) + "\r\n";
    ASSERT_TRUE(m_engine.WaitForOutput(answer));
    EXPECT_NE(m_engine.Output().find(command + "\r\n"), std::string::npos)
        << "the echo was cut: " << m_engine.Output();
}

TEST_F(TerminalShellTest, AProgramThatTurnsEchoOffHidesTheLineAndShowsInTheStatus)
{
    ASSERT_TRUE(m_engine.Open("Cmd"));
    ASSERT_TRUE(m_engine.WaitForOutput(kPrompt));
    EXPECT_TRUE(m_engine.GetStatus().echoOn);
    EXPECT_TRUE(m_engine.GetStatus().foregroundIsShell);

    ASSERT_TRUE(m_engine.Printf("%s\n", Quoted(Helper("quiet_read")).c_str()));
    ASSERT_TRUE(m_engine.WaitForOutput("secret? "));
    ASSERT_TRUE(Eventually([&] { return !m_engine.GetStatus().echoOn; }));
    const SessionStatus reading = m_engine.GetStatus();
    EXPECT_FALSE(reading.foregroundIsShell);
    EXPECT_EQ(reading.foregroundName, "quiet_read");

    ASSERT_TRUE(m_engine.Printf("hunter2\n"));
    ASSERT_TRUE(m_engine.WaitForOutput("length=7\r\n")) << "got: " << m_engine.Output();
    EXPECT_EQ(m_engine.Output().find("hunter2"), std::string::npos) << "the hidden line was echoed";
    EXPECT_TRUE(Eventually([&] {
        const SessionStatus status = m_engine.GetStatus();
        return status.echoOn && status.foregroundIsShell && status.foregroundName.empty();
    }));
}

TEST_F(TerminalShellTest, TheTerminalSizeFollowsTheWindowSize)
{
    m_engine.SetWindowSize(30, 100);
    ASSERT_TRUE(m_engine.Open("Cmd"));
    ASSERT_TRUE(m_engine.Printf("stty size\n"));
    EXPECT_TRUE(m_engine.WaitForOutput("30 100\r\n")) << "got: " << m_engine.Output();
    m_engine.SetWindowSize(41, 123);
    ASSERT_TRUE(m_engine.Printf("stty size; tput cols\n"));
    EXPECT_TRUE(m_engine.WaitForOutput("41 123\r\n123\r\n")) << "got: " << m_engine.Output();
}

TEST_F(TerminalShellTest, CloseHangsUpTheSessionAndItsJobs)
{
    ASSERT_TRUE(m_engine.Open("Cmd"));
    ASSERT_TRUE(m_engine.Printf("sleep 300 & echo job=$!\n"));
    ASSERT_TRUE(Eventually([&] { return NumberAfter(m_engine.Output(), "job=") != 0; }));
    const pid_t job = pid_t(NumberAfter(m_engine.Output(), "job="));
    ASSERT_TRUE(IsRunning(job));
    m_engine.Close();
    EXPECT_TRUE(Eventually([&] { return !IsRunning(job); })) << "the job outlived its session";
}

class TerminalSessionTest : public ::testing::Test
{
protected:
    TerminalSessionTest() { m_engine.SetTransport(SessionTransport::Terminal); }

    // Programs here may keep files in the home folder (python's history).
    TempFolder m_home;
    ScopedVariable m_homeVariable{"HOME", m_home.Path()};
    ScopedVariable m_unbuffered{"PYTHONUNBUFFERED", std::nullopt};
    RecordingRedirect m_engine;
};

TEST_F(TerminalSessionTest, OutputIsLineBufferedSoALineShowsBeforeTheNextIsWritten)
{
    StartSignal second;
    ASSERT_TRUE(second.Ready());
    ASSERT_TRUE(m_engine.Open((Quoted(Helper("two_lines")) + " " + Quoted(second.Path())).c_str()));
    ASSERT_TRUE(m_engine.WaitForOutput("first line\r\n"));
    // The second line is written only once the test says so.
    EXPECT_EQ(m_engine.Output().find("second line"), std::string::npos);
    ASSERT_TRUE(second.Give());
    EXPECT_TRUE(m_engine.WaitForOutput("second line\r\n" + kEnded));
}

TEST_F(TerminalSessionTest, TheChildLeadsASessionWithTheSlaveAsItsOnlyHandles)
{
    ASSERT_TRUE(m_engine.Open(Quoted(Helper("terminal_report")).c_str()));
    ASSERT_TRUE(m_engine.WaitForReaderClose());
    EXPECT_EQ(m_engine.Output(),
              "descriptors=0,1,2, terminal=all leader=yes controlling=yes isatty=1\r\n" + kEnded);
}

TEST_F(TerminalSessionTest, PythonPromptsAnswersAndEndsAtEndOfInput)
{
    if (FindProgramOnPath("python3").empty()) {
        GTEST_SKIP() << "python3 is not installed";
    }
    ScopedVariable startup("PYTHONSTARTUP", std::nullopt);
    ASSERT_TRUE(m_engine.Open("python3"));
    ASSERT_TRUE(m_engine.WaitForOutput(">>> ")) << "got: " << m_engine.Output();
    ASSERT_TRUE(m_engine.Printf("1+1\n"));
    EXPECT_TRUE(m_engine.WaitForOutput("1+1\r\n2\r\n>>> ")) << "got: " << m_engine.Output();
    ASSERT_TRUE(m_engine.SendControl(ControlKey::EndOfInput));
    EXPECT_TRUE(m_engine.WaitForReaderClose()) << "python did not end; got: " << m_engine.Output();
    EXPECT_TRUE(m_engine.WaitForOutput(kEnded));
}

TEST(ShellChoiceTest, TheShellVariableReplacesTheInterpreter)
{
    ScopedVariable shell(kShellVariable, Quoted(Helper("echo_input")));
    RecordingRedirect engine;
    engine.SetTransport(SessionTransport::Pipes);
    ASSERT_TRUE(engine.Open("Cmd"));
    ASSERT_TRUE(engine.Printf("no shell here: $HOME\n"));
    EXPECT_TRUE(engine.WaitForOutput("no shell here: $HOME\n")) << "got: " << engine.Output();
}

} // namespace
