// The file that keeps the commands between runs: what goes in comes out,
// whatever the command holds; the newest 5,000 are kept; a file that is not
// one of ours is reported and left alone.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <sys/stat.h>

#include <QDir>
#include <QStringList>

#include "support/FileText.h"
#include "support/TempFolder.h"
#include "box/KeptHistoryFile.h"

namespace {

QStringList Numbered(int from, int to)
{
    QStringList commands;
    for (int i = from; i < to; ++i) {
        commands.append(QStringLiteral("echo %1").arg(i));
    }
    return commands;
}

class KeptHistoryFileTest : public ::testing::Test
{
protected:
    QString Path() const { return QString::fromStdString(m_folder.File("state/wixen/history")); }
    std::string PathBytes() const { return Path().toStdString(); }

    void Write(const QStringList &commands)
    {
        QString problem;
        ASSERT_TRUE(WriteKeptHistory(Path(), commands, &problem)) << problem.toStdString();
    }

    TempFolder m_folder;
};

TEST_F(KeptHistoryFileTest, OddCommandsComeBackAsTheyWere)
{
    const QStringList commands{
        "printf 'a\\tb'\t# a tab of its own",
        "echo C:\\\\path\\\\ and a trailing backslash \\",
        "echo \\n is not a line feed",
        "echo one\necho two (pasted)",
        "carriage\rreturn",
        QString::fromUtf8("echo gr\xc3\xbc\xc3\x9f" "e \xe2\x9c\x93 \xe6\x97\xa5\xe6\x9c\xac"),
        "  leading and trailing blanks  ",
    };
    Write(commands);

    const KeptHistoryContents read = ReadKeptHistory(Path());
    EXPECT_EQ(read.state, KeptHistoryContents::State::Read);
    EXPECT_EQ(read.commands, commands);
    const std::string bytes = FileText::Read(PathBytes());
    EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\n'), commands.size()) << "one line a command:\n" << bytes;
}

TEST_F(KeptHistoryFileTest, EscapesOnlyBackslashesAndLineEnds)
{
    const struct {
        const char *command;
        const char *line;
    } cases[] = {
        {"ls", "ls"},
        {"a\\b", "a\\\\b"},
        {"a\nb", "a\\nb"},
        {"a\rb", "a\\rb"},
        {"\\n", "\\\\n"},
        {"tab\there", "tab\there"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(EscapeHistoryLine(c.command), c.line) << "command " << c.command;
        QString back;
        EXPECT_TRUE(UnescapeHistoryLine(c.line, &back)) << "line " << c.line;
        EXPECT_EQ(back, c.command) << "line " << c.line;
    }
}

TEST_F(KeptHistoryFileTest, KeepsTheNewest5000)
{
    Write(Numbered(0, 5003));
    const KeptHistoryContents read = ReadKeptHistory(Path());
    ASSERT_EQ(read.commands.size(), kKeptHistoryLimit);
    EXPECT_EQ(read.commands.front(), "echo 3") << "the oldest go";
    EXPECT_EQ(read.commands.back(), "echo 5002");

    // A file made longer by hand is cut on reading the same way.
    std::string bytes;
    for (const QString &command : Numbered(0, 5001)) {
        bytes += command.toStdString() + "\n";
    }
    FileText::Write(PathBytes(), bytes);
    EXPECT_EQ(ReadKeptHistory(Path()).commands.front(), "echo 1");
}

TEST_F(KeptHistoryFileTest, MergeAddsThisRunAfterWhatIsKept)
{
    EXPECT_EQ(MergeKeptHistory({"a", "b", "c"}, {"b", "d", "b"}), (QStringList{"a", "c", "d", "b"}));
    const QStringList merged = MergeKeptHistory(Numbered(0, 4999), {"new 1", "new 2"});
    ASSERT_EQ(merged.size(), kKeptHistoryLimit);
    EXPECT_EQ(merged.front(), "echo 1");
    EXPECT_EQ(merged.back(), "new 2");
}

TEST_F(KeptHistoryFileTest, DamagedOrUnreadableFilesAreNotHistory)
{
    using State = KeptHistoryContents::State;
    const struct {
        const char *name;
        std::string bytes;
        State state;
    } cases[] = {
        {"not UTF-8", "ls\n\xff\xfe junk\n", State::Damaged},
        {"a NUL byte", std::string("ls\n\0\n", 4), State::Damaged},
        {"a backslash that starts no escape", "ls\necho \\q\n", State::Damaged},
        {"a lone backslash at the end of a line", "ls\necho \\\n", State::Damaged},
        {"empty lines are no commands", "ls\n\n\npwd", State::Read},
    };
    std::filesystem::create_directories(m_folder.File("state/wixen"));
    for (const auto &c : cases) {
        FileText::Write(PathBytes(), c.bytes);
        const KeptHistoryContents read = ReadKeptHistory(Path());
        EXPECT_EQ(read.state, c.state) << c.name;
        if (c.state == State::Damaged) {
            EXPECT_TRUE(read.commands.isEmpty()) << c.name;
            EXPECT_FALSE(read.problem.isEmpty()) << c.name;
        } else {
            EXPECT_EQ(read.commands, (QStringList{"ls", "pwd"})) << c.name;
        }
    }

    EXPECT_EQ(ReadKeptHistory(QString::fromStdString(m_folder.File("missing"))).state, State::Missing);
    EXPECT_EQ(ReadKeptHistory(QString::fromStdString(m_folder.Path())).state, State::Unreadable)
        << "a folder where the file should be";
}

TEST_F(KeptHistoryFileTest, SavingNeverReplacesADamagedFile)
{
    std::filesystem::create_directories(m_folder.File("state/wixen"));
    const std::string damaged = "ls\n\xff\xfe a file of someone else's\n";
    FileText::Write(PathBytes(), damaged);

    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(LoadKeptHistory(Path()).isEmpty());
    SaveKeptHistory(Path(), {"pwd"});
    const std::string messages = ::testing::internal::GetCapturedStderr();

    EXPECT_EQ(FileText::Read(PathBytes()), damaged) << "the file is left as it was";
    EXPECT_NE(messages.find(PathBytes()), std::string::npos) << "the user is told where:\n" << messages;
    EXPECT_EQ(messages.find("pwd"), std::string::npos) << "no command goes to the log:\n" << messages;
}

TEST_F(KeptHistoryFileTest, SavingAddsToWhatAnotherWindowKept)
{
    Write({"ls"});
    EXPECT_EQ(LoadKeptHistory(Path()), QStringList{"ls"});
    Write({"ls", "make"}); // another window closed meanwhile
    SaveKeptHistory(Path(), {"pwd", "ls"});
    EXPECT_EQ(ReadKeptHistory(Path()).commands, (QStringList{"make", "pwd", "ls"}));
}

TEST_F(KeptHistoryFileTest, OnlyTheUserMayReadIt)
{
    Write({"ssh host"});
    struct stat status;
    ASSERT_EQ(::stat(PathBytes().c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(m_folder.File("state/wixen").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u) << "the folder made for it";
}

TEST(KeptHistoryPathTest, FollowsTheStateHome)
{
    const char *savedState = std::getenv("XDG_STATE_HOME");
    const std::string saved = savedState ? savedState : "";
    const QString home = QDir::homePath();

    setenv("XDG_STATE_HOME", "/var/state-here", 1);
    EXPECT_EQ(KeptHistoryPath(), "/var/state-here/wixen/history");
    setenv("XDG_STATE_HOME", "relative/state", 1);
    EXPECT_EQ(KeptHistoryPath(), home + "/.local/state/wixen/history") << "a relative path is ignored";
    unsetenv("XDG_STATE_HOME");
    EXPECT_EQ(KeptHistoryPath(), home + "/.local/state/wixen/history");

    if (savedState) {
        setenv("XDG_STATE_HOME", saved.c_str(), 1);
    }
}

} // namespace
