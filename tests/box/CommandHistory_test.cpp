// The command box's history rules as plain functions: the search the history
// check and the completion use, where a new entry goes, and one completion
// step.

#include <gtest/gtest.h>

#include <QStringList>

#include "box/CommandHistory.h"

namespace {

struct FindCase {
    QStringList history;
    const char *text;
    int expected;
};

class FindHistoryEntryTest : public ::testing::TestWithParam<FindCase>
{
};

TEST_P(FindHistoryEntryTest, FirstEntryBeginningWithTextIgnoringCase)
{
    const FindCase &c = GetParam();
    EXPECT_EQ(FindHistoryEntry(c.history, QString::fromUtf8(c.text)), c.expected)
        << "text \"" << c.text << "\" in " << c.history.join(" | ").toStdString();
}

const QStringList kHistory{"cd /tmp", "dir", "dir /w", "Echo hello", "\xc3\x9c" "bersicht"};

INSTANTIATE_TEST_SUITE_P(
    Texts, FindHistoryEntryTest,
    ::testing::Values(FindCase{kHistory, "dir", 1},
                      FindCase{kHistory, "DIR /W", 2},
                      FindCase{kHistory, "dir /", 2},
                      FindCase{kHistory, "dir /w /p", -1},
                      FindCase{kHistory, "ECHO", 3},
                      // the last entry is examined too
                      FindCase{kHistory, "\xc3\xbc" "ber", 4},
                      FindCase{kHistory, "x", -1},
                      FindCase{kHistory, "", 0},
                      FindCase{{}, "", -1},
                      FindCase{{}, "dir", -1}));

struct NewEntryCase {
    const char *command;
    bool isNew;
};

class NewHistoryEntryTest : public ::testing::TestWithParam<NewEntryCase>
{
};

TEST_P(NewHistoryEntryTest, AddedOnlyWhenNoEntryBeginsWithIt)
{
    const NewEntryCase &c = GetParam();
    EXPECT_EQ(IsNewHistoryEntry({"dir /w"}, c.command), c.isNew) << "command \"" << c.command << "\"";
}

INSTANTIATE_TEST_SUITE_P(WithDirW, NewHistoryEntryTest,
                         ::testing::Values(NewEntryCase{"dir", false},
                                           NewEntryCase{"DIR /W", false},
                                           NewEntryCase{"dir /w", false},
                                           NewEntryCase{"dir /w /p", true},
                                           NewEntryCase{"ls", true},
                                           // an empty command never becomes an entry
                                           NewEntryCase{"", false}));

TEST(NewHistoryEntryTest, EmptyCommandIsNotAddedToEmptyHistory)
{
    EXPECT_FALSE(IsNewHistoryEntry({}, ""));
    EXPECT_TRUE(IsNewHistoryEntry({}, "dir"));
}

struct InsertCase {
    const char *entry;
    int expected;
};

class SortedInsertIndexTest : public ::testing::TestWithParam<InsertCase>
{
};

TEST_P(SortedInsertIndexTest, AlphabeticalWithoutRegardToCase)
{
    const InsertCase &c = GetParam();
    const QStringList history{"cd", "dir /w", "Echo", "ls"};
    EXPECT_EQ(SortedInsertIndex(history, c.entry), c.expected) << "entry \"" << c.entry << "\"";
}

INSTANTIATE_TEST_SUITE_P(Entries, SortedInsertIndexTest,
                         ::testing::Values(InsertCase{"a", 0},
                                           InsertCase{"CD /tmp", 1},
                                           InsertCase{"dir /w /p", 2},
                                           InsertCase{"DIR", 1},
                                           InsertCase{"echo hi", 3},
                                           // equal but for case: after the existing one
                                           InsertCase{"echo", 3},
                                           InsertCase{"zz", 4}));

struct CompletionCase {
    const char *typed;
    EditSelection selection;
    const char *text;
    EditSelection expected;
    int entry;
};

class CompleteFromHistoryTest : public ::testing::TestWithParam<CompletionCase>
{
};

TEST_P(CompleteFromHistoryTest, OneStep)
{
    const CompletionCase &c = GetParam();
    const QStringList history{"dir", "dir /w", "echo hello"};
    const CompletionStep step = CompleteFromHistory(history, c.typed, c.selection);
    EXPECT_EQ(step.text.toStdString(), c.text) << "typed \"" << c.typed << "\"";
    EXPECT_EQ(step.selection.start, c.expected.start) << "typed \"" << c.typed << "\"";
    EXPECT_EQ(step.selection.end, c.expected.end) << "typed \"" << c.typed << "\"";
    EXPECT_EQ(step.entry, c.entry) << "the entry the list selects, typed \"" << c.typed << "\"";
}

INSTANTIATE_TEST_SUITE_P(
    Edits, CompleteFromHistoryTest,
    ::testing::Values(
        // typing at the end: the first entry, the rest beyond the typed part selected
        CompletionCase{"D", {1, 1}, "dir", {1, 3}, 0},
        CompletionCase{"dir ", {4, 4}, "dir /w", {4, 6}, 1},
        CompletionCase{"ec", {2, 2}, "echo hello", {2, 10}, 2},
        // the whole entry typed in other letter case: the entry's case, caret at the end
        CompletionCase{"DIR", {3, 3}, "dir", {3, 3}, 0},
        // no match: the text as typed, caret at its end
        CompletionCase{"ls", {2, 2}, "ls", {2, 2}, -1},
        // typing inside the text: the selection stays where it was
        CompletionCase{"eco", {2, 2}, "eco", {2, 2}, -1},
        CompletionCase{"ech", {2, 2}, "echo hello", {2, 2}, 2},
        CompletionCase{"ech", {1, 2}, "echo hello", {1, 2}, 2},
        // an emptied field stays empty
        CompletionCase{"", {0, 0}, "", {0, 0}, -1}));

} // namespace
