// "Cmd" runs the user's own shell (SHELL) with its line editor off: the
// command box edits, the terminal echoes each command once, and the shell
// draws nothing of an editor of its own.

#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>

#include <gtest/gtest.h>

#include "platform/ProgramPath.h"
#include "platform/SystemShell.h"
#include "support/RecordingRedirect.h"
#include "support/Transports.h"

namespace {

using namespace ChildTesting;

const std::string kPrompt = "users-shell-prompt> ";

// How many times `part` occurs in `text`.
std::size_t Count(const std::string &text, const std::string &part)
{
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) {
        ++count;
    }
    return count;
}

class UsersShellTest : public ::testing::TestWithParam<std::tuple<SessionTransport, const char *>>
{
protected:
    void SetUp() override
    {
        m_shell = FindProgramOnPath(std::get<1>(GetParam()));
        if (m_shell.empty()) {
            GTEST_SKIP() << std::get<1>(GetParam()) << " is not installed (scripts/install-deps.sh installs it)";
        }
        // Each shell's start-up file sets only a prompt the test can tell:
        // bash reads ~/.bashrc, zsh $ZDOTDIR/.zshrc, dash and mksh $ENV.
        for (const char *file : {".bashrc", ".zshrc", "env.sh"}) {
            std::ofstream(m_home.File(file)) << "PS1='" << kPrompt << "'\n";
        }
        m_engine.SetTransport(std::get<0>(GetParam()));
    }

    TempFolder m_home;
    ScopedVariable m_homeVariable{"HOME", m_home.Path()};
    ScopedVariable m_zdotdir{"ZDOTDIR", m_home.Path()};
    ScopedVariable m_env{"ENV", m_home.File("env.sh")};
    ScopedVariable m_chosen{kShellVariable, std::nullopt};
    std::string m_shell;
    std::optional<ScopedVariable> m_userShell;
    RecordingRedirect m_engine;
};

TEST_P(UsersShellTest, RunsTheUsersShellWhichEchoesOnceAndEditsNothing)
{
    m_userShell.emplace("SHELL", m_shell);
    ASSERT_TRUE(m_engine.Open("Cmd")) << "error " << GetLastError();
    ASSERT_TRUE(m_engine.WaitForOutput(kPrompt)) << "no prompt; got: " << m_engine.Output();

    // The answer names the shell that runs: its own process's program.
    const std::string command = "echo answer-$((6 * 7)) $(readlink /proc/$$/exe)";
    ASSERT_TRUE(m_engine.Printf("%s\n", command.c_str()));
    const std::string real = std::filesystem::canonical(m_shell).string();
    ASSERT_TRUE(m_engine.WaitForOutput("answer-42 " + real)) << "got: " << m_engine.Output();
    const std::string output = m_engine.Output();
    const std::size_t echoes = Count(output, command);
    if (std::get<0>(GetParam()) == SessionTransport::Terminal) {
        EXPECT_EQ(echoes, 1u) << "the command was echoed " << echoes << " times: " << output;
    } else {
        EXPECT_LE(echoes, 1u) << output;
    }
    // A line editor shows itself: bracketed paste, keypad mode, a redrawn line.
    for (const char *editorMark : {"\x1b[?2004h", "\x1b[?1h", "\b"}) {
        EXPECT_EQ(output.find(editorMark), std::string::npos)
            << "an editor's sequence " << ::testing::PrintToString(editorMark) << " in " << output;
    }

    ASSERT_TRUE(m_engine.Printf("exit\n"));
    EXPECT_TRUE(m_engine.WaitForReaderClose()) << "exit did not end the session";
}

INSTANTIATE_TEST_SUITE_P(ShellsAndTransports, UsersShellTest,
                         ::testing::Combine(Transports::kBoth, ::testing::Values("bash", "zsh", "dash", "mksh")),
                         [](const auto &info) {
                             return Transports::Name({std::get<0>(info.param), info.index})
                                 + std::get<1>(info.param);
                         });

} // namespace
