// The command box with a real shell behind the view: at a child's prompt
// the box completes from, and records into, that program's own history,
// never the shell's; Tab completes names where the shell stands.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <QTest>

#include "support/TempFolder.h"
#include "support/ViewSession.h"
#include "window/CWixenView.h"

namespace {

TEST_F(ViewSessionTest, AnAnswerAtAChildsPromptIsNotCompletedFromTheShellsHistory)
{
    StartView();
    CCommandCombo &box = m_view->CommandBox();
    box.AddString("nano notes.txt");
    // The system's python by its path: a version manager's shim found first
    // on PATH (pyenv's) is a shell script that holds the terminal instead.
    Type(QStringLiteral("/usr/bin/python3 -c 'print(\"ans\" + \"wer:\" + input(\"? \"))'"));
    ASSERT_TRUE(StatusShows(QStringLiteral("Running: python3 (Ctrl+C interrupts)"))) << Status();
    ASSERT_TRUE(PaneShows("? ")) << Pane();

    EXPECT_EQ(Type(QStringLiteral("n")), "n") << "Enter took a completion";
    ASSERT_TRUE(PaneShows("answer:n\n")) << Pane();
    ASSERT_TRUE(StatusShows(QString())) << Status();
    EXPECT_EQ(box.Program(), QString()) << "the shell's prompt, the shell's history";
    EXPECT_FALSE(box.History().contains(QStringLiteral("n"))) << box.History().join('|').toStdString();
    EXPECT_EQ(box.HistoryOf(QStringLiteral("python3")), QStringList{"n"});

    // At the shell's prompt the shell's history completes again.
    box.setFocus();
    QTest::keyClicks(&box, QStringLiteral("n"));
    EXPECT_EQ(box.GetWindowText(), "nano notes.txt");
}

TEST_F(ViewSessionTest, TabCompletesNamesWhereTheShellStands)
{
    TempFolder folder("wixen-tab");
    std::ofstream(folder.File("alpha.txt")) << "a";
    std::filesystem::create_directory(folder.File("alphabet"));
    std::ofstream(folder.File("beta")) << "the text of beta\n";
    StartView();
    Type(QStringLiteral("cd '%1'").arg(QString::fromStdString(folder.Path())));
    ASSERT_EQ(Answer(QStringLiteral("pwd")), folder.Path());

    CCommandCombo &box = m_view->CommandBox();
    box.setFocus();
    QTest::keyClicks(&box, QStringLiteral("cat be"));
    QTest::keyClick(&box, Qt::Key_Tab);
    ASSERT_TRUE(QTest::qWaitFor([&] { return box.GetWindowText() == "cat beta"; })) << box.GetWindowText();
    QTest::keyClick(&box, Qt::Key_Return);
    EXPECT_TRUE(PaneShows("the text of beta\n")) << Pane();

    box.setFocus();
    QTest::keyClicks(&box, QStringLiteral("ls alp"));
    QTest::keyClick(&box, Qt::Key_Tab);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !box.CompletionChoices().isEmpty(); })) << box.GetWindowText();
    EXPECT_EQ(box.GetWindowText(), "ls alpha");
    EXPECT_EQ(box.CompletionChoices(), (QStringList{"alpha.txt", "alphabet/"}));
}

} // namespace
