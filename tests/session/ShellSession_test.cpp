// "Cmd" as the user meets it: an interactive shell through pipes.

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "platform/SystemShell.h"
#include "support/RecordingRedirect.h"

namespace {

using namespace ChildTesting;

const std::string kEnded = "\r\n<TEST INFO>: Child process ended\r\n";
const std::string kPrompt = "wixen-test-prompt> ";

// A start-up file that gives the shell a prompt the test can tell, in a
// fresh folder that serves as home (bash reads ~/.bashrc, sh reads $ENV).
std::string StartupFileWithPrompt()
{
    const std::string rc = FreshFolder() + "/.bashrc";
    std::ofstream(rc) << "PS1='" << kPrompt << "'\n";
    return rc;
}

class ShellSessionTest : public ::testing::TestWithParam<const char *>
{
protected:
    const std::string m_startupFile = StartupFileWithPrompt();
    ScopedVariable m_home{"HOME", std::filesystem::path(m_startupFile).parent_path().string()};
    ScopedVariable m_env{"ENV", m_startupFile};
    ScopedVariable m_shell{kShellVariable, std::nullopt};
    RecordingRedirect m_engine;
};

TEST_P(ShellSessionTest, AnInteractiveShellAnswersKeepsItsDirectoryAndExits)
{
    ASSERT_TRUE(m_engine.Open(GetParam())) << "error " << GetLastError();
    ASSERT_TRUE(m_engine.WaitForOutput(kPrompt)) << "no prompt; got: " << m_engine.Output();

    // Only the shell's answer holds 42; the echoed command holds the sum.
    ASSERT_TRUE(m_engine.Printf("echo $((6 * 7)) term=$TERM\n"));
    EXPECT_TRUE(m_engine.WaitForOutput("42 term=dumb\n")) << "got: " << m_engine.Output();

    ASSERT_TRUE(m_engine.Printf("cd /tmp\n"));
    ASSERT_TRUE(m_engine.Printf("echo \"at:$(pwd)\"\n"));
    EXPECT_TRUE(m_engine.WaitForOutput("at:/tmp\n")) << "got: " << m_engine.Output();
    EXPECT_EQ(m_engine.GetChildWorkingDirectory(), "/tmp");

    ASSERT_TRUE(m_engine.Printf("exit\n"));
    ASSERT_TRUE(m_engine.WaitForReaderClose()) << "exit did not end the session";
    const std::string output = m_engine.Output();
    EXPECT_EQ(output.substr(output.size() - std::min(output.size(), kEnded.size())), kEnded);
    EXPECT_FALSE(m_engine.Printf("echo late\n"));
}

INSTANTIATE_TEST_SUITE_P(AnyLetterCase, ShellSessionTest, ::testing::Values("Cmd", "cmd", "CMD"));

TEST(ShellChoiceTest, TheShellVariableReplacesTheInterpreter)
{
    ScopedVariable shell(kShellVariable, Quoted(Helper("echo_input")));
    RecordingRedirect engine;
    ASSERT_TRUE(engine.Open("Cmd"));
    ASSERT_TRUE(engine.Printf("no shell here: $HOME\n"));
    EXPECT_TRUE(engine.WaitForOutput("no shell here: $HOME\n")) << "got: " << engine.Output();
}

} // namespace
