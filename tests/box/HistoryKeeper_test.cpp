// "Keep History" between the box, the profile and the kept-history file:
// off, nothing is read or written; on, the commands come back at the next
// start; the choice is written only when it changed; a secret never lands.

#include <gtest/gtest.h>

#include <algorithm>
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

// Plays whole runs of a command box and its keeper against a profile and a history file in a
// temporary folder, then checks what is left on disk. Whatever a test needs in either file is put
// there before it builds a Run, because building one starts the keeper. Commands are then typed as
// key events, and Finish() comes before the disk is looked at. A second Run on the same path
// stands for the next start.
class HistoryKeeperTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const char *config = std::getenv("XDG_CONFIG_HOME");
        // std::string must not be built from a null pointer, which getenv returns for an unset
        // variable. The copy also outlives the setenv below, which may invalidate the pointer.
        m_savedConfigHome = config ? config : "";
        setenv("XDG_CONFIG_HOME", m_folder.File("config").c_str(), 1);
    }

    void TearDown() override { setenv("XDG_CONFIG_HOME", m_savedConfigHome.c_str(), 1); }

    QString HistoryPath() const { return QString::fromStdString(m_folder.File("state/wixen/history")); }

    void Keep(const ProgramCommands &commands)
    {
        QString problem;
        // A failed ASSERT leaves only this helper; the calling test goes on, with the message as
        // its hint.
        ASSERT_TRUE(WriteKeptHistory(HistoryPath(), commands, &problem)) << problem.toStdString();
    }
    // The empty program name is the shell's key.
    void Keep(const QStringList &commands) { Keep(ProgramCommands{{QString(), commands}}); }

    // The shell's kept commands.
    QStringList Kept() const { return KeptBy(QString()); }
    QStringList KeptBy(const QString &program) const
    {
        const ProgramCommands kept = ReadKeptHistory(HistoryPath()).commands;
        const auto found = kept.find(program);
        // A program with no section gives an empty list, so these helpers do not tell a missing
        // section from an empty one.
        return found != kept.end() ? found->second : QStringList();
    }

    // A box as the view has it, its keeper started.
    struct Run {
        // The box is declared before the keeper, so it is built first and destroyed last. Start()
        // runs here, so a Run is ready for checks at once.
        explicit Run(const QString &path) : keeper(box, path) { keeper.Start(); }

        void Enter(const char *command)
        {
            // Replaces whatever the field holds, a recalled command included, then sends Return to
            // the box so that its own key handling runs the command.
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
    Keep(QStringList{"kept before"});
    // Raw bytes are compared, not parsed commands. The "ls" entered below would change them if it
    // were saved.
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
    Keep(QStringList{"make", "cd /tmp"});
    // Taken after the Keep entry is written, so any later write that alters the profile shows up
    // as a difference.
    const std::string profile = FileText::Read(TestProfile::ProfilePath());
    {
        Run run(HistoryPath());
        EXPECT_TRUE(run.box.IsKeepHistory());
        // The kept order is "make", "cd /tmp". The list sorts it, while Ctrl+Up begins with the
        // last one kept.
        EXPECT_EQ(run.box.History(), (QStringList{"cd /tmp", "make"})) << "in the sorted list";
        QTest::keyClick(&run.box, Qt::Key_Up, Qt::ControlModifier);
        EXPECT_EQ(run.box.GetWindowText(), "cd /tmp") << "and in the recall order";
        run.Enter("pwd");
        run.Enter("make");
        run.keeper.Finish();
    }
    // "make" was kept first but ran again last, so it moves behind "pwd" and appears once.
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
    // Each check passes the opposite value as default, here 0 and later 1, so the expected number
    // can only come from an entry really written.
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
    // The ordinary command is the counterpart: it shows that saving took place, so the missing
    // secret is not just the result of an empty file.
    EXPECT_EQ(Kept(), QStringList{"sudo true"});
    EXPECT_EQ(FileText::Read(HistoryPath().toStdString()).find("hunter2"), std::string::npos);
    EXPECT_EQ(FileText::Read(TestProfile::ProfilePath()).find("hunter2"), std::string::npos);
}

TEST_F(HistoryKeeperTest, EachProgramKeepsItsOwnHistory)
{
    WriteProfileInt("History", "Keep", 1);
    Keep(ProgramCommands{{QString(), {"nano notes.txt"}}, {"python3", {"x = 1"}}});
    {
        Run run(HistoryPath());
        EXPECT_EQ(run.box.History(), QStringList{"nano notes.txt"});
        run.box.SetProgram("python3");
        EXPECT_EQ(run.box.History(), QStringList{"x = 1"});
        run.Enter("n");
        run.box.SetProgram("git");
        EXPECT_TRUE(run.box.History().isEmpty()) << "a program met for the first time";
        run.Enter("y");
        // Back to the shell: "ls" must join its earlier commands, not those of git.
        run.box.SetProgram(QString());
        run.Enter("ls");
        run.keeper.Finish();
    }
    EXPECT_EQ(Kept(), (QStringList{"nano notes.txt", "ls"}));
    EXPECT_EQ(KeptBy("python3"), (QStringList{"x = 1", "n"}));
    EXPECT_EQ(KeptBy("git"), QStringList{"y"});
}

TEST_F(HistoryKeeperTest, AFileWithABadLineIsReportedOnceAndSaved)
{
    WriteProfileInt("History", "Keep", 1);
    std::filesystem::create_directories(m_folder.File("state/wixen"));
    FileText::Write(HistoryPath().toStdString(), "ls\n\xff bad\npwd\n");
    ::testing::internal::CaptureStderr();
    {
        Run run(HistoryPath());
        EXPECT_EQ(run.box.History(), (QStringList{"ls", "pwd"}));
        run.Enter("make");
        run.keeper.Finish();
    }
    const std::string messages = ::testing::internal::GetCapturedStderr();
    // The capture spans start and finish, so a second report while saving would make this count 2.
    EXPECT_EQ(std::count(messages.begin(), messages.end(), '\n'), 1) << messages;
    EXPECT_EQ(Kept(), (QStringList{"ls", "pwd", "make"}));
}

} // namespace
