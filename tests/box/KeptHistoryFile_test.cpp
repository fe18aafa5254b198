// The file that keeps the commands between runs: what goes in comes out,
// whatever the command holds, each program's in its section; the newest
// 5,000 of each are kept; a bad line costs that line only; saves of two
// processes at once lose nothing; a file that is not one of ours is
// reported and left alone.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QStringList>

#include "support/FileText.h"
#include "support/TempFolder.h"
#include "box/KeptHistoryFile.h"

namespace {

// Writes kept-history files into a temporary folder and reads them back, checking the parsed
// commands as well as the raw bytes. Each command is escaped onto one line, the shell's first and
// every other program's under a header line. Loading and saving add messages on stderr and a merge
// with what is already on disk. Tests that need a damaged or exact file write its bytes directly,
// and those about the size limit use numbered commands, the upper bound excluded.
QStringList Numbered(int from, int to)
{
    QStringList commands;
    for (int i = from; i < to; ++i) {
        commands.append(QStringLiteral("echo %1").arg(i));
    }
    return commands;
}

ProgramCommands ShellOnly(const QStringList &commands)
{
    // The empty name is the shell's key, and its commands are written without a header.
    return {{QString(), commands}};
}

class KeptHistoryFileTest : public ::testing::Test
{
protected:
    QString Path() const { return QString::fromStdString(m_folder.File("state/wixen/history")); }
    std::string PathBytes() const { return Path().toStdString(); }

    void Write(const ProgramCommands &commands)
    {
        QString problem;
        ASSERT_TRUE(WriteKeptHistory(Path(), commands, &problem)) << problem.toStdString();
    }

    void WriteBytes(const std::string &bytes)
    {
        // Writing bytes directly bypasses WriteKeptHistory, which makes the folder itself, so it
        // has to be made here.
        std::filesystem::create_directories(m_folder.File("state/wixen"));
        FileText::Write(PathBytes(), bytes);
    }

    TempFolder m_folder;
};

TEST_F(KeptHistoryFileTest, EveryCharacterComesBackAsItWas)
{
    QString everyControl;
    for (char16_t code = 0; code < 0x20; ++code) {
        everyControl += QChar(code);
    }
    // DEL is a control character too, but lies outside the range of the loop.
    everyControl += QChar(char16_t(0x7f));
    const QStringList commands{
        "printf 'a\\tb'\t# a tab of its own",
        "echo C:\\\\path\\\\ and a trailing backslash \\",
        "echo \\n is not a line feed, \\x41 no A",
        "echo one\necho two (pasted)",
        "carriage\rreturn",
        QStringLiteral("pasted with a NUL: a") + QChar(u'\0') + QStringLiteral("b"),
        QStringLiteral("every control character: ") + everyControl,
        QString::fromUtf8("echo gr\xc3\xbc\xc3\x9f" "e \xe2\x9c\x93 \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x98\x80"),
        "\\[looks like a section]",
        "[ -f x ] && echo a test",
        "  leading and trailing blanks  ",
    };
    Write(ShellOnly(commands));

    const KeptHistoryContents read = ReadKeptHistory(Path());
    EXPECT_EQ(read.state, KeptHistoryContents::State::Read);
    EXPECT_TRUE(read.droppedLines.isEmpty());
    // The command that looks like a section header must not open one. Its leading backslash is
    // doubled in the file, while a header has a single one.
    ASSERT_EQ(read.commands.size(), 1u) << "everything is the shell's";
    EXPECT_EQ(read.commands.at(QString()), commands);
    const std::string bytes = FileText::Read(PathBytes());
    // Holds only if line feeds inside commands are escaped and the shell's commands get no header
    // line.
    EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\n'), commands.size()) << "one line a command:\n" << bytes;
    // Where char is signed, the bytes of non-ASCII characters are negative; without c >= 0 they
    // would count as below 0x20.
    EXPECT_TRUE(std::none_of(bytes.begin(), bytes.end(), [](char c) { return (c >= 0 && c < 0x20 && c != '\n') || c == 0x7f; }))
        << "a control character written as it is";
}

TEST_F(KeptHistoryFileTest, EscapesBackslashesAndControlCharacters)
{
    const struct {
        // A std::string rather than a char pointer, so that one command can end in a NUL; its
        // length is given as 4 for that reason.
        std::string command;
        const char *line;
    } cases[] = {
        {"ls", "ls"},
        {"a\\b", "a\\\\b"},
        {"a\nb", "a\\nb"},
        {"a\rb", "a\\rb"},
        {"tab\there", "tab\\there"},
        {std::string("nul\0", 4), "nul\\x00"},
        {"\x1b[31m", "\\x1b[31m"},
        {"del\x7f", "del\\x7f"},
        {"\\n", "\\\\n"},
    };
    for (const auto &c : cases) {
        // The size is passed along because a conversion from a plain pointer would stop at the
        // NUL.
        const QString command = QString::fromUtf8(c.command.data(), qsizetype(c.command.size()));
        EXPECT_EQ(EscapeHistoryLine(command), c.line) << "command " << c.command;
        QString back;
        EXPECT_TRUE(UnescapeHistoryLine(c.line, &back)) << "line " << c.line;
        EXPECT_EQ(back, command) << "line " << c.line;
    }
    // Each line breaks the escape rules differently: an unknown letter, nothing after the
    // backslash, one hex digit, a digit that is not hex, and a sign that a lenient number parser
    // would accept.
    for (const char *bad : {"echo \\q", "echo \\", "\\x4", "\\x4g", "\\x+1"}) {
        QString back;
        EXPECT_FALSE(UnescapeHistoryLine(bad, &back)) << "line " << bad;
    }
}

TEST_F(KeptHistoryFileTest, EachProgramHasASectionAfterTheShells)
{
    const ProgramCommands commands{{QString(), {"ls", "nano notes.txt"}},
                                   {"python3", {"print(6 * 7)", "n"}},
                                   {"psql", {"\\d users"}},
                                   {"odd]name\n", {"y"}}};
    Write(commands);
    // The sections come in order of name, not in the order given above. The line feed in the odd
    // name is escaped like one in a command, while the bracket inside it stays, so the first
    // closing bracket does not end a header.
    EXPECT_EQ(FileText::Read(PathBytes()),
              "ls\nnano notes.txt\n\\[odd]name\\n]\ny\n\\[psql]\n\\\\d users\n\\[python3]\nprint(6 * 7)\nn\n");
    const KeptHistoryContents read = ReadKeptHistory(Path());
    EXPECT_EQ(read.state, KeptHistoryContents::State::Read);
    EXPECT_EQ(read.commands, commands);

    // As older Wixen wrote it: no sections, all the shell's.
    WriteBytes("ls\n[ -d x ] || mkdir x\necho \\\\\n");
    // A bracket without a backslash before it is an ordinary command.
    EXPECT_EQ(ReadKeptHistory(Path()).commands, ShellOnly({"ls", "[ -d x ] || mkdir x", "echo \\"}));
    // A program without the shell's, a section named twice.
    WriteBytes("\\[python3]\na\n\\[less]\nq\n\\[python3]\nb\n");
    // The second python3 header continues the first section: "b" follows "a" and does not replace
    // it.
    EXPECT_EQ(ReadKeptHistory(Path()).commands, (ProgramCommands{{"python3", {"a", "b"}}, {"less", {"q"}}}));
}

TEST_F(KeptHistoryFileTest, KeepsTheNewest5000OfEachProgram)
{
    // The shell gets 5003 commands and loses three, so "echo 3" comes first. python3 gets 5001,
    // from 10 to 5010, and loses only "echo 10". The limit applies to each program by itself.
    Write({{QString(), Numbered(0, 5003)}, {"python3", Numbered(10, 5011)}});
    const KeptHistoryContents read = ReadKeptHistory(Path());
    // Fatal on purpose: front() and back() below must not be called on an empty list.
    ASSERT_EQ(read.commands.at(QString()).size(), kKeptHistoryLimit);
    EXPECT_EQ(read.commands.at(QString()).front(), "echo 3") << "the oldest go";
    EXPECT_EQ(read.commands.at(QString()).back(), "echo 5002");
    ASSERT_EQ(read.commands.at("python3").size(), kKeptHistoryLimit);
    EXPECT_EQ(read.commands.at("python3").front(), "echo 11");

    // A file made longer by hand is cut on reading the same way.
    std::string bytes;
    for (const QString &command : Numbered(0, 5001)) {
        bytes += command.toStdString() + "\n";
    }
    WriteBytes(bytes);
    EXPECT_EQ(ReadKeptHistory(Path()).commands.at(QString()).front(), "echo 1");
}

TEST_F(KeptHistoryFileTest, MergeAddsThisRunAfterWhatIsKept)
{
    // "b" leaves its kept place and, having run twice, counts at its last run: "a", "c", then "d",
    // "b".
    EXPECT_EQ(MergeKeptHistory({"a", "b", "c"}, {"b", "d", "b"}), (QStringList{"a", "c", "d", "b"}));
    // 4999 kept and two new make 5001, one above the limit, so "echo 0" goes.
    const QStringList merged = MergeKeptHistory(Numbered(0, 4999), {"new 1", "new 2"});
    ASSERT_EQ(merged.size(), kKeptHistoryLimit);
    EXPECT_EQ(merged.front(), "echo 1");
    EXPECT_EQ(merged.back(), "new 2");

    // Programs merge separately: the shell has nothing new and stays, python3 moves "x" behind
    // "y", and psql is added.
    EXPECT_EQ(MergeKeptHistories({{QString(), {"ls"}}, {"python3", {"x"}}}, {{"python3", {"y", "x"}}, {"psql", {"\\q"}}}),
              (ProgramCommands{{QString(), {"ls"}}, {"python3", {"y", "x"}}, {"psql", {"\\q"}}}));
}

struct BadLineCase {
    const char *name;
    // A std::string, since a file may hold a NUL. The case with raw control characters gives its
    // length, 9, to keep the bytes after it.
    std::string bytes;
    ProgramCommands commands;
    // Line numbers count from 1 over the whole file, headers and empty lines included.
    QList<int> dropped;
};

// GoogleTest prints a failing parameter through this, so the name appears instead of the raw
// contents.
void PrintTo(const BadLineCase &c, std::ostream *out)
{
    *out << c.name;
}

// The fixture already derives from ::testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would bring in a second Test base.
class BadLineTest : public KeptHistoryFileTest, public ::testing::WithParamInterface<BadLineCase>
{
};

TEST_P(BadLineTest, LosesThatLineOnly)
{
    const BadLineCase &c = GetParam();
    WriteBytes(c.bytes);
    const KeptHistoryContents read = ReadKeptHistory(Path());
    EXPECT_EQ(read.state, KeptHistoryContents::State::Read);
    EXPECT_EQ(read.commands, c.commands);
    EXPECT_EQ(read.droppedLines, c.dropped);
}

INSTANTIATE_TEST_SUITE_P(
    Files, BadLineTest,
    ::testing::Values(
        BadLineCase{"not_UTF8", "ls\n\xff\xfe junk\npwd\n", ShellOnly({"ls", "pwd"}), {2}},
        BadLineCase{"a_backslash_that_starts_no_escape", "ls\necho \\q\npwd", ShellOnly({"ls", "pwd"}), {2}},
        BadLineCase{"a_lone_backslash_at_the_end", "ls\necho \\\n\\[python3]\nx\n",
                    {{QString(), {"ls"}}, {"python3", {"x"}}}, {2}},
        // Older Wixen wrote a pasted NUL or tab as it was.
        BadLineCase{"raw_control_characters", std::string("ls\0x\n\tcd\n", 9),
                    ShellOnly({QStringLiteral("ls") + QChar(u'\0') + QStringLiteral("x"), "\tcd"}), {}},
        BadLineCase{"empty_lines_are_no_commands", "ls\n\n\npwd", ShellOnly({"ls", "pwd"}), {}}),
    [](const ::testing::TestParamInfo<BadLineCase> &info) { return std::string(info.param.name); });

TEST_F(KeptHistoryFileTest, ABadLineIsReportedOnceAndTheFileStillSaved)
{
    WriteBytes("ls\n\xff\xfe not ours\npwd\n");
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(LoadKeptHistory(Path()), ShellOnly({"ls", "pwd"}));
    SaveKeptHistory(Path(), ShellOnly({"make"}), DroppedLineReport::AlreadyReported);
    const std::string messages = ::testing::internal::GetCapturedStderr();

    EXPECT_EQ(std::count(messages.begin(), messages.end(), '\n'), 1) << messages;
    EXPECT_NE(messages.find(PathBytes()), std::string::npos) << "the user is told where:\n" << messages;
    EXPECT_NE(messages.find("line 2"), std::string::npos) << messages;
    // The rewritten file no longer has the bad line, and the new command follows the good ones.
    EXPECT_EQ(FileText::Read(PathBytes()), "ls\npwd\nmake\n");
}

TEST_F(KeptHistoryFileTest, SavingNeverReplacesAFileTooLargeToBeOurs)
{
    WriteBytes("ls\n");
    // Extends the file with zero bytes to 65 MiB without writing them one by one.
    ASSERT_EQ(::truncate(PathBytes().c_str(), 65 * 1024 * 1024), 0);

    ::testing::internal::CaptureStderr();
    // Nothing is taken from such a file, not even the "ls" at its beginning.
    EXPECT_TRUE(LoadKeptHistory(Path()).empty());
    SaveKeptHistory(Path(), ShellOnly({"pwd"}));
    const std::string messages = ::testing::internal::GetCapturedStderr();

    struct stat status;
    ASSERT_EQ(::stat(PathBytes().c_str(), &status), 0);
    // A save that went through would have left a file of a few bytes.
    EXPECT_EQ(status.st_size, 65 * 1024 * 1024) << "the file is left as it was";
    EXPECT_NE(messages.find(PathBytes()), std::string::npos) << "the user is told where:\n" << messages;
    EXPECT_EQ(messages.find("pwd"), std::string::npos) << "no command goes to the log:\n" << messages;
}

TEST_F(KeptHistoryFileTest, SavingAddsToWhatAnotherWindowKept)
{
    Write(ShellOnly({"ls"}));
    EXPECT_EQ(LoadKeptHistory(Path()), ShellOnly({"ls"}));
    Write({{QString(), {"ls", "make"}}, {"python3", {"1"}}}); // another window closed meanwhile
    SaveKeptHistory(Path(), {{QString(), {"pwd", "ls"}}, {"python3", {"2"}}});
    // "ls" ran here after "pwd", so it moves behind it, while the other window's "make" stays. In
    // python3 this run's "2" follows the other's "1".
    EXPECT_EQ(ReadKeptHistory(Path()).commands,
              (ProgramCommands{{QString(), {"make", "pwd", "ls"}}, {"python3", {"1", "2"}}}));
}

TEST_F(KeptHistoryFileTest, TwoProcessesSavingAtOnceLoseNothing)
{
    // Two processes make 400 commands, far below the limit of 5000, so a missing one cannot have
    // been trimmed as too old.
    constexpr int kSaves = 200;
    std::vector<pid_t> children;
    for (const char *name : {"first", "second"}) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Each save adds one command of this process's, as a window
            // closing after one command would; a moment between two saves
            // lets the other process take its turn at the lock, as windows
            // closing one after another do.
            for (int i = 0; i < kSaves; ++i) {
                // Name and number make every command unique; equal ones would be merged and look
                // like a loss.
                SaveKeptHistory(Path(), ShellOnly({QStringLiteral("%1 %2").arg(QLatin1String(name)).arg(i)}));
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            // The child has to end here. Going on, it would run the parent's part of the test,
            // forking and waiting as well.
            TempFolder::ExitChild(0);
        }
        children.push_back(child);
    }
    for (const pid_t child : children) {
        int status = 0;
        // Both children must have ended before the file is read, or the count would be taken too
        // early.
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    const KeptHistoryContents read = ReadKeptHistory(Path());
    ASSERT_EQ(read.commands.size(), 1u);
    const QStringList &kept = read.commands.at(QString());
    // The exact size also rules out extra entries, which the lookups below would not notice.
    EXPECT_EQ(kept.size(), 2 * kSaves) << "commands were lost";
    for (int i = 0; i < kSaves; ++i) {
        EXPECT_TRUE(kept.contains(QStringLiteral("first %1").arg(i))) << i;
        EXPECT_TRUE(kept.contains(QStringLiteral("second %1").arg(i))) << i;
    }
}

TEST_F(KeptHistoryFileTest, OnlyTheUserMayReadIt)
{
    Write(ShellOnly({"ssh host"}));
    struct stat status;
    ASSERT_EQ(::stat(PathBytes().c_str(), &status), 0);
    // The mask removes the file type bits, which st_mode holds beside the permissions.
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(m_folder.File("state/wixen").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u) << "the folder made for it";
}

TEST(KeptHistoryPathTest, FollowsTheStateHome)
{
    const char *savedState = std::getenv("XDG_STATE_HOME");
    // Copied before the first setenv, which may invalidate the pointer from getenv. The pointer
    // itself is used later only to tell whether the variable was set.
    const std::string saved = savedState ? savedState : "";
    const QString home = QDir::homePath();

    setenv("XDG_STATE_HOME", "/var/state-here", 1);
    EXPECT_EQ(KeptHistoryPath(), "/var/state-here/wixen/history");
    setenv("XDG_STATE_HOME", "relative/state", 1);
    EXPECT_EQ(KeptHistoryPath(), home + "/.local/state/wixen/history") << "a relative path is ignored";
    unsetenv("XDG_STATE_HOME");
    EXPECT_EQ(KeptHistoryPath(), home + "/.local/state/wixen/history");

    // If the variable was unset at the start, the unsetenv above has already put things back.
    if (savedState) {
        setenv("XDG_STATE_HOME", saved.c_str(), 1);
    }
}

} // namespace
