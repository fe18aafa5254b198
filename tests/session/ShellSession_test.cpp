// "Cmd" as the user meets it: an interactive shell through pipes.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "platform/SystemShell.h"
#include "support/RecordingRedirect.h"

namespace {

const std::string kEnded = "\r\n<TEST INFO>: Child process ended\r\n";
const std::string kPrompt = "wixen-test-prompt> ";

// Sets (or, with no value, removes) an environment variable for one test
// and puts the old value back.
class ScopedVariable
{
public:
    ScopedVariable(const char *name, std::optional<std::string> value) : m_name(name)
    {
        if (const char *old = std::getenv(name)) {
            m_old = old;
        }
        if (value) {
            ::setenv(name, value->c_str(), 1);
        } else {
            ::unsetenv(name);
        }
    }
    ~ScopedVariable()
    {
        if (m_old) {
            ::setenv(m_name, m_old->c_str(), 1);
        } else {
            ::unsetenv(m_name);
        }
    }
    ScopedVariable(const ScopedVariable &) = delete;
    ScopedVariable &operator=(const ScopedVariable &) = delete;

private:
    const char *m_name;
    std::optional<std::string> m_old;
};

// A start-up file that gives the shell a prompt the test can tell, in a
// fresh folder that serves as home (bash reads ~/.bashrc, sh reads $ENV).
std::string StartupFileWithPrompt()
{
    const std::string rc = FreshFilePath(".bashrc");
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
    ScopedVariable shell(kShellVariable, "\"" + SessionHelper("echo_input") + "\"");
    RecordingRedirect engine;
    ASSERT_TRUE(engine.Open("Cmd"));
    ASSERT_TRUE(engine.Printf("no shell here: $HOME\n"));
    EXPECT_TRUE(engine.WaitForOutput("no shell here: $HOME\n")) << "got: " << engine.Output();
}

} // namespace
