// "Keep History" between the box, the profile and the kept-history file:
// off, nothing is read or written; on, the commands come back at the next
// start; the choice is written only when it changed; a secret never lands.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <QLineEdit>
#include <QtTest/QTest>

#include "platform/Profile.h"
#include "support/FileText.h"
#include "support/TempFolder.h"
#include "support/TestProfile.h"
#include "box/CCommandCombo.h"
#include "box/HistoryKeeper.h"
#include "box/KeptHistoryFile.h"

namespace {

class HistoryKeeperTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const char *config = std::getenv("XDG_CONFIG_HOME");
        m_savedConfigHome = config ? config : "";
        setenv("XDG_CONFIG_HOME", m_folder.File("config").c_str(), 1);
    }

    void TearDown() override { setenv("XDG_CONFIG_HOME", m_savedConfigHome.c_str(), 1); }

    QString HistoryPath() const { return QString::fromStdString(m_folder.File("state/wixen/history")); }

    void Keep(const QStringList &commands)
    {
        QString problem;
        ASSERT_TRUE(WriteKeptHistory(HistoryPath(), commands, &problem)) << problem.toStdString();
    }

    QStringList Kept() const { return ReadKeptHistory(HistoryPath()).commands; }

    // A box as the view has it, its keeper started.
    struct Run {
        explicit Run(const QString &path) : keeper(box, path) { keeper.Start(); }

        void Enter(const char *command)
        {
            box.SetWindowText(command);
            QTest::keyClick(&box, Qt::Key_Return);
        }

        CCommandCombo box;
        HistoryKeeper keeper;
    };

    TempFolder m_folder;
    std::string m_savedConfigHome;
};

TEST_F(HistoryKeeperTest, OffNothingIsReadOrWritten)
{
    Keep({"kept before"});
    const std::string before = FileText::Read(HistoryPath().toStdString());
    {
        Run run(HistoryPath());
        EXPECT_FALSE(run.box.IsKeepHistory()) << "off when the profile has no entry";
        EXPECT_TRUE(run.box.History().isEmpty()) << "the file is not read";
        run.Enter("ls");
        run.keeper.Finish();
    }
    EXPECT_EQ(FileText::Read(HistoryPath().toStdString()), before) << "the file is not written";
    EXPECT_FALSE(std::filesystem::exists(TestProfile::ProfilePath())) << "an unchanged choice is not written";
}

TEST_F(HistoryKeeperTest, OnTheCommandsComeBackAtTheNextStart)
{
    WriteProfileInt("History", "Keep", 1);
    Keep({"make", "cd /tmp"});
    const std::string profile = FileText::Read(TestProfile::ProfilePath());
    {
        Run run(HistoryPath());
        EXPECT_TRUE(run.box.IsKeepHistory());
        EXPECT_EQ(run.box.History(), (QStringList{"cd /tmp", "make"})) << "in the sorted list";
        QTest::keyClick(&run.box, Qt::Key_Up, Qt::ControlModifier);
        EXPECT_EQ(run.box.GetWindowText(), "cd /tmp") << "and in the recall order";
        run.Enter("pwd");
        run.Enter("make");
        run.keeper.Finish();
    }
    EXPECT_EQ(Kept(), (QStringList{"cd /tmp", "pwd", "make"}));
    EXPECT_EQ(FileText::Read(TestProfile::ProfilePath()), profile) << "an unchanged choice is not written";
}

TEST_F(HistoryKeeperTest, TheChoiceIsWrittenWhenItChanged)
{
    {
        Run run(HistoryPath());
        run.box.SetKeepHistory(true);
        run.Enter("ls -l");
        run.keeper.Finish();
    }
    EXPECT_EQ(GetProfileInt("History", "Keep", 0), 1u);
    EXPECT_EQ(Kept(), QStringList{"ls -l"});
    {
        Run run(HistoryPath());
        EXPECT_EQ(run.box.History(), QStringList{"ls -l"});
        run.box.SetKeepHistory(false);
        run.Enter("pwd");
        run.keeper.Finish();
    }
    EXPECT_EQ(GetProfileInt("History", "Keep", 1), 0u);
    EXPECT_EQ(Kept(), QStringList{"ls -l"}) << "turned off, the file is left as it was";
}

TEST_F(HistoryKeeperTest, ASecretNeverReachesTheFileOrTheProfile)
{
    WriteProfileInt("History", "Keep", 1);
    {
        Run run(HistoryPath());
        run.Enter("sudo true");
        run.box.SetPasswordMode(true);
        run.Enter("hunter2");
        run.box.SetPasswordMode(false);
        run.keeper.Finish();
    }
    EXPECT_EQ(Kept(), QStringList{"sudo true"});
    EXPECT_EQ(FileText::Read(HistoryPath().toStdString()).find("hunter2"), std::string::npos);
    EXPECT_EQ(FileText::Read(TestProfile::ProfilePath()).find("hunter2"), std::string::npos);
}

} // namespace
