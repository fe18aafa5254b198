// WinExec: the editor behind "notepad.exe", other programs as named, and
// how every such program is started.

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/WinExec.h"
#include "support/ChildTesting.h"
#include "support/ProbeReport.h"

namespace {

using namespace ChildTesting;

// Each test gets a report file for the probes it starts, a PATH of its own
// (a folder of probe links named after programs, then the system's), and no
// editor variable unless it sets one.
class WinExecTest : public ::testing::Test
{
protected:
    // Puts a link to the probe in the PATH folder under `name`.
    void OnPath(const std::string &name)
    {
        // Whatever program name WinExec picks, it is the probe that runs and reports, so no real
        // editor is needed.
        std::filesystem::create_symlink(Helper("probe"), m_pathFolder + "/" + name);
    }

    // Waits until `count` probes have reported, and returns their reports.
    std::vector<ProbeReport> Reports(std::size_t count)
    {
        std::vector<ProbeReport> reports;
        // Rereads the whole file at each poll, since probes append to it. The result of the wait
        // is dropped: after a timeout the caller gets the reports there are, and its own check of
        // the count fails.
        Eventually([&] {
            reports = ParseProbeReports(ReadWholeFile(m_reportFile));
            return reports.size() >= count;
        });
        return reports;
    }

    // Order matters from here down: members are initialised as declared, and the paths and
    // variables are built from those above them. On destruction the variables are restored first
    // and the folders go after them.
    const TempFolder m_folderTemp;

    const std::string m_folder = m_folderTemp.Path();
    const TempFolder m_pathFolderTemp;
    const std::string m_pathFolder = m_pathFolderTemp.Path();
    const std::string m_reportFile = m_folder + "/report";
    ScopedVariable m_report{"PROBE_REPORT", m_reportFile};
    // Our folder comes first, so a link there wins over an installed program of the same name.
    ScopedVariable m_path{"PATH", m_pathFolder + ":/usr/bin:/bin"};
    // Removes a value the machine running the tests may have, which would otherwise win over the
    // editors on PATH.
    ScopedVariable m_editor{kEditorVariable, std::nullopt};
};

struct EditorCase {
    const char *name;
    const char *commandLine;
    std::vector<std::string> arguments; // after the editor's own
};

class EditorVariableTest : public WinExecTest, public ::testing::WithParamInterface<EditorCase>
{
};

TEST_P(EditorVariableTest, NotepadStartsTheEditorOfTheVariableWithTheFileWords)
{
    const EditorCase &param = GetParam();
    OnPath("gedit"); // the variable wins over an editor on PATH
    ScopedVariable editor(kEditorVariable, Quoted(Helper("probe")) + " --new-window");
    // WinExec keeps the Windows rule: a value above 31 means started, a smaller one is an error
    // code.
    EXPECT_GT(WinExec(param.commandLine, SW_SHOW, m_folder), 31u) << "error " << GetLastError();
    const std::vector<ProbeReport> reports = Reports(1);
    ASSERT_EQ(reports.size(), 1u) << "command line: " << param.commandLine;
    // The variable's own words come first, then the file words: QuotedBlanks expects
    // "--new-window", "my notes.txt", "b".
    std::vector<std::string> expected{"--new-window"};
    expected.insert(expected.end(), param.arguments.begin(), param.arguments.end());
    EXPECT_EQ(ProbeArguments(reports[0]), expected) << "command line: " << param.commandLine;
    // The probe reports getcwd, which has symbolic links resolved, so the expected path is made
    // canonical too.
    EXPECT_EQ(reports[0].at("cwd"), std::filesystem::canonical(m_folder).string());
}

// NoShellMeaning expects the two words "$HOME;rm" and "*" just as typed: nothing is expanded, and
// the semicolon ends no command.
INSTANTIATE_TEST_SUITE_P(
    CommandLines, EditorVariableTest,
    ::testing::Values(EditorCase{"OneFile", "notepad.exe readme.txt", {"readme.txt"}},
                      EditorCase{"AnyCase", "NotePad.EXE  x", {"x"}},
                      EditorCase{"QuotedBlanks", R"(notepad.exe "my notes.txt" b)", {"my notes.txt", "b"}},
                      EditorCase{"NoFile", "notepad.exe ", {}},
                      EditorCase{"NoShellMeaning", "notepad.exe $HOME;rm *", {"$HOME;rm", "*"}}),
    [](const auto &info) { return std::string(info.param.name); });

// The xed link is made first and gedit still wins, so the order is that of the editor list.
TEST_F(WinExecTest, WithoutTheVariableTheFirstEditorOfTheListOnPathStarts)
{
    OnPath("xed");
    OnPath("gedit");
    EXPECT_GT(WinExec("notepad.exe a.txt", SW_SHOW, m_folder), 31u);
    const std::vector<std::vector<std::string>> planned = WinExecArguments("notepad.exe a.txt");
    ASSERT_EQ(planned.size(), 1u);
    EXPECT_EQ(planned[0], (std::vector<std::string>{m_pathFolder + "/gedit", "a.txt"}));
    const std::vector<ProbeReport> reports = Reports(1);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(ProbeArguments(reports[0]), (std::vector<std::string>{"a.txt"}));
}

TEST_F(WinExecTest, WithoutAnEditorEachFileGoesToXdgOpen)
{
    // PATH shrinks to our folder alone, or an editor installed in /usr/bin would be started
    // instead of xdg-open.
    ScopedVariable path("PATH", m_pathFolder);
    OnPath("xdg-open");
    EXPECT_GT(WinExec("notepad.exe a.txt \"b c.txt\"", SW_SHOW, m_folder), 31u);
    std::vector<ProbeReport> reports = Reports(2);
    ASSERT_EQ(reports.size(), 2u);
    std::vector<std::string> opened{ProbeArguments(reports[0]).at(0), ProbeArguments(reports[1]).at(0)};
    // Two separate processes append their reports, in either order.
    std::sort(opened.begin(), opened.end());
    EXPECT_EQ(opened, (std::vector<std::string>{"a.txt", "b c.txt"}));

    // Cleared so that the error read below must come from this call.
    SetLastError(0);
    EXPECT_EQ(WinExec("notepad.exe", SW_SHOW, m_folder), ERROR_FILE_NOT_FOUND)
        << "no editor and no file: nothing to start";
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST_F(WinExecTest, AnotherProgramRunsAsNamedDetachedWithoutInput)
{
    // In the last word the backslash keeps the quote as a character: four"five arrives as one
    // argument.
    const std::string command = Quoted(Helper("probe")) + R"( one "two three" four\"five)";
    EXPECT_GT(WinExec(command.c_str(), SW_SHOW, m_folder), 31u);
    const std::vector<ProbeReport> reports = Reports(1);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(ProbeArguments(reports[0]), (std::vector<std::string>{"one", "two three", R"(four"five)"}));
    EXPECT_EQ(reports[0].at("stdin"), "null");
    EXPECT_EQ(reports[0].at("session_leader"), "yes");
    EXPECT_EQ(reports[0].at("sigpipe"), "default");
    EXPECT_TRUE(Eventually([] { return ZombieChildCount() == 0; })) << "the ended program was not reaped";
}

TEST_F(WinExecTest, WithoutADirectoryTheProgramRunsInOurs)
{
    OnPath("my-tool");
    EXPECT_GT(WinExec("my-tool", SW_SHOW), 31u);
    const std::vector<ProbeReport> reports = Reports(1);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].at("cwd"), std::filesystem::current_path().string());
}

struct FailureCase {
    const char *name;
    const char *commandLine;
    const char *directory;
};

class WinExecFailureTest : public WinExecTest, public ::testing::WithParamInterface<FailureCase>
{
};

// The code is both returned and left in GetLastError; ERROR_FILE_NOT_FOUND is 2, well under the
// limit of 31.
TEST_P(WinExecFailureTest, ReportsASmallCode)
{
    const FailureCase &param = GetParam();
    SetLastError(0);
    const UINT result = WinExec(param.commandLine, SW_SHOW, param.directory);
    EXPECT_EQ(result, ERROR_FILE_NOT_FOUND) << "command line: " << param.commandLine;
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

// In MissingDirectory the program "true" does exist on PATH, so only the folder can cause the
// failure.
INSTANTIATE_TEST_SUITE_P(
    Failures, WinExecFailureTest,
    ::testing::Values(FailureCase{"Missing", "wixen-no-such-editor file.txt", ""},
                      FailureCase{"Empty", "", ""},
                      FailureCase{"MissingDirectory", "true", "/nonexistent/wixen-folder"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(WinExecNullTest, ANullCommandLineStartsNothing)
{
    EXPECT_EQ(WinExec(nullptr, SW_SHOW), ERROR_FILE_NOT_FOUND);
}

} // namespace
