// The command box's histories with a real shell behind the view: at a
// child's prompt the box completes from, and records into, that program's
// own history, never the shell's.

#include <gtest/gtest.h>

#include <string>

#include <QTest>

#include "support/ViewSession.h"
#include "window/CWixenView.h"

namespace {

TEST_F(ViewSessionTest, AnAnswerAtAChildsPromptIsNotCompletedFromTheShellsHistory)
{
    StartView();
    CCommandCombo &box = m_view->CommandBox();
    box.AddString("nano notes.txt");
    Type(QStringLiteral("python3 -c 'print(\"ans\" + \"wer:\" + input(\"? \"))'"));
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

} // namespace
