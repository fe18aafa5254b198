// The console view end to end: the real view offscreen, a real shell behind
// it, keys typed into the real command box.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <QLineEdit>
#include <QTest>

#include "platform/Profile.h"
#include "support/TempFolder.h"
#include "support/TestProfile.h"
#include "support/ViewSession.h"
#include "window/CWixenView.h"
#include "box/KeptHistoryFile.h"

namespace fs = std::filesystem;

namespace {

// The view of ViewSessionTest with an editor script that records how it was
// started.
class ViewTest : public ViewSessionTest
{
protected:
    void SetUp() override
    {
        ViewSessionTest::SetUp();
        m_editorLog = fs::path(m_home.File("editor.log"));
        const fs::path script = m_home.File("editor.sh");
        // The stream is a temporary, so the script is flushed and closed at the end of this
        // statement, before its mode changes or anything runs it. Each start appends two lines:
        // the working directory, then every argument in its own brackets. One argument with a
        // space gives [my notes.txt], two would give [my][notes.txt].
        std::ofstream(script) << "#!/bin/sh\n"
                                 "{ pwd; for a in \"$@\"; do printf '[%s]' \"$a\"; done; echo; } >> '"
                              << m_editorLog.string() << "'\n";
        fs::permissions(script, fs::perms::owner_all);
        setenv("WIXEN_EDITOR", script.c_str(), 1);
    }

    void TearDown() override
    {
        ViewSessionTest::TearDown();
        unsetenv("WIXEN_EDITOR");
    }

    // For the tests that read what the child received, byte for byte, with
    // "cat -A": pipes, where no terminal echoes the input beside it.
    void UseCatOverPipes()
    {
        setenv("WIXEN_SHELL", "cat -A", 1);
        setenv("WIXEN_TERMINAL", "0", 1);
    }

    // Waits until the log holds at least the given number of lines, counted over all starts so
    // far: two after the first, four after the second. The outcome of the wait is dropped; after a
    // timeout the caller gets the log as it stands, and its own expectation fails with that text.
    std::string EditorLog(int lines)
    {
        (void)QTest::qWaitFor(
            [&] {
                const std::string log = ReadFile(m_editorLog);
                return std::count(log.begin(), log.end(), '\n') >= lines;
            },
            kViewPatienceMs);
        return ReadFile(m_editorLog);
    }

    fs::path m_editorLog;
};

TEST_F(ViewTest, CommandsReachTheShellAndItsAnswersThePane)
{
    StartView();
    // The shell joins the quoted pieces, so "hello" can only come from the answer; the command's
    // own text reads hel''lo.
    Type("echo hel''lo");
    ASSERT_TRUE(PaneShows("hello")) << Pane();
    EXPECT_EQ(m_view->CommandBox().GetWindowText(), "");
    Type("cd /tmp");
    // Split by quotes, the mark in the command never reads as its answer.
    Type("echo \"in\"\"-$(pwd)\"");
    EXPECT_TRUE(PaneShows("in-/tmp\n")) << Pane();
}

TEST_F(ViewTest, ShortAndEmptyCommandsGoToTheChildWithTheirLineEnd)
{
    // cat -A marks each line end with '$', so what the child received shows.
    UseCatOverPipes();
    StartView();
    for (const char *command : {"ed", "edi", ""}) {
        Type(command);
    }
    // cat answers in order, so once this last line shows, the three before it have been answered
    // too. The single search string below then checks their order and that nothing came between
    // them.
    Type("end");
    ASSERT_TRUE(PaneShows("end$")) << Pane();
    EXPECT_NE(Pane().find("ed$\nedi$\n$\nend$"), std::string::npos) << Pane();
}

TEST_F(ViewTest, EditCommandsStartTheEditorAndKeepTheBoxText)
{
    UseCatOverPipes();
    StartView();
    // The command word needs no space after it and no particular case: "editor.txt" is the four
    // letters edit plus the argument or.txt.
    struct Case {
        const char *command;
        const char *arguments;
    } cases[] = {
        {"EDIT x", "[x]"},
        {"Edit readme.txt", "[readme.txt]"},
        {"editor.txt", "[or.txt]"},
        {"edit \"my notes.txt\"", "[my notes.txt]"},
    };
    int started = 0;
    for (const Case &c : cases) {
        // An edit command leaves its text in the box, so without this the next one would be typed
        // onto it.
        m_view->CommandBox().SetWindowText("");
        const std::string entered = Type(c.command);
        EXPECT_EQ(m_view->CommandBox().GetWindowText(), entered) << "box after " << c.command;
        const std::string log = EditorLog(2 * ++started);
        EXPECT_NE(log.find(std::string(c.arguments) + "\n"), std::string::npos)
            << "editor started for " << c.command << ":\n" << log;
    }
    // Nothing of it reached the child: the marker is the first thing cat saw.
    Type("");
    m_view->CommandBox().SetWindowText("");
    Type("marker");
    ASSERT_TRUE(PaneShows("marker$")) << Pane();
    EXPECT_EQ(Pane().find("edit"), std::string::npos) << Pane();
}

TEST_F(ViewTest, EditorStartsInTheShellsWorkingDirectory)
{
    const fs::path folder = m_home.File("work folder");
    fs::create_directory(folder);
    StartView();
    // The && ties the marker to the cd: "entered" appears only once the shell has changed folder,
    // so the editor is not started too early.
    Type("cd '" + QString::fromStdString(folder.string()) + "' && echo \"ent\"\"ered\"");
    ASSERT_TRUE(PaneShows("entered")) << Pane();
    Type("edit notes.txt");
    const std::string log = EditorLog(2);
    EXPECT_EQ(log, folder.string() + "\n[notes.txt]\n");
}

TEST_F(ViewTest, F1StartsAFreshShellAndF2DoesNothing)
{
    StartView();
    // The variable is not exported and lives in this one shell process, so its value tells whether
    // later commands still reach the same shell.
    Type("WIXEN_MARK=42; echo set-$WIXEN_MARK");
    ASSERT_TRUE(PaneShows("set-42")) << Pane();

    QTest::keyClick(&m_view->CommandBox(), Qt::Key_F2);
    Type("echo still-$WIXEN_MARK");
    ASSERT_TRUE(PaneShows("still-42")) << "F2 must leave the session alone:\n" << Pane();

    QTest::keyClick(&m_view->CommandBox(), Qt::Key_F1);
    EXPECT_EQ(Pane().find("set-42"), std::string::npos) << "F1 clears the pane:\n" << Pane();
    // The full stop closes the value: a new shell prints "fresh-.", the old one would print
    // "fresh-42.".
    Type("echo fresh-$WIXEN_MARK.");
    EXPECT_TRUE(PaneShows("fresh-.")) << Pane();
}

TEST_F(ViewTest, SecondInitialUpdateRestoresStoredColoursAndKeepsOneListener)
{
    UseCatOverPipes();
    WriteProfileInt("Colors", "Console background", 0x123456);
    CWixenView &view = StartView();
    // Each pair is text then background, normal before focused. The profile keeps its own values,
    // so the second update has something to restore.
    view.OutputPane().SetColors({{0, 0x00FF00}, view.OutputPane().Colors().focused});
    view.CommandBox().SetColors({0x0000FF, 0x00FFFF});

    view.OnInitialUpdate();

    EXPECT_EQ(view.OutputPane().Colors().normal.background, 0x123456u);
    EXPECT_EQ(view.CommandBox().Colors().text, 0x000000u) << "the stored default comes back";
    EXPECT_EQ(view.CommandBox().findText("dir", Qt::MatchFixedString), 0);
    EXPECT_EQ(view.CommandBox().count(), 1) << "\"dir\" is seeded once";

    Type("once");
    Type("after");
    ASSERT_TRUE(PaneShows("after$")) << Pane();
    const std::string pane = Pane();
    // Equal first and last positions mean a single occurrence. A second listener would send the
    // line twice, and waiting for "after" gives a duplicate time to show up.
    EXPECT_EQ(pane.find("once$"), pane.rfind("once$")) << "delivered once:\n" << pane;
}

TEST_F(ViewTest, DestructionSavesFontsAndColoursOnlyAfterAnInitialUpdate)
{
    setenv("WIXEN_SHELL", "cat", 1);
    {
        CWixenView neverUpdated;
    }
    EXPECT_EQ(GetProfileString("Fonts", "Console_Desc"), "-11:0:0:0:400:0:0:0:0:1:2:0:34");
    // Getting the default -7 back, as an unsigned number, shows that the entry is absent.
    EXPECT_EQ(GetProfileInt("Colors", "Form", -7), UINT(-7)) << "no colours from a view never updated";

    CWixenView &view = StartView();
    view.OutputPane().SetColors({view.OutputPane().Colors().normal, {0x010203, 0xFFFFFF}});
    // The changed colours are read from the profile only once the view is destroyed; the reference
    // taken above must not be used after this.
    m_view.reset();
    EXPECT_EQ(GetProfileString("Fonts", "Command_Name"), "Lucida Sans Unicode");
    EXPECT_EQ(GetProfileInt("Colors", "Console focus text", 0), 0x010203u);
    EXPECT_EQ(GetProfileInt("Colors", "Console background", 7), 0u);
}

TEST_F(ViewTest, KeepsTheHistoryAndShowsTheBoxsSearchInTheStatusBar)
{
    TempFolder state;
    setenv("XDG_STATE_HOME", state.Path().c_str(), 1);
    setenv("WIXEN_SHELL", "cat", 1);
    WriteProfileInt("History", "Keep", 1);
    CWixenView &view = StartView();
    Type("echo kept");

    CCommandCombo &box = view.CommandBox();
    QTest::keyClick(&box, Qt::Key_R, Qt::ControlModifier);
    QTest::keyClicks(&box, "kep");
    EXPECT_EQ(view.StatusMessage(), "History search: kep");
    QTest::keyClick(&box, Qt::Key_Escape);
    EXPECT_EQ(view.StatusMessage(), "");

    m_view.reset();
    // A single group under the empty program name, which is the shell's, with a single command:
    // neither the seeded "dir" nor the search text "kep" may be in it.
    EXPECT_EQ(ReadKeptHistory(QString::fromStdString(state.File("wixen/history"))).commands,
              (ProgramCommands{{QString(), {"echo kept"}}}))
        << "the commands that ran, not the seeded entry";
    unsetenv("XDG_STATE_HOME");
}

} // namespace
