// The "Cmd" command line: which interpreter, with which environment.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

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

TEST(SystemShellTest, TheInterpreterOnPipesRunsWithTermDumbPagersCatAndOurOtherVariables)
{
    const TempFolder folderTemp;
    const std::string folder = folderTemp.Path();
    const std::string reportFile = folder + "/report";
    ScopedVariable shell(kShellVariable, Quoted(Helper("probe")) + " first \"second word\"");
    ScopedVariable term("TERM", "xterm-256color");
    ScopedVariable colourTerm("COLORTERM", "truecolor");
    ScopedVariable probeVar("PROBE_VAR", "inherited");
    ScopedVariable pager("PAGER", "less");
    ScopedVariable gitPager("GIT_PAGER", std::nullopt);
    ScopedVariable report("PROBE_REPORT", reportFile);

    std::shared_ptr<wixen::kernel::ChildProcess> child;
    ASSERT_EQ(wixen::kernel::spawnChild(CommandLineRequest("cmd", ShellConnection::Pipes), &child), 0);
    EXPECT_TRUE(Eventually([&] { return child->exitCode().has_value(); }));

    const std::vector<ProbeReport> reports = ParseProbeReports(ReadWholeFile(reportFile));
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(ProbeArguments(reports[0]), (std::vector<std::string>{"first", "second word"}));
    EXPECT_EQ(reports[0].at("TERM"), "dumb");
    EXPECT_EQ(reports[0].count("COLORTERM"), 0u) << "no colours over pipes";
    EXPECT_EQ(reports[0].at("PROBE_VAR"), "inherited");
    for (const char *pagerName : {"PAGER", "GIT_PAGER", "MANPAGER", "SYSTEMD_PAGER"}) {
        EXPECT_EQ(reports[0].at(pagerName), "cat") << pagerName;
    }
}

struct ShellVariables {
    const char *name;
    ShellConnection connection;
    std::optional<std::string> ourTerm;
    std::optional<std::string> ourColourTerm;
    std::optional<std::string> term;       // what the interpreter gets
    std::optional<std::string> colourTerm; // nullopt: not set at all
};

class ShellEnvironmentTest : public ::testing::TestWithParam<ShellVariables>
{
};

std::optional<std::string> ValueIn(const std::vector<std::string> &environment, const std::string &name)
{
    std::optional<std::string> value;
    for (const std::string &entry : environment) {
        if (entry.starts_with(name + "=")) {
            EXPECT_FALSE(value.has_value()) << name << " set twice";
            value = entry.substr(name.size() + 1);
        }
    }
    return value;
}

TEST_P(ShellEnvironmentTest, SaysWhatTheConnectionIs)
{
    const ShellVariables &param = GetParam();
    ScopedVariable term("TERM", param.ourTerm);
    ScopedVariable colourTerm("COLORTERM", param.ourColourTerm);
    ScopedVariable pager("PAGER", "less");
    ScopedVariable kept("PROBE_VAR", "kept");

    const std::vector<std::string> environment = SystemShellEnvironment(param.connection);
    EXPECT_EQ(ValueIn(environment, "TERM"), param.term);
    EXPECT_EQ(ValueIn(environment, "COLORTERM"), param.colourTerm);
    EXPECT_EQ(ValueIn(environment, "PAGER"), "cat");
    EXPECT_EQ(ValueIn(environment, "PROBE_VAR"), "kept");
}

INSTANTIATE_TEST_SUITE_P(
    Connections, ShellEnvironmentTest,
    ::testing::Values(
        ShellVariables{"TerminalFromDumb", ShellConnection::Terminal, "dumb", std::nullopt, "xterm-256color",
                       "truecolor"},
        ShellVariables{"TerminalFromNothing", ShellConnection::Terminal, std::nullopt, std::nullopt,
                       "xterm-256color", "truecolor"},
        ShellVariables{"TerminalOverridesOurs", ShellConnection::Terminal, "screen", "24bit", "xterm-256color",
                       "truecolor"},
        ShellVariables{"PipesFromAColourTerminal", ShellConnection::Pipes, "xterm-256color", "truecolor", "dumb",
                       std::nullopt},
        ShellVariables{"PipesFromNothing", ShellConnection::Pipes, std::nullopt, std::nullopt, "dumb",
                       std::nullopt}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
