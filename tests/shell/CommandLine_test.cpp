// The command line: what each form of it asks for, and how start-up ends
// when the program cannot or need not show its window.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include <QFileInfo>
#include <QTemporaryDir>

#include "shell/CCommandLineInfo.h"
#include "platform/SystemShell.h"
#include "shell/CMainFrame.h"
#include "shell/ResourceIds.h"
#include "support/ShellTestApp.h"

namespace {

using ShellCommand = CCommandLineInfo::ShellCommand;

// One command line and what parsing it must leave in the CCommandLineInfo. The last three members
// have defaults, so a case can stop after errorPart; the cases are filled by position, so a new
// member belongs at the end.
struct ParseCase {
    const char *name;
    QStringList arguments;
    ShellCommand command;
    const char *fileName;
    const char *errorPart; // part of the error text; "" where there is none
    // Kept as separate arguments: "echo hi; sleep 5" is one element and must not be split at its
    // spaces.
    std::vector<std::string> execCommand = {}; // after -e
    // Empty means that no -T was given, which differs from a -T with an empty title.
    std::optional<QString> title = {};         // -T's
    std::vector<std::string> qtArguments = {}; // what Qt is started with
};

// Prints the case's name in failure messages in place of the bytes of its strings and lists.
void PrintTo(const ParseCase &parseCase, std::ostream *out)
{
    *out << parseCase.name;
}

class CommandLineParseTest : public ::testing::TestWithParam<ParseCase>
{
};

// Checks all the fields in each case, so an option that also changes a field it should leave alone
// fails too.
TEST_P(CommandLineParseTest, ReadsWhatTheCommandLineAsksFor)
{
    const ParseCase &expected = GetParam();
    CCommandLineInfo info;
    info.ParseCommandLine(expected.arguments);
    EXPECT_EQ(info.m_nShellCommand, expected.command);
    EXPECT_EQ(info.m_strFileName.toStdString(), expected.fileName);
    // An empty errorPart demands that there is no error text at all; otherwise the part must occur
    // somewhere in it, which leaves the rest of the wording free.
    if (*expected.errorPart) {
        EXPECT_TRUE(info.m_strError.contains(QString::fromUtf8(expected.errorPart)))
            << "error text: " << info.m_strError.toStdString();
    } else {
        EXPECT_TRUE(info.m_strError.isEmpty()) << info.m_strError.toStdString();
    }
    EXPECT_EQ(info.m_command, expected.execCommand);
    EXPECT_EQ(info.m_title, expected.title);
    EXPECT_EQ(info.m_qtArguments, expected.qtArguments);
}

// Parsing goes left to right and keeps what it had read when it stops: for "a b" the file stays
// "a" and the error names 'b'. An option that takes a value takes the next argument whatever it
// looks like, so "-T -e" gives the title "-e" and no command. In "-platform offscreen
// --style=fusion -reverse notes.txt" the first value is a separate argument and the second is
// attached, and notes.txt is still the file.
INSTANTIATE_TEST_SUITE_P(
    Forms, CommandLineParseTest,
    ::testing::Values(
        ParseCase{"Nothing", {}, ShellCommand::FileNew, "", ""},
        ParseCase{"OneFile", {"notes.txt"}, ShellCommand::FileOpen, "notes.txt", ""},
        ParseCase{"Help", {"--help"}, ShellCommand::PrintHelp, "", ""},
        ParseCase{"ShortHelp", {"-h"}, ShellCommand::PrintHelp, "", ""},
        ParseCase{"Version", {"--version"}, ShellCommand::PrintVersion, "", ""},
        ParseCase{"HelpAfterAFile", {"notes.txt", "--help"}, ShellCommand::PrintHelp, "notes.txt", ""},
        ParseCase{"UnknownOption", {"--frobnicate"}, ShellCommand::Invalid, "", "'--frobnicate'"},
        ParseCase{"TwoFiles", {"a", "b"}, ShellCommand::Invalid, "a", "'b'"},
        ParseCase{"DashDashEndsOptions", {"--", "--help"}, ShellCommand::FileOpen, "--help", ""},
        ParseCase{"LoneDashIsAFile", {"-"}, ShellCommand::FileOpen, "-", ""},
        // A terminal emulator's options: everything after -e is the command's.
        ParseCase{"CommandAfterE", {"-e", "sh", "-c", "echo hi; sleep 5"}, ShellCommand::FileNew, "", "",
                  {"sh", "-c", "echo hi; sleep 5"}},
        ParseCase{"OptionsAfterEAreTheCommands", {"-T", "Top", "-e", "htop", "--help", "-style", "x", "--"},
                  ShellCommand::FileNew, "", "", {"htop", "--help", "-style", "x", "--"}, "Top"},
        ParseCase{"FileAndCommand", {"notes.txt", "-e", "vi"}, ShellCommand::FileOpen, "notes.txt", "", {"vi"}},
        ParseCase{"EWithoutCommand", {"-e"}, ShellCommand::Invalid, "", "'-e'"},
        ParseCase{"TitleMayBeEmptyOrLookLikeAnOption", {"-T", "-e"}, ShellCommand::FileNew, "", "", {}, "-e"},
        ParseCase{"TWithoutTitle", {"-T"}, ShellCommand::Invalid, "", "'-T'"},
        // Qt's own options are set apart for Qt, with their values.
        ParseCase{"QtOptions", {"-platform", "offscreen", "--style=fusion", "-reverse", "notes.txt"},
                  ShellCommand::FileOpen, "notes.txt", "", {}, {}, {"-platform", "offscreen", "--style=fusion", "-reverse"}},
        ParseCase{"QtOptionWithoutValue", {"-display"}, ShellCommand::Invalid, "", "'-display'", {}, {}, {"-display"}},
        ParseCase{"QtFlagTakesNoValue", {"-reverse=1"}, ShellCommand::Invalid, "", "unknown option '-reverse=1'"},
        ParseCase{"QtOptionAfterDashDashIsAFile", {"--", "-style"}, ShellCommand::FileOpen, "-style", ""}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(CommandLineTextTest, VersionAndHelpReadAsOnAnyLinuxProgram)
{
    // The final newline is part of the text.
    EXPECT_EQ(CCommandLineInfo::VersionText().toStdString(), "Wixen Version 1.0\n");
    const QString help = CCommandLineInfo::HelpText();
    EXPECT_TRUE(help.startsWith(QStringLiteral("Usage: wixen"))) << help.toStdString();
    // Looks for the options with their placeholders, so a changed placeholder in the help must be
    // changed here as well.
    for (const char *option : {"--help", "--version", "-e COMMAND", "-T TITLE"}) {
        EXPECT_TRUE(help.contains(QString::fromUtf8(option))) << "the help does not mention " << option;
    }
}

// A command line that ends the program early, with the exit status it must give.
struct EndCase {
    const char *name;
    QStringList arguments;
    int exitCode;
};

void PrintTo(const EndCase &endCase, std::ostream *out)
{
    *out << endCase.name;
}

class StartWithoutWindowTest : public ::testing::TestWithParam<EndCase>
{
};

// These end the program before its window is shown; a request that does its
// work by itself ends it successfully.
TEST_P(StartWithoutWindowTest, EndsWithItsExitStatus)
{
    ShellTestApp shell;
    // False means that the program should not go on to run, whether it did its work or failed; the
    // exit code tells the two apart.
    EXPECT_FALSE(shell.Start(GetParam().arguments));
    EXPECT_EQ(shell.App().ExitCode(), GetParam().exitCode);
    EXPECT_EQ(shell.Frame(), nullptr) << "a main window was left standing";
    // Together with the missing frame, this shows that start-up stopped before a view was
    // initialised.
    EXPECT_EQ(shell.Record().initialUpdates, 0);
}

// Requests that were carried out give 0 and command lines that cannot be understood give 2, so a
// script can tell them apart.
INSTANTIATE_TEST_SUITE_P(Requests, StartWithoutWindowTest,
                         ::testing::Values(EndCase{"Help", {"--help"}, 0},
                                           EndCase{"Version", {"--version"}, 0},
                                           EndCase{"UnknownOption", {"--frobnicate"}, 2},
                                           EndCase{"EWithoutCommand", {"-e"}, 2}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(StartWithFileTest, MissingFileIsReportedAndNoWindowIsShown)
{
    QTemporaryDir folder;
    // Lies in a fresh temporary folder, so the file is sure not to exist.
    const QString missing = folder.filePath(QStringLiteral("missing.txt"));
    ShellTestApp shell;
    EXPECT_FALSE(shell.Start({missing}));
    // Any failure status will do here, unlike the exact 2 for a bad command line.
    EXPECT_NE(shell.App().ExitCode(), 0);
    // Fatal, because first() needs a list that is not empty.
    ASSERT_EQ(shell.MessagesShown().size(), 1) << "the failure was not reported";
    EXPECT_TRUE(shell.MessagesShown().first().contains(missing)) << shell.MessagesShown().first().toStdString();
    EXPECT_EQ(shell.Frame(), nullptr) << "the frame was not destroyed";
    // Here the start got as far as creating a view, so it must also have been destroyed. The
    // record can still be read after the view is gone.
    EXPECT_TRUE(shell.Record().destroyed);
    EXPECT_EQ(shell.Record().initialUpdates, 0) << "the view of a failed start was given an initial update";
}

TEST(StartWithFileTest, ExistingFileBecomesTheDocument)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("kept.txt"));
    QFile file(path);
    // Opening for writing creates an empty file, which is enough: start-up needs it to exist.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    ShellTestApp shell;
    ASSERT_TRUE(shell.Start({path}));
    // The caption shows the file's name without its folder.
    EXPECT_EQ(shell.Frame()->windowTitle().toStdString(), "kept.txt - Wixen");
    EXPECT_EQ(shell.Record().initialUpdates, 1);
    EXPECT_TRUE(shell.Frame()->isVisible());
}

TEST(StartWithOptionsTest, TitleTakesTheDocumentsPlaceInTheCaptionWhateverTheDocument)
{
    // Declared before the shell, so it is destroyed after it and the saved file's folder lasts as
    // long as the program under test.
    QTemporaryDir folder;
    ShellTestApp shell;
    ASSERT_TRUE(shell.Start({QStringLiteral("-T"), QStringLiteral("Build log")}));
    EXPECT_EQ(shell.Frame()->windowTitle().toStdString(), "Build log - Wixen");
    // Saving names the document; the caption keeps the title it was given.
    shell.QueueAnswer(ShellTestApp::ChooseFile(folder.filePath(QStringLiteral("saved.txt"))));
    shell.TriggerCommand(ID_FILE_SAVE_AS);
    // Proves that the save took place; without it, an unchanged caption would also fit a save that
    // did nothing.
    ASSERT_TRUE(QFileInfo::exists(folder.filePath(QStringLiteral("saved.txt"))));
    EXPECT_EQ(shell.Frame()->windowTitle().toStdString(), "Build log - Wixen");
}

TEST(StartWithOptionsTest, CommandRunsInPlaceOfTheShellForTheRunOnly)
{
    {
        // The inner scope ends this run before the next begins, so its destruction has the chance
        // to drop the command. Without it, two shells would be alive at once.
        ShellTestApp shell;
        ASSERT_TRUE(shell.Start({QStringLiteral("-e"), QStringLiteral("top"), QStringLiteral("-d"),
                                 QStringLiteral("5")}));
        // The sources are reached through a free function rather than through the shell object, so
        // a command left behind could carry over into a later run in the same process.
        EXPECT_EQ(CurrentShellSources().sessionCommand, (std::vector<std::string>{"top", "-d", "5"}));
        // The command replaces the shell's arguments as a whole, with nothing put before or after
        // it.
        EXPECT_EQ(SystemShellArguments(ShellConnection::Terminal), (std::vector<std::string>{"top", "-d", "5"}));
    }
    ShellTestApp plain;
    ASSERT_TRUE(plain.Start());
    EXPECT_TRUE(CurrentShellSources().sessionCommand.empty()) << "a run without -e kept the command";
}

} // namespace
