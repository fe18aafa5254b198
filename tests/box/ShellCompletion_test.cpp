// Tab completion's rules without the widget: the word before the caret as
// the shell reads it, the names that complete it, and the line afterwards,
// quoted as bash writes it.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include <sys/stat.h>

#include <QStringList>

#include "support/TempFolder.h"
#include "box/ShellCompletion.h"

namespace {

// Tables of cases and a folder of real files drive the functions in the order in which their
// results feed one another: a line and a caret become a ShellWord, the word becomes a query, the
// query a list of names, and word and names together an edited line. WordBeforeCursor comes first
// where a line is involved, as PlanCompletion and QueryFor both take its result. The planning
// tests get their candidates from the table, so a failure there cannot come from the file system.
// ListCandidatesTest looks names up on disk, in a temporary folder filled anew for each test.
struct WordCase {
    const char *line;
    int cursor; // -1: the end
    // Index in the raw line where the word begins, any opening quote included: for cat 'my fi it
    // is 4, the quote itself, though the value starts with m.
    int start;
    const char *value;
    // The quote still open at the caret, not one the word merely contains: cat 'a'b"c" has closed
    // both of its quotes and gives None.
    ShellQuote quote;
    // True where the shell expects a command's name: at the line's start, after ; and after |.
    // What follows < is a file, so sort <da gives false.
    bool command;
};

// GoogleTest finds PrintTo through the argument's namespace, so it has to stay beside WordCase;
// without it a failing case would be shown as raw bytes.
void PrintTo(const WordCase &c, std::ostream *out)
{
    *out << '"' << c.line << '"' << " at " << c.cursor;
}

class WordBeforeCursorTest : public ::testing::TestWithParam<WordCase>
{
};

TEST_P(WordBeforeCursorTest, ReadsTheWordAsTheShellWould)
{
    const WordCase &c = GetParam();
    const QString line = QString::fromUtf8(c.line);
    // A caret of -1 becomes the line's length. In cat be tail with the caret at 6 the word ends
    // there, so tail plays no part.
    const ShellWord word = WordBeforeCursor(line, c.cursor < 0 ? int(line.size()) : c.cursor);
    EXPECT_EQ(word.start, c.start);
    EXPECT_EQ(word.value.toStdString(), c.value);
    EXPECT_EQ(word.quote, c.quote);
    EXPECT_EQ(word.commandPosition, c.command);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, WordBeforeCursorTest,
    ::testing::Values(WordCase{"cat be", -1, 4, "be", ShellQuote::None, false},
                      WordCase{"ca", -1, 0, "ca", ShellQuote::None, true},
                      WordCase{"cat ", -1, 4, "", ShellQuote::None, false},
                      WordCase{"cat my\\ fi", -1, 4, "my fi", ShellQuote::None, false},
                      WordCase{"cat 'my fi", -1, 4, "my fi", ShellQuote::Single, false},
                      WordCase{"cat \"a \\\"b", -1, 4, "a \"b", ShellQuote::Double, false},
                      WordCase{"cat 'a'b\"c\"", -1, 4, "abc", ShellQuote::None, false},
                      WordCase{"ls; ec", -1, 4, "ec", ShellQuote::None, true},
                      WordCase{"make|gr", -1, 5, "gr", ShellQuote::None, true},
                      WordCase{"sort <da", -1, 6, "da", ShellQuote::None, false},
                      WordCase{"cat be tail", 6, 4, "be", ShellQuote::None, false},
                      WordCase{"ls ~/Doc", -1, 3, "~/Doc", ShellQuote::None, false}));

TEST(QuoteForShellTest, WritesNamesAsBashDoes)
{
    // Between single quotes a backslash means nothing to the shell, so a quote in the name closes
    // the quoting, adds \' and opens it again: it'\''s. Unquoted, a backslash before a newline
    // would join the two lines, which is why that name is wrapped in single quotes instead.
    const struct {
        const char *name;
        ShellQuote quote;
        const char *written;
    } cases[] = {
        {"plain.txt", ShellQuote::None, "plain.txt"},
        {"my file", ShellQuote::None, "my\\ file"},
        {"a(b)&c;d", ShellQuote::None, "a\\(b\\)\\&c\\;d"},
        {"it's $HOME", ShellQuote::None, "it\\'s\\ \\$HOME"},
        {"#tag", ShellQuote::None, "\\#tag"},
        {"line\nfeed", ShellQuote::None, "'line\nfeed'"},
        {"my file", ShellQuote::Single, "my file"},
        {"it's", ShellQuote::Single, "it'\\''s"},
        {"say \"$x\"", ShellQuote::Double, "say \\\"\\$x\\\""},
    };
    for (const auto &c : cases) {
        // The last argument says whether the name begins the word: with true #tag becomes \#tag,
        // with false it stays as it is.
        EXPECT_EQ(QuoteForShell(QString::fromUtf8(c.name), c.quote, true).toStdString(), c.written) << c.name;
    }
    EXPECT_EQ(QuoteForShell("#tag", ShellQuote::None, false), "#tag") << "inside a word # starts no comment";
}

struct PlanCase {
    // Becomes the end of the test's name, so it must be unique and hold nothing but letters,
    // digits and underscores.
    const char *name;
    const char *line;
    QStringList candidates;
    const char *result;
    int cursor;
    // Filled when more than one name fits, even if the line could be extended as well; empty for a
    // single match or none.
    QStringList choices;
};

void PrintTo(const PlanCase &c, std::ostream *out)
{
    *out << c.name;
}

class PlanCompletionTest : public ::testing::TestWithParam<PlanCase>
{
};

TEST_P(PlanCompletionTest, CompletesTheWordBeforeTheCaret)
{
    const PlanCase &c = GetParam();
    const QString line = QString::fromUtf8(c.line);
    const ShellWord word = WordBeforeCursor(line, int(line.size()));
    const CompletionEdit edit = PlanCompletion(line, int(line.size()), word, c.candidates);
    EXPECT_EQ(edit.line.toStdString(), c.result);
    EXPECT_EQ(edit.cursor, c.cursor);
    EXPECT_EQ(edit.choices, c.choices);
    // Derived from the lines rather than listed in the table: ls a with ab and ac offers choices,
    // yet changes must be false.
    EXPECT_EQ(edit.changes, edit.line != line);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PlanCompletionTest,
    ::testing::Values(
        PlanCase{"one_file", "cat be", {"beta"}, "cat beta", 8, {}},
        PlanCase{"one_folder_gets_its_slash", "cd alphab", {"alphabet/"}, "cd alphabet/", 12, {}},
        PlanCase{"several_share_a_beginning", "ls alp", {"alpha.txt", "alphabet/"}, "ls alpha", 8,
                 {"alpha.txt", "alphabet/"}},
        PlanCase{"several_without_more_in_common", "ls a", {"ab", "ac"}, "ls a", 4, {"ab", "ac"}},
        PlanCase{"a_blank_is_escaped", "cat my", {"my file.txt"}, "cat my\\ file.txt", 16, {}},
        PlanCase{"an_open_quote_closes", "cat 'my", {"my file.txt"}, "cat 'my file.txt'", 17, {}},
        PlanCase{"inside_a_folder_the_folder_stays", "cat ~/notes/to", {"todo.md"}, "cat ~/notes/todo.md", 19, {}},
        PlanCase{"a_quoted_folder_stays_quoted", "cat \"my dir/a", {"a b"}, "cat \"my dir/a b\"", 16, {}},
        PlanCase{"nothing_found_changes_nothing", "cat zz", {}, "cat zz", 6, {}}),
    [](const ::testing::TestParamInfo<PlanCase> &info) { return std::string(info.param.name); });

class ListCandidatesTest : public ::testing::Test
{
protected:
    // bin has to be made before the files in it, since std::ofstream creates no folders.
    // alpha-tool and alpha-data differ in the execute bit that chmod sets, and that bit alone
    // decides which of them completes a command.
    void SetUp() override
    {
        std::ofstream(m_folder.File("alpha.txt")) << "a";
        std::filesystem::create_directory(m_folder.File("alphabet"));
        std::ofstream(m_folder.File("beta")) << "b";
        std::ofstream(m_folder.File(".alpha-hidden")) << "h";
        std::filesystem::create_directory(m_folder.File("bin"));
        const std::string program = m_folder.File("bin/alpha-tool");
        std::ofstream(program) << "#!/bin/sh\n";
        ::chmod(program.c_str(), 0755);
        std::ofstream(m_folder.File("bin/alpha-data")) << "not a program";
    }

    // Goes the whole way from line to names with the caret at the end. The one PATH folder is the
    // fixture's own bin, so programs installed on the machine cannot turn up in the results.
    CompletionCandidates List(const char *line, const QString &home = QString())
    {
        const QString text = QString::fromUtf8(line);
        const ShellWord word = WordBeforeCursor(text, int(text.size()));
        const CompletionQuery query = QueryFor(word, Folder(), home, {Folder() + "/bin"});
        return ListCandidates(query, std::chrono::steady_clock::now() + std::chrono::seconds(10));
    }

    QString Folder() const { return QString::fromStdString(m_folder.Path()); }

    TempFolder m_folder;
};

TEST_F(ListCandidatesTest, NamesInTheShellsFolderWithFoldersMarked)
{
    // The lists are compared in order, so the order of the names is checked too: '.' sorts before
    // 'b', which puts alpha.txt ahead of alphabet/.
    EXPECT_EQ(List("ls alp").names, (QStringList{"alpha.txt", "alphabet/"}));
    EXPECT_EQ(List("cat be").names, QStringList{"beta"});
    EXPECT_EQ(List("ls .al").names, QStringList{".alpha-hidden"}) << "hidden names when asked for";
    EXPECT_EQ(List("ls alphabet/").names, QStringList{}) << "an empty folder";
    EXPECT_EQ(List("ls zz").names, QStringList{});
    EXPECT_EQ(List((std::string("ls ") + m_folder.Path() + "/be").c_str()).names, QStringList{"beta"})
        << "an absolute path";
    EXPECT_EQ(List("ls ~/be", Folder()).names, QStringList{"beta"}) << "~/ is the home folder";
}

TEST_F(ListCandidatesTest, ACommandIsAProgramOnPathOrAFolder)
{
    EXPECT_EQ(List("alp").names, (QStringList{"alpha-tool", "alphabet/"}))
        << "no plain file of the folder, no file on PATH that is no program";
    EXPECT_EQ(List("ls; alpha-t").names, QStringList{"alpha-tool"});
    // The slash makes the same word a path, so alpha.txt appears though it is not executable, and
    // alpha-tool, which lies in bin, does not.
    EXPECT_EQ(List("./alp").names, (QStringList{"alpha.txt", "alphabet/"})) << "a path is completed as one";
}

TEST_F(ListCandidatesTest, GivesUpAtTheDeadline)
{
    for (int i = 0; i < 2000; ++i) {
        // The unnamed stream is closed at the end of the statement, so the loop leaves empty files
        // and no open descriptors.
        std::ofstream(m_folder.File("many-" + std::to_string(i)));
    }
    const ShellWord word = WordBeforeCursor("ls many", 7);
    const CompletionQuery query = QueryFor(word, Folder(), QString(), {});
    // The deadline has passed before the call, so the result does not hang on how fast the machine
    // reads 2000 names.
    const CompletionCandidates late = ListCandidates(query, std::chrono::steady_clock::now() - std::chrono::seconds(1));
    EXPECT_FALSE(late.complete);
    const CompletionCandidates inTime = ListCandidates(query, std::chrono::steady_clock::now() + std::chrono::seconds(10));
    EXPECT_TRUE(inTime.complete);
    EXPECT_EQ(inTime.names.size(), 2000);
}

} // namespace
