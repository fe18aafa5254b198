/*
 * Checks that OutputSearch finds, counts and orders the matches in a pane's text, which is the
 * store's ended lines followed by the decoder's open line. A match is a line index with a start
 * and a length in bytes of the shown text, escapes left out. A search counts while it is stepped,
 * so a test usually runs it to the end with Finish and then asks for matches; one test looks at
 * the partial counts on the way. Expected matches are written out by hand or found by scanning
 * whole lines of an OutputTranscript.
 */
#include "output/OutputSearch.h"

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "output/OutputStore.h"
#include "output/OutputTranscript.h"
#include "output/TerminalDecoder.h"
#include "support/TempFolder.h"

void PrintTo(const TextMatch &match, std::ostream *out)
{
    *out << "{line " << match.line << ", " << match.start << "+" << match.length << "}";
}

namespace {

using namespace std::chrono_literals;

// A pane's text: the store (small blocks, so that some are spilled) and the
// decoder's open line.
class SearchTest : public ::testing::Test
{
protected:
    // With blocks of 128 bytes and 1024 bytes of budget, even short test texts cross block ends.
    SearchTest() : m_store(OutputStore::Limits{128, 1024}, m_folder.Path()), m_decoder(m_store) { }

    void Feed(const std::string &text) { m_decoder.Feed(text.data(), text.size()); }

    static void Finish(OutputSearch &search)
    {
        // The cap ends the loop if a search never completes, and the check after it then fails the
        // test.
        for (int i = 0; i < 100000 && !search.Step(1s); ++i) {
        }
        ASSERT_TRUE(search.Complete());
    }

    // Every match in the pane's text, found the plain way.
    std::vector<TextMatch> AllMatches(const std::string &pattern) const
    {
        std::vector<TextMatch> matches;
        auto scan = [&](std::uint64_t index, const std::string &text) {
            // Goes on after the end of each match, so matches do not overlap, as in the search
            // itself. The pattern must not be empty: the step would be zero and the loop would not
            // end.
            for (std::size_t at = text.find(pattern); at != std::string::npos;
                 at = text.find(pattern, at + pattern.size())) {
                matches.push_back({index, std::uint32_t(at), std::uint32_t(pattern.size())});
            }
        };
        // The transcript counts the open line as its last line, so the scan covers the same text
        // as the search.
        const OutputTranscript transcript(m_store, m_decoder);
        for (std::uint64_t i = 0; i < transcript.LineCount(); ++i) {
            scan(i, transcript.Line(i).text);
        }
        return matches;
    }

    TempFolder m_folder;
    OutputStore m_store;
    TerminalDecoder m_decoder;
};

TEST_F(SearchTest, NextAndPreviousWrapAroundAndCount)
{
    Feed("alpha beta\nno\r\n\x1b[1mbeta\x1b[m beta\nxbeta");
    OutputSearch search(m_store, m_decoder, "beta", MatchCase::Sensitive);
    Finish(search);

    const TextMatch first{0, 6, 4}, second{2, 0, 4}, third{2, 5, 4}, open{3, 1, 4};
    EXPECT_EQ(search.MatchCount(), 4u);
    EXPECT_EQ(search.Next(0, 0), first);
    EXPECT_EQ(search.Next(0, 6), first) << "at counts";
    EXPECT_EQ(search.Next(0, 7), second);
    EXPECT_EQ(search.Next(1, 0), second);
    EXPECT_EQ(search.Next(2, 1), third);
    EXPECT_EQ(search.Next(2, 6), open) << "the open line is searched too";
    EXPECT_EQ(search.Next(3, 2), first) << "wraps to the start";

    EXPECT_EQ(search.Previous(3, 2), open);
    // Unlike Next, Previous leaves out a match that starts at the position itself, so asking from
    // a match's own start moves on to the one before.
    EXPECT_EQ(search.Previous(3, 1), third);
    EXPECT_EQ(search.Previous(2, 5), second);
    EXPECT_EQ(search.Previous(2, 0), first);
    EXPECT_EQ(search.Previous(0, 6), open) << "wraps to the end";

    // Ordinals count from 1, so the last match's ordinal equals MatchCount.
    EXPECT_EQ(search.OrdinalOf(first), 1u);
    EXPECT_EQ(search.OrdinalOf(second), 2u);
    EXPECT_EQ(search.OrdinalOf(third), 3u);
    EXPECT_EQ(search.OrdinalOf(open), 4u);
    EXPECT_EQ(search.MatchesIn(2, 2), (std::vector<TextMatch>{second, third, open}));
    EXPECT_EQ(search.MatchesIn(1, 1), std::vector<TextMatch>{});
}

// A long line is kept in pieces, one per block; a match that crosses from
// one piece into the next is found as in the whole line, with and without
// regard to case (folding changes some letters' lengths), in a stored line
// and in the open line whose start is stored and whose rest is live.
TEST_F(SearchTest, FindsWordsThatCrossThePiecesOfALongLine)
{
    std::string line;
    for (int i = 0; i < 200; ++i) {
        // The long s followed by "S" takes three bytes but folds to the two of "ss", so a match's
        // length in the line differs from the pattern's.
        line += "filler" + std::to_string(i) + (i % 9 == 4 ? " needle " : " ") + (i % 13 == 0 ? "\xc5\xbf" "S " : "");
    }
    // The store's blocks are 128 bytes: the line is cut into dozens of
    // pieces, and "needle" and "\xc5\xbfs" sit across some of the cuts.
    for (std::size_t at = 0; at < line.size(); at += 50) {
        m_store.AppendLinePiece(line.substr(at, 50), {});
    }
    // An empty last piece ends the line without adding to it, which the length check below
    // confirms.
    m_store.AppendLine("", {});
    Feed(line.substr(0, 300)); // the open line: live, after the stored one
    ASSERT_EQ(m_store.LineCount(), 1u);
    ASSERT_EQ(m_store.LineLength(0), line.size());
    for (const auto &[pattern, matchCase] : {std::pair{"needle", MatchCase::Sensitive},
                                             std::pair{"NEEDLE", MatchCase::Insensitive},
                                             std::pair{"ss", MatchCase::Insensitive},
                                             std::pair{"le filler", MatchCase::Sensitive}}) {
        OutputSearch search(m_store, m_decoder, pattern, matchCase);
        Finish(search);
        std::vector<TextMatch> expected;
        const OutputTranscript transcript(m_store, m_decoder);
        // The expected matches come from running the matcher over each line in one piece, so any
        // difference is due to how the search joins the pieces.
        const TextMatcher matcher(pattern, matchCase);
        for (std::uint64_t index = 0; index < transcript.LineCount(); ++index) {
            matcher.ForEach(transcript.Line(index).text, [&](std::uint32_t start, std::uint32_t length) {
                expected.push_back({index, start, length});
                return true;
            });
        }
        // Without matches the comparisons below would pass without showing anything, and
        // expected[1] needs at least two.
        ASSERT_FALSE(expected.empty()) << pattern;
        EXPECT_EQ(search.MatchCount(), expected.size()) << pattern;
        EXPECT_EQ(search.MatchesIn(0, 2), expected) << pattern;
        EXPECT_EQ(search.Next(0, expected[1].start), expected[1]) << pattern;
    }
}

TEST_F(SearchTest, NoMatchOrNoPattern)
{
    Feed("some text\nmore");
    // An empty pattern matches nowhere, and the search still completes.
    for (const char *pattern : {"absent", ""}) {
        OutputSearch search(m_store, m_decoder, pattern, MatchCase::Insensitive);
        Finish(search);
        EXPECT_EQ(search.MatchCount(), 0u) << pattern;
        EXPECT_EQ(search.Next(0, 0), std::nullopt) << pattern;
        EXPECT_EQ(search.Previous(0, 0), std::nullopt) << pattern;
    }
}

// One row is a pattern, how it treats case, a single line and the matches in it; as there is one
// line, the line index in each match is 0.
struct CaseRow {
    const char *pattern;
    MatchCase matchCase;
    const char *line;
    std::vector<TextMatch> matches;
};

class SearchCase : public ::testing::TestWithParam<CaseRow> { };

TEST_P(SearchCase, MatchesInBytesOfTheLine)
{
    const CaseRow &row = GetParam();
    TempFolder folder;
    OutputStore store(OutputStore::Limits{}, folder.Path());
    TerminalDecoder decoder(store);
    decoder.Feed(row.line, std::strlen(row.line));
    // The line end moves the text out of the decoder's open line and into the store, so this
    // searches a stored line.
    decoder.Feed("\n", 1);
    OutputSearch search(store, decoder, row.pattern, row.matchCase);
    while (!search.Step(1s)) {
    }
    EXPECT_EQ(search.MatchesIn(0, 1), row.matches) << row.pattern << " in " << row.line;
    EXPECT_EQ(search.MatchCount(), row.matches.size());
}

// Starts and lengths count bytes, not characters: the lower-case word in the third row is 2 + 1 +
// 2 = 5 bytes, so after a space the next one starts at 6. In the last row "aa" is found at 0 and 2
// and the fifth "a" is left over, because matches do not overlap.
INSTANTIATE_TEST_SUITE_P(
    Cases, SearchCase,
    ::testing::Values(
        CaseRow{"Beta", MatchCase::Sensitive, "beta Beta BETA", {{0, 5, 4}}},
        CaseRow{"Beta", MatchCase::Insensitive, "beta Beta BETA", {{0, 0, 4}, {0, 5, 4}, {0, 10, 4}}},
        CaseRow{"\xc3\x89T\xc3\x89", MatchCase::Insensitive, "\xc3\xa9t\xc3\xa9 \xc3\x89t\xc3\xa9", // ÉTÉ in "été Été"
                {{0, 0, 5}, {0, 6, 5}}},
        CaseRow{"\xc3\x89t\xc3\xa9", MatchCase::Sensitive, "\xc3\xa9t\xc3\xa9 \xc3\x89t\xc3\xa9", {{0, 6, 5}}},
        // The Kelvin sign folds to a one-byte "k": the match still covers
        // its three bytes.
        CaseRow{"ok", MatchCase::Insensitive, "o\xe2\x84\xaa ok", {{0, 0, 4}, {0, 5, 2}}},
        CaseRow{"aa", MatchCase::Sensitive, "aaaaa", {{0, 0, 2}, {0, 2, 2}}}));

TEST_F(SearchTest, FindsMatchesOnEitherSideOfBlockBoundaries)
{
    std::string text;
    for (int i = 0; i < 400; ++i) {
        // The changing number of x's shifts the words against the 128-byte blocks, so that they
        // fall at many different places in them.
        text += std::string(i % 50, 'x') + (i % 7 == 0 ? "needle" : "hay") + "\n";
    }
    // 812 bytes in one line, with its matches at 500 and 806, blocks apart from each other.
    text += std::string(500, 'y') + "needle" + std::string(300, 'z') + "needle\n"; // longer than a block
    text += "needle at the end";
    Feed(text);

    OutputSearch search(m_store, m_decoder, "needle", MatchCase::Sensitive);
    Finish(search);
    const std::vector<TextMatch> expected = AllMatches("needle");
    ASSERT_EQ(search.MatchCount(), expected.size());

    std::vector<TextMatch> forward;
    // Starting one byte after a match's start keeps Next from returning the same match again. Next
    // wraps around and so does not run out, which is why the size has to end the loop.
    for (auto match = search.Next(0, 0); match && forward.size() < expected.size(); match = search.Next(match->line, match->start + 1)) {
        forward.push_back(*match);
        EXPECT_EQ(search.OrdinalOf(*match), forward.size());
    }
    EXPECT_EQ(forward, expected);

    std::vector<TextMatch> backward;
    for (auto match = search.Previous(0, 0); match && backward.size() < expected.size(); match = search.Previous(match->line, match->start)) {
        backward.insert(backward.begin(), *match);
    }
    EXPECT_EQ(backward, expected);
}

TEST_F(SearchTest, CountGrowsInSlicesAndFollowsNewLines)
{
    std::string text;
    for (int i = 0; i < 100000; ++i) {
        text += (i % 10 == 0 ? "line with a needle " : "line without one ") + std::to_string(i) + "\n";
    }
    Feed(text);
    OutputSearch search(m_store, m_decoder, "needle", MatchCase::Sensitive);

    std::uint64_t last = 0;
    int slices = 0;
    bool bSawPartial = false;
    while (!search.Step(0ns)) {
        ++slices;
        EXPECT_GE(search.MatchCount(), last);
        EXPECT_FALSE(search.Complete());
        last = search.MatchCount();
        // Seeing a count between 0 and the total shows that matches are reported while the search
        // is still under way.
        bSawPartial = bSawPartial || (last > 0 && last < 10000);
        if (auto match = search.Next(0, 0)) {
            EXPECT_EQ(*match, (TextMatch{0, 12, 6})) << "what is counted can be reached";
        }
    }
    EXPECT_GT(slices, 1);
    EXPECT_TRUE(bSawPartial);
    EXPECT_EQ(search.MatchCount(), 10000u);

    Feed("a needle\nand the open line's needle");
    EXPECT_FALSE(search.Complete());
    Finish(search);
    EXPECT_EQ(search.MatchCount(), 10002u);
    EXPECT_EQ(search.Previous(0, 0), (TextMatch{100001, 20, 6}));
}

TEST_F(SearchTest, ClearedStoreIsCountedAfresh)
{
    Feed("needle\nneedle\nneedle\n");
    OutputSearch search(m_store, m_decoder, "needle", MatchCase::Sensitive);
    Finish(search);
    ASSERT_EQ(search.MatchCount(), 3u);

    m_store.Clear();
    m_decoder.Reset();
    // Five new lines are more than the three already counted, so the number of lines alone would
    // not show that the store was cleared.
    Feed("x\nx\nx\nx\nneedle\n");
    // Asked before any further step: the old matches must be gone at once, not after the next
    // count.
    EXPECT_EQ(search.MatchCount(), 0u) << "nothing counted is still there";
    EXPECT_EQ(search.Next(0, 0), std::nullopt);
    Finish(search);
    EXPECT_EQ(search.MatchCount(), 1u);
    EXPECT_EQ(search.Next(0, 0), (TextMatch{4, 0, 6}));
}

} // namespace
