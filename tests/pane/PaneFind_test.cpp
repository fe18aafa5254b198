// Finding text in the output pane: the matches in order with wrapping, the
// letter case, "N of M" while the count grows, matches in blocks that went
// to the spill file, highlighting on screen, and output that keeps coming.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <QApplication>
#include <QDeadlineTimer>
#include <QImage>
#include <QScrollBar>

#include "support/TempFolder.h"
#include "pane/COutputEdit.h"

namespace {

// Returns silently when the 20 seconds run out, so a caller has to check the condition again
// afterwards. A condition that already holds returns at once, without processing a single event.
void ProcessEventsUntil(const std::function<bool()> &done)
{
    const QDeadlineTimer deadline(20000);
    while (!done() && !deadline.hasExpired()) {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
}

// Gives each test a pane of its own with a fixed size and font. A test appends its text before it
// searches, then steps with FindNext and FindPrevious and reads the result from CurrentMatch and
// FindStatus.
class PaneFindTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Set before the pane is made and unset only after TearDown has destroyed it, so the
        // pane's whole life falls within the temporary cache folder.
        setenv("XDG_CACHE_HOME", m_cache.Path().c_str(), 1);
        m_pane = std::make_unique<COutputEdit>();
        LOGFONT font;
        // As in Win32, a negative height asks for the height of the characters rather than of the
        // cell.
        font.lfHeight = -13;
        std::strcpy(font.lfFaceName, "DejaVu Sans Mono");
        m_pane->SetLogFont(&font);
        m_pane->resize(400, 300);
        m_pane->show();
    }

    void TearDown() override
    {
        m_pane.reset();
        unsetenv("XDG_CACHE_HOME");
    }

    // The ASSERT leaves only this helper, not the test that called it: after a search that never
    // finishes, the test goes on and its own checks fail too.
    void FindAll(const QString &pattern, MatchCase matchCase)
    {
        m_pane->Find(pattern, matchCase);
        ProcessEventsUntil([&] { return m_pane->IsSearchComplete(); });
        ASSERT_TRUE(m_pane->IsSearchComplete()) << "the search never finished";
    }

    // The current match and those FindNext shows after it, `count` in all.
    std::vector<TextMatch> WalkForward(std::size_t count)
    {
        std::vector<TextMatch> seen;
        for (std::size_t i = 0; i < count; ++i) {
            // The match already shown is recorded first, so a count of 5 takes four FindNext calls
            // and ends on the last match without wrapping. If there is no current match the list
            // comes out short and the caller's comparison fails.
            if (i > 0) {
                m_pane->FindNext();
            }
            if (!m_pane->CurrentMatch()) {
                break;
            }
            seen.push_back(*m_pane->CurrentMatch());
        }
        return seen;
    }

    TempFolder m_cache{"wixen-find-cache"};
    std::unique_ptr<COutputEdit> m_pane;
};

struct FindCase {
    const char *name;
    const char *pattern;
    MatchCase matchCase;
    std::vector<TextMatch> matches; // in order from the top
};

// WithParamInterface adds the parameter to the existing fixture; TestWithParam would bring in a
// second Test base class.
class PaneFindCaseTest : public PaneFindTest, public ::testing::WithParamInterface<FindCase>
{};

TEST_P(PaneFindCaseTest, NextWalksTheMatchesInOrderAndWraps)
{
    const FindCase &c = GetParam();
    m_pane->AppendText("alpha Needle\nneedle needle\nnone\n\033[31mNEE\033[0mDLE end\nlast needle", nullptr);
    FindAll(c.pattern, c.matchCase);
    const std::size_t count = c.matches.size();
    EXPECT_EQ(m_pane->FindStatus(), count == 0 ? QString("No matches") : QString("1 of %1").arg(count)) << c.name;
    // Returns here because front() and back() below need at least one match.
    if (count == 0) {
        EXPECT_FALSE(m_pane->CurrentMatch()) << c.name;
        return;
    }
    EXPECT_EQ(WalkForward(count), c.matches) << c.name;
    EXPECT_EQ(m_pane->FindStatus(), QString("%1 of %1").arg(count)) << c.name;
    // Both sides are lowered since a match may differ in case from its pattern, as "NEEDLE end"
    // does from "needle end".
    EXPECT_EQ(m_pane->SelectedText().toLower(), QString(c.pattern).toLower()) << "the match is selected";

    m_pane->FindNext();
    EXPECT_EQ(m_pane->CurrentMatch(), c.matches.front()) << c.name << ": after the last comes the first";
    m_pane->FindPrevious();
    EXPECT_EQ(m_pane->CurrentMatch(), c.matches.back()) << c.name << ": before the first comes the last";
    // With a single match, count - 2 would wrap around to a huge index.
    if (count > 1) {
        m_pane->FindPrevious();
        EXPECT_EQ(m_pane->CurrentMatch(), c.matches[count - 2]) << c.name;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Patterns, PaneFindCaseTest,
    ::testing::Values(
        FindCase{"any_case", "needle", MatchCase::Insensitive, {{0, 6, 6}, {1, 0, 6}, {1, 7, 6}, {3, 0, 6}, {4, 5, 6}}},
        FindCase{"lower_case_only", "needle", MatchCase::Sensitive, {{1, 0, 6}, {1, 7, 6}, {4, 5, 6}}},
        FindCase{"capital", "Needle", MatchCase::Sensitive, {{0, 6, 6}}},
        FindCase{"across_colours", "needle end", MatchCase::Insensitive, {{3, 0, 10}}},
        FindCase{"nowhere", "haystack", MatchCase::Insensitive, {}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(PaneFindTest, FindsInBlocksMovedToTheSpillFile)
{
    OutputStore::Limits limits;
    limits.blockBytes = 2048;
    // Room for four blocks of 2048 bytes, against roughly 100 KB of text.
    limits.residentBudget = 8192;
    m_pane->SetStoreLimits(limits);
    std::string text;
    std::vector<TextMatch> expected;
    for (std::uint64_t i = 0; i < 5000; ++i) {
        if (i % 7 == 3) {
            text += "line " + std::to_string(i) + " has the Needle\n";
            expected.push_back({i, std::uint32_t(5 + std::to_string(i).size() + 9), 6});
        } else {
            text += "line " + std::to_string(i) + " has nothing\n";
        }
    }
    m_pane->AppendText(text.c_str(), nullptr);
    ASSERT_LT(m_pane->ResidentBytes(), text.size() / 4) << "most of the text must be in the spill file";

    // Searching starts at the top of what is on screen: there, the end.
    m_pane->Select({0, 0}, {0, 0});
    m_pane->verticalScrollBar()->setValue(0);
    FindAll("needle", MatchCase::Insensitive);
    EXPECT_EQ(m_pane->FindStatus(), QString("1 of %1").arg(expected.size()));
    EXPECT_EQ(WalkForward(expected.size()), expected) << "every match, in order, across the blocks";
    m_pane->FindNext();
    EXPECT_EQ(m_pane->CurrentMatch(), expected.front());
}

TEST_F(PaneFindTest, CountGrowsInSlicesAndTakesInNewOutput)
{
    // Enough text that one slice cannot search it all.
    std::string text;
    text.reserve(48u << 20);
    for (int i = 0; i < 4'000'000; ++i) {
        text += i % 1000 == 0 ? "a needle\n" : "hay hay\n";
    }
    m_pane->AppendText(text.c_str(), nullptr);
    m_pane->Find("needle", MatchCase::Insensitive);
    // Checked before any event is processed, so it sees only what Find did by itself.
    EXPECT_FALSE(m_pane->IsSearchComplete()) << "one slice must not search 32 MB";
    EXPECT_TRUE(m_pane->FindStatus().endsWith(" so far") || m_pane->FindStatus() == "Searching...")
        << m_pane->FindStatus().toStdString();
    ProcessEventsUntil([&] { return m_pane->IsSearchComplete(); });
    EXPECT_EQ(m_pane->FindStatus(), "1 of 4000");

    // Output that arrives later is searched too.
    m_pane->AppendText("one more needle\n", nullptr);
    // Waits for the count itself, because the search was already complete before this output came.
    ProcessEventsUntil([&] { return m_pane->FindStatus() == "1 of 4001"; });
    EXPECT_EQ(m_pane->FindStatus(), "1 of 4001");
}

TEST_F(PaneFindTest, MatchesOnScreenAreHighlightedAndTheShownOneStaysInView)
{
    std::string text;
    for (int i = 0; i < 200; ++i) {
        text += "row " + std::to_string(i) + (i == 5 || i == 6 ? " mark\n" : "\n");
    }
    m_pane->AppendText(text.c_str(), nullptr);
    m_pane->verticalScrollBar()->setValue(0);
    FindAll("mark", MatchCase::Insensitive);
    ASSERT_EQ(m_pane->CurrentMatch(), (TextMatch{5, 6, 4}));
    const QRect other = m_pane->PositionRect({6, 7});
    ASSERT_FALSE(other.isNull()) << "the second match is on screen";
    const QImage shown = m_pane->viewport()->grab().toImage();
    // One pixel below the cell's top left corner, to hit the background rather than the letter.
    const QColor highlight = shown.pixelColor(other.topLeft() + QPoint(0, 1));
    EXPECT_EQ(highlight, QColor(255, 225, 90)) << "a match on screen is highlighted";

    // New output does not pull the view away from the match shown.
    m_pane->AppendText("more output\n", nullptr);
    EXPECT_FALSE(m_pane->PositionRect({5, 6}).isNull()) << "the match stays on screen";
    // Ending the search empties the status and lets the next output scroll the pane again.
    m_pane->EndFind();
    EXPECT_EQ(m_pane->FindStatus(), "");
    m_pane->AppendText("and more\n", nullptr);
    EXPECT_TRUE(m_pane->IsFollowingEnd()) << "without a search the pane follows the end again";
}

} // namespace
