// The "Cmd" command line: which interpreter, with which environment.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/Kernel.h"
#include "platform/SystemShell.h"
#include "support/ChildTesting.h"
#include "support/ProbeReport.h"

namespace {

using namespace ChildTesting;

TEST(SystemShellTest, CmdInAnyLetterCaseIsTheInterpreter)
{
    for (const char *name : {"Cmd", "cmd", "CMD", "cMd"}) {
        EXPECT_TRUE(IsSystemShellCommand(name)) << name;
    }
    for (const char *other : {"", "cm", "cmdx", "cmd /c dir", " cmd", "cmd.exe"}) {
        EXPECT_FALSE(IsSystemShellCommand(other)) << "'" << other << "'";
    }
    EXPECT_FALSE(IsSystemShellCommand(nullptr));
}

struct ShellChoice {
    const char *name;
    std::optional<std::string> variable; // WIXEN_SHELL
    bool bashOnPath;
    ShellConnection connection;
    std::vector<std::string> expected;   // empty program: bash as found
};

class ShellChoiceTest : public ::testing::TestWithParam<ShellChoice>
{
};

TEST_P(ShellChoiceTest, ChoosesTheInterpreter)
{
    const ShellChoice &param = GetParam();
    // A PATH of its own: with a bash in it, or with nothing.
    const TempFolder folderTemp;
    const std::string folder = folderTemp.Path();
    if (param.bashOnPath) {
        std::filesystem::create_symlink("/bin/bash", folder + "/bash");
    }
    ScopedVariable path("PATH", folder);
    ScopedVariable shell(kShellVariable, param.variable);
    std::vector<std::string> expected = param.expected;
    if (expected.front().empty()) {
        expected.front() = folder + "/bash";
    }
    EXPECT_EQ(SystemShellArguments(param.connection), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Choices, ShellChoiceTest,
    ::testing::Values(
        ShellChoice{"BashOnATerminalEditsNothing", std::nullopt, true, ShellConnection::Terminal,
                    {"", "--noediting", "-i"}},
        ShellChoice{"BashOnPipes", std::nullopt, true, ShellConnection::Pipes, {"", "-i"}},
        ShellChoice{"ShWithoutBash", std::nullopt, false, ShellConnection::Terminal, {"/bin/sh", "-i"}},
        ShellChoice{"VariableWins", R"("/opt/my shell/zsh" -i --no-rcs)", true, ShellConnection::Terminal,
                    {"/opt/my shell/zsh", "-i", "--no-rcs"}},
        ShellChoice{"BlankVariableIsUnset", "  ", true, ShellConnection::Pipes, {"", "-i"}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(SystemShellTest, TheInterpreterRunsWithTermDumbPagersCatAndOurOtherVariables)
{
    const TempFolder folderTemp;
    const std::string folder = folderTemp.Path();
    const std::string reportFile = folder + "/report";
    ScopedVariable shell(kShellVariable, Quoted(Helper("probe")) + " first \"second word\"");
    ScopedVariable term("TERM", "xterm-256color");
    ScopedVariable probeVar("PROBE_VAR", "inherited");
    ScopedVariable pager("PAGER", "less");
    ScopedVariable gitPager("GIT_PAGER", std::nullopt);
    ScopedVariable report("PROBE_REPORT", reportFile);

    PROCESS_INFORMATION process;
    ASSERT_TRUE(CreateProcessA(nullptr, "cmd", nullptr, nullptr, TRUE, CREATE_NEW_CONSOLE, nullptr, nullptr,
                               nullptr, &process))
        << "error " << GetLastError();
    EXPECT_EQ(WaitForSingleObject(process.hProcess, INFINITE), WAIT_OBJECT_0);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);

    const std::vector<ProbeReport> reports = ParseProbeReports(ReadWholeFile(reportFile));
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(ProbeArguments(reports[0]), (std::vector<std::string>{"first", "second word"}));
    EXPECT_EQ(reports[0].at("TERM"), "dumb");
    EXPECT_EQ(reports[0].at("PROBE_VAR"), "inherited");
    for (const char *pagerName : {"PAGER", "GIT_PAGER", "MANPAGER", "SYSTEMD_PAGER"}) {
        EXPECT_EQ(reports[0].at(pagerName), "cat") << pagerName;
    }
}

} // namespace
