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

// The whole text must match apart from letter case: a prefix, a longer word, arguments, a leading
// blank and the ".exe" ending each make it an ordinary command line.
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

// One row: where the shell may come from, and what runs. Programs named in
// `programs` exist in a PATH of their own (as links to `target`); a word "@x"
// in a row stands for that folder's x.
struct ChoiceCase {
    // Becomes the last part of the test's name through the lambda at the end of the table, so it
    // must be unique there and hold only letters, digits and underscores.
    const char *name;
    std::vector<std::string> programs; // made in the row's PATH folder
    const char *target;                // what they link to
    std::vector<std::string> sessionCommand;
    // No value reaches the chooser as a null pointer, which is not the same input as a blank text:
    // the row with two blanks covers that one.
    std::optional<std::string> chosen;        // WIXEN_SHELL
    std::optional<std::string> shellVariable; // SHELL
    std::string loginShell;
    ShellConnection connection;
    std::vector<std::string> expected;
    const char *noticePart = nullptr; // part of the notice; none: no notice
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ChoiceCase. Without it a failing row would be printed as raw bytes.
void PrintTo(const ChoiceCase &choiceCase, std::ostream *out)
{
    *out << choiceCase.name;
}

class ShellChoiceTest : public ::testing::TestWithParam<ChoiceCase>
{
protected:
    // The folder's path is known only at run time, so the table writes "@zsh" and gets that path
    // plus "/zsh". Other words come back unchanged, such as "/bin/sh", or a bare "zsh" that is to
    // be looked up on PATH.
    std::string Expand(const std::string &word) const
    {
        return word.starts_with('@') ? m_folder.Path() + "/" + word.substr(1) : word;
    }

    TempFolder m_folder;
};

TEST_P(ShellChoiceTest, ChoosesTheInterpreter)
{
    const ChoiceCase &param = GetParam();
    for (const std::string &program : param.programs) {
        std::filesystem::create_symlink(param.target, m_folder.Path() + "/" + program);
    }
    // PATH is this folder alone. A bash installed on the machine would otherwise be found, and
    // rows that expect /bin/sh because no bash is there would fail.
    ScopedVariable path("PATH", m_folder.Path());

    ShellSources sources;
    sources.sessionCommand = param.sessionCommand;
    // Expanded into a named local because sources.shellVariable is set from a pointer into it: the
    // text must live until ChooseSystemShell has returned.
    const std::optional<std::string> shellVariable =
        param.shellVariable ? std::optional(Expand(*param.shellVariable)) : std::nullopt;
    sources.chosen = param.chosen ? param.chosen->c_str() : nullptr;
    sources.shellVariable = shellVariable ? shellVariable->c_str() : nullptr;
    sources.loginShell = Expand(param.loginShell);

    std::vector<std::string> expected;
    for (const std::string &word : param.expected) {
        expected.push_back(Expand(word));
    }
    const ShellChoice choice = ChooseSystemShell(sources, param.connection);
    EXPECT_EQ(choice.arguments, expected);
    if (param.noticePart == nullptr) {
        EXPECT_EQ(choice.notice, "");
    } else {
        EXPECT_NE(choice.notice.find(param.noticePart), std::string::npos) << "notice: " << choice.notice;
        EXPECT_NE(choice.notice.find(kShellVariable), std::string::npos) << "notice: " << choice.notice;
        EXPECT_EQ(choice.notice.find('\n'), std::string::npos) << "not one line: " << choice.notice;
    }
}

constexpr ShellConnection kTerminal = ShellConnection::Terminal;
constexpr ShellConnection kPipes = ShellConnection::Pipes;

// Where a known name such as zsh links to /bin/true, the options can only come from the name; in
// the rows for "sh" and "myshell" they come from the link's target. "@gone" is never linked, so it
// names a program that is not there. VariableWins shows the words of WIXEN_SHELL taken as they
// are: the quotes keep "/opt/my shell/zsh" one word, and the options zsh gets elsewhere, "-o
// nozle", are not added.
INSTANTIATE_TEST_SUITE_P(
    Choices, ShellChoiceTest,
    ::testing::Values(
        // The user's shell, with its own editor off.
        ChoiceCase{"BashOnATerminalEditsNothing", {"bash"}, "/bin/bash", {}, {}, "@bash", "", kTerminal,
                   {"@bash", "--noediting", "-i"}},
        ChoiceCase{"BashOnPipes", {"bash"}, "/bin/bash", {}, {}, "@bash", "", kPipes, {"@bash", "-i"}},
        ChoiceCase{"ZshWithoutItsLineEditor", {"zsh"}, "/bin/true", {}, {}, "@zsh", "", kTerminal,
                   {"@zsh", "-o", "nozle", "-i"}},
        ChoiceCase{"DashPlain", {"dash"}, "/bin/true", {}, {}, "@dash", "", kTerminal, {"@dash", "-i"}},
        ChoiceCase{"MkshWithoutEditingModes", {"mksh"}, "/bin/true", {}, {}, "@mksh", "", kTerminal,
                   {"@mksh", "+o", "emacs", "+o", "vi", "-i"}},
        ChoiceCase{"VersionedName", {"zsh5"}, "/bin/true", {}, {}, "@zsh5", "", kPipes,
                   {"@zsh5", "-o", "nozle", "-i"}},
        // "sh" is what it links to: bash under that name still edits.
        ChoiceCase{"ShThatIsBash", {"sh"}, "/bin/bash", {}, {}, "@sh", "", kTerminal,
                   {"@sh", "--noediting", "-i"}},
        ChoiceCase{"ShellVariableByName", {"zsh"}, "/bin/true", {}, {}, "zsh", "", kTerminal,
                   {"@zsh", "-o", "nozle", "-i"}},
        // Where it comes from, in order.
        ChoiceCase{"LoginShellWithoutShellVariable", {"zsh", "bash"}, "/bin/true", {}, {}, {}, "@zsh", kTerminal,
                   {"@zsh", "-o", "nozle", "-i"}},
        ChoiceCase{"MissingShellVariableFallsToLoginShell", {"dash"}, "/bin/true", {}, {}, "@gone", "@dash",
                   kTerminal, {"@dash", "-i"}},
        ChoiceCase{"NoLoginMeansBash", {"bash", "nologin"}, "/bin/true", {}, {}, {}, "@nologin", kPipes,
                   {"@bash", "-i"}},
        ChoiceCase{"NothingAtAllIsBinSh", {}, "/bin/true", {}, {}, {}, "", kTerminal, {"/bin/sh", "-i"}},
        ChoiceCase{"VariableWins", {"zsh"}, "/bin/true", {}, R"("/opt/my shell/zsh" -i --no-rcs)", "@zsh", "",
                   kTerminal, {"/opt/my shell/zsh", "-i", "--no-rcs"}},
        ChoiceCase{"BlankVariableIsUnset", {"bash"}, "/bin/bash", {}, "  ", "@bash", "", kPipes, {"@bash", "-i"}},
        ChoiceCase{"SessionCommandWinsOverAll", {"bash"}, "/bin/bash", {"htop", "-d", "10"}, "zsh -i", "@bash",
                   "", kTerminal, {"htop", "-d", "10"}},
        // A shell whose editor stays on gives way to bash, and says so.
        ChoiceCase{"FishGivesWayToBash", {"fish", "bash"}, "/bin/true", {}, {}, "@fish", "", kTerminal,
                   {"@bash", "--noediting", "-i"}, "fish"},
        // Known by its name, whatever it links to.
        ChoiceCase{"FishLinkedToDashIsStillFish", {"fish", "bash"}, "/bin/dash", {}, {}, "@fish", "", kPipes,
                   {"@bash", "-i"}, "fish"},
        // An unknown name is what it links to.
        ChoiceCase{"UnknownNameLinkedToZsh", {"myshell"}, "/bin/zsh", {}, {}, "@myshell", "", kTerminal,
                   {"@myshell", "-o", "nozle", "-i"}},
        ChoiceCase{"UnknownGivesWayToShWithoutBash", {"nushell"}, "/bin/true", {}, {}, "@nushell", "", kTerminal,
                   {"/bin/sh", "-i"}, "nushell"}),
    [](const auto &info) { return std::string(info.param.name); });

// Goes all the way to a real child: the request is built from "cmd" and WIXEN_SHELL, then spawned,
// and the probe, run as the interpreter, writes down what it was given.
TEST(SystemShellTest, TheInterpreterOnPipesRunsWithTermDumbPagersCatAndOurOtherVariables)
{
    const TempFolder folderTemp;
    const std::string folder = folderTemp.Path();
    const std::string reportFile = folder + "/report";
    // The helper's path is quoted because it may hold blanks; the words after it must arrive as
    // two arguments, "first" and "second word".
    ScopedVariable shell(kShellVariable, Quoted(Helper("probe")) + " first \"second word\"");
    ScopedVariable term("TERM", "xterm-256color");
    ScopedVariable colourTerm("COLORTERM", "truecolor");
    ScopedVariable probeVar("PROBE_VAR", "inherited");
    ScopedVariable pager("PAGER", "less");
    // Removed rather than set, so that "cat" below can only have been added, not substituted for a
    // value.
    ScopedVariable gitPager("GIT_PAGER", std::nullopt);
    ScopedVariable report("PROBE_REPORT", reportFile);

    std::shared_ptr<wixen::kernel::ChildProcess> child;
    ASSERT_EQ(wixen::kernel::spawnChild(CommandLineRequest("cmd", ShellConnection::Pipes), &child), 0);
    // The probe flushes its report before it exits, so once there is an exit code the file is
    // complete. Eventually polls for about 20 seconds at most instead of hanging.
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

// Looks for "name=" with the sign included, so "TERM" does not match "TERMINFO=x". From
// "TERM=dumb" it cuts 4 + 1 characters and returns "dumb". An entry "TERM=" gives an empty text
// and no entry gives nullopt, a difference the COLORTERM check relies on.
std::optional<std::string> ValueIn(const std::vector<std::string> &environment, const std::string &name)
{
    std::optional<std::string> value;
    for (const std::string &entry : environment) {
        if (entry.starts_with(name + "=")) {
            // Two entries of one name would leave it to the program reading them which one counts,
            // so a duplicate fails the test even if the values agree.
            EXPECT_FALSE(value.has_value()) << name << " set twice";
            value = entry.substr(name.size() + 1);
        }
    }
    return value;
}

// Calls SystemShellEnvironment directly and starts no child; the ScopedVariables set up this
// process's environment, which the result is derived from.
TEST_P(ShellEnvironmentTest, SaysWhatTheConnectionIs)
{
    const ShellVariables &param = GetParam();
    ScopedVariable term("TERM", param.ourTerm);
    ScopedVariable colourTerm("COLORTERM", param.ourColourTerm);
    ScopedVariable pager("PAGER", "less");
    ScopedVariable kept("PROBE_VAR", "kept");
    // The desktop's start-up tokens were Wixen's to use, not the shell's.
    ScopedVariable startupId("DESKTOP_STARTUP_ID", "wixen-1_TIME42");
    ScopedVariable activationToken("XDG_ACTIVATION_TOKEN", "token42");

    const std::vector<std::string> environment = SystemShellEnvironment(param.connection);
    EXPECT_EQ(ValueIn(environment, "DESKTOP_STARTUP_ID"), std::nullopt);
    EXPECT_EQ(ValueIn(environment, "XDG_ACTIVATION_TOKEN"), std::nullopt);
    EXPECT_EQ(ValueIn(environment, "TERM"), param.term);
    EXPECT_EQ(ValueIn(environment, "COLORTERM"), param.colourTerm);
    EXPECT_EQ(ValueIn(environment, "PAGER"), "cat");
    EXPECT_EQ(ValueIn(environment, "PROBE_VAR"), "kept");
}

// The three Terminal rows start from different values and end the same, so the result depends on
// the connection and not on our own TERM. On pipes COLORTERM has to be absent, not empty.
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
