// Ctrl+R as plain logic: the most recent command containing the pattern,
// ignoring case, and each older one in turn.

#include <gtest/gtest.h>

#include <ostream>

#include <QStringList>

#include "box/HistorySearch.h"

namespace {

// Runs the history search over a fixed list, oldest command first, and checks which command it
// stops at. The table starts a search, steps to older matches and compares the result; the later
// tests change the pattern midway and end the search both ways. The last string is split because
// "be" would be read as part of the hex escape.
const QStringList kRan{"make test", "git status", "Make install", "ls", "echo \xc3\x9c" "ber"};

struct SearchCase {
    const char *name;
    const char *pattern;
    int olderSteps;     // Ctrl+R pressed again this often
    const char *match;  // null: none
    // Counted in QString positions, not bytes: "STAT" in "git status" gives 4. It is -1 when there
    // is no match.
    int matchStart;
};

void PrintTo(const SearchCase &c, std::ostream *os)
{
    *os << c.name;
}

class HistorySearchTest : public ::testing::TestWithParam<SearchCase>
{
};

TEST_P(HistorySearchTest, FindsTheMostRecentContainingThePattern)
{
    const SearchCase &c = GetParam();
    HistorySearch search;
    search.Start(kRan, "draft", QString::fromUtf8(c.pattern));
    for (int i = 0; i < c.olderSteps; ++i) {
        search.FindOlder();
    }
    if (c.match == nullptr) {
        EXPECT_FALSE(search.Match().has_value()) << c.name;
    } else {
        // An empty optional equals no string, so a missing match fails here without being
        // dereferenced.
        EXPECT_EQ(search.Match(), QString::fromUtf8(c.match)) << c.name;
    }
    EXPECT_EQ(search.MatchStart(), c.matchStart) << c.name;
    // Finding nothing does not end the search.
    EXPECT_TRUE(search.IsActive());
}

INSTANTIATE_TEST_SUITE_P(
    Patterns, HistorySearchTest,
    ::testing::Values(SearchCase{"most recent, in any letter case", "mak", 0, "Make install", 0},
                      SearchCase{"again: the next older one", "mak", 1, "make test", 0},
                      SearchCase{"past the oldest the match stays", "mak", 2, "make test", 0},
                      SearchCase{"anywhere in the command", "STAT", 0, "git status", 4},
                      SearchCase{"a single letter finds the newest", "s", 0, "ls", 1},
                      SearchCase{"letter case of other scripts", "\xc3\xbc" "b", 0, "echo \xc3\x9c" "ber", 5},
                      SearchCase{"no command contains it", "zzz", 1, nullptr, -1},
                      SearchCase{"an empty pattern finds nothing", "", 0, nullptr, -1}));

TEST(HistorySearchStateTest, EditingThePatternSearchesFromTheNewestAgain)
{
    HistorySearch search;
    search.Start(kRan, "", "mak");
    // Steps to "make test", which also contains "make". A search that kept its place would stay
    // there, so the result below proves the restart.
    search.FindOlder();
    ASSERT_EQ(search.Match(), "make test");
    search.SetPattern("make");
    EXPECT_EQ(search.Match(), "Make install");
    EXPECT_EQ(search.Pattern(), "make");
}

TEST(HistorySearchStateTest, CancelGivesBackTheFieldAndAcceptTheMatch)
{
    HistorySearch search;
    search.Start(kRan, "half typed", "git");
    EXPECT_EQ(search.Cancel(), "half typed");
    EXPECT_FALSE(search.IsActive());

    search.Start(kRan, "half typed", "git");
    EXPECT_EQ(search.Accept(), "git status");
    EXPECT_FALSE(search.IsActive());

    search.Start(kRan, "", "zzz");
    // With no match, accepting yields nothing, not even the field's earlier text.
    EXPECT_FALSE(search.Accept().has_value());
}

} // namespace
