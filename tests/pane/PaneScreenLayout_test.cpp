// The pane's layout of very long lines, without the widget: a line of many
// megabytes kept in many pieces (and in the spill file) wraps exactly as a
// short one, at its end, in its middle and where one piece meets the next,
// and a live line that grows or is redrawn is laid out as a fresh layout
// would lay it out, also while its rows are counted in steps.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <QFontDatabase>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QTextLine>

#include "support/TempFolder.h"
#include "pane/PaneScreenLayout.h"
#include "pane/PaneTranscript.h"

namespace {

// Words of ten bytes, "w00000000 ", "w00000001 ", ...: in a fixed-width face
// 35 columns wide every row holds three of them (the blank after the third
// hangs past the edge), so every row but the last is 30 bytes and starts at
// a multiple of 30, whatever the pieces the line is kept in.
constexpr int kColumns = 35;
constexpr std::uint32_t kRowBytes = 30;

char WordByte(std::uint64_t at)
{
    const std::uint64_t word = at / 10;
    const int place = int(at % 10);
    if (place == 0) {
        return 'w';
    }
    if (place == 9) {
        return ' ';
    }
    std::uint64_t digits = word;
    for (int skip = 8 - place; skip > 0; --skip) {
        digits /= 10;
    }
    return char('0' + digits % 10);
}

std::string Words(std::uint64_t from, std::uint64_t length)
{
    std::string text(length, ' ');
    for (std::uint64_t i = 0; i < length; ++i) {
        text[i] = WordByte(from + i);
    }
    return text;
}

LineLook FixedLook()
{
    LineLook look;
    look.font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    const QFontMetricsF metrics(look.font);
    look.width = int(std::ceil(metrics.horizontalAdvance(QLatin1Char('0')) * kColumns));
    look.lineSpacing = int(std::ceil(metrics.lineSpacing()));
    return look;
}

// Each row on screen as (line, its first byte, its text).
struct ShownRow {
    std::uint64_t line = 0;
    std::uint32_t start = 0;
    std::string text;

    friend bool operator==(const ShownRow &, const ShownRow &) = default;
};

std::vector<ShownRow> RowsShown(const PaneScreenLayout &layout)
{
    std::vector<ShownRow> rows;
    const ScreenFrame frame = layout.Frame();
    for (const LinePlacement &placement : frame.lines) {
        const LaidOutLine &line = *placement.layout;
        for (int row = 0; row < line.layout.lineCount(); ++row) {
            const int y = placement.y + row * layout.LineSpacing();
            if (y < 0 || y >= layout.ViewportRows() * layout.LineSpacing()) {
                continue; // above or below the screen
            }
            const QTextLine textLine = line.layout.lineAt(row);
            const std::uint32_t start = line.byteStart + line.text.ByteOfIndex(textLine.textStart());
            const QString text = line.text.Text().mid(textLine.textStart(), textLine.textLength());
            rows.push_back({placement.line, start, text.toStdString()});
        }
    }
    return rows;
}

// Every row shown of line `line` (`length` bytes of words) starts at a
// multiple of 30 and holds its 30 bytes, the line's last row what is left.
void ExpectWordRows(const std::vector<ShownRow> &rows, std::uint64_t line, std::uint64_t length, const char *where)
{
    int checked = 0;
    for (const ShownRow &row : rows) {
        if (row.line != line) {
            continue;
        }
        ++checked;
        ASSERT_EQ(row.start % kRowBytes, 0u) << where << ": a row starts at " << row.start;
        const std::uint64_t expected = std::min<std::uint64_t>(kRowBytes, length - row.start);
        ASSERT_EQ(row.text, Words(row.start, expected)) << where << ": the row at " << row.start;
    }
    EXPECT_GT(checked, 0) << where << ": no row of the line on screen";
}

// While a long line's rows are counted the rows shown follow each other
// without a gap or an overlap, none wider than the pane (of whole cells of
// the fixed-width face, at least kColumns), and the line's last row, when
// shown, ends at its end.
void ExpectProvisionalRows(const PaneTranscript &transcript, const std::vector<ShownRow> &rows, const std::string &where)
{
    const LineLook look = FixedLook();
    const std::size_t columns = std::size_t(look.width / QFontMetrics(look.font).horizontalAdvance(QLatin1Char('M')));
    ASSERT_FALSE(rows.empty()) << where;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const ShownRow &row = rows[i];
        // Blanks at a row's end hang past the edge.
        const std::size_t shown = row.text.find_last_not_of(' ') + 1;
        EXPECT_LE(shown, columns) << where << ": the row at " << row.start;
        EXPECT_EQ(row.text, transcript.LineSlice(row.line, row.start, row.text.size()).text) << where;
        if (i + 1 < rows.size() && rows[i + 1].line == row.line) {
            EXPECT_EQ(rows[i + 1].start, row.start + row.text.size()) << where << ": the row after " << row.start;
        } else if (i + 1 < rows.size()) {
            EXPECT_EQ(row.start + row.text.size(), transcript.LineLength(row.line)) << where << ": the line's end";
        }
    }
}

void CountAll(PaneScreenLayout &layout)
{
    layout.Frame(); // asks for the rows on screen
    while (layout.IsCounting()) {
        layout.CountRows(std::chrono::seconds(1));
    }
}

void FeedWords(PaneTranscript &transcript, std::uint64_t bytes)
{
    constexpr std::uint64_t kChunk = 64 * 1024;
    std::string chunk;
    for (std::uint64_t at = 0; at < bytes; at += kChunk) {
        chunk = Words(at, std::min(kChunk, bytes - at));
        transcript.Feed(chunk.data(), chunk.size());
    }
}

struct LongLineCase {
    const char *name;
    std::size_t blockBytes;   // the store's pieces of the line
    std::uint64_t lineBytes;
    bool bEnded;              // a stored line, or the live one still being written
};

class LongLineLayoutTest : public ::testing::TestWithParam<LongLineCase>
{
protected:
    TempFolder m_folder;
    PaneTranscript m_transcript;
};

TEST_P(LongLineLayoutTest, WrapsAtItsEndItsMiddleAndWherePiecesMeet)
{
    const LongLineCase &c = GetParam();
    // The line is far larger than the budget: most of it goes to the spill
    // file, in a folder of the test's own.
    setenv("XDG_CACHE_HOME", m_folder.Path().c_str(), 1);
    m_transcript.Replace({c.blockBytes, c.blockBytes * 8});
    const char *before = "before\n";
    m_transcript.Feed(before, std::strlen(before));
    FeedWords(m_transcript, c.lineBytes);
    if (c.bEnded) {
        // Lines after it push it off the terminal's screen into the store.
        m_transcript.Feed("\n", 1);
        for (int i = 0; i < 40; ++i) {
            m_transcript.Feed("after\n", 6);
        }
    }
    ASSERT_EQ(m_transcript.LineLength(1), c.lineBytes);
    ASSERT_EQ(m_transcript.IsLiveLine(1), !c.bEnded);

    PaneScreenLayout layout(m_transcript);
    const LineLook look = FixedLook();
    layout.SetLook(look, look.lineSpacing * 20);

    // At the line's end: as output leaves it while it is live. It shows at
    // once, while its rows are counted, and then as the rule wraps it.
    if (c.bEnded) {
        layout.ScrollTo(layout.MovedBy(layout.RowOf({1, std::uint32_t(c.lineBytes)}), -10));
    }
    const std::vector<ShownRow> provisional = RowsShown(layout);
    ASSERT_TRUE(layout.IsCounting()) << "a long line is counted in steps";
    ExpectProvisionalRows(m_transcript, provisional, "at the end, while counting");
    CountAll(layout);
    const std::vector<ShownRow> atEnd = RowsShown(layout);
    if (!c.bEnded) {
        EXPECT_EQ(atEnd.back().start + atEnd.back().text.size(), provisional.back().start + provisional.back().text.size())
            << "the end stays at the bottom";
    }
    ExpectWordRows(atEnd, 1, c.lineBytes, "at the end");
    const auto last = std::find_if(atEnd.rbegin(), atEnd.rend(), [](const ShownRow &row) { return row.line == 1; });
    ASSERT_NE(last, atEnd.rend());
    EXPECT_EQ(last->start + last->text.size(), c.lineBytes) << "the line's last row is shown";

    // In the middle, and at rows that start where one piece of the store
    // ends and the next begins.
    for (const std::uint64_t at : {c.lineBytes / 2, std::uint64_t(c.blockBytes) - 7, 3 * std::uint64_t(c.blockBytes) - 7}) {
        const PanePosition place{1, std::uint32_t(at)};
        layout.ScrollTo(layout.RowOf(place));
        const std::vector<ShownRow> rows = RowsShown(layout);
        ExpectWordRows(rows, 1, c.lineBytes, ("at byte " + std::to_string(at)).c_str());
        ASSERT_FALSE(rows.empty());
        EXPECT_EQ(rows.front().start, at / kRowBytes * kRowBytes) << "the row of byte " << at << " is at the top";
        // Scrolling on from there goes row by row.
        layout.ScrollTo(layout.MovedBy(layout.TopRow(), 7));
        EXPECT_EQ(RowsShown(layout).front().start, (at / kRowBytes + 7) * kRowBytes);
    }

    // A narrower pane keeps the row of the text at the top there, at once
    // and once its rows are counted again; so does the width it had.
    const std::uint32_t topByte = RowsShown(layout).front().start;
    for (const int columns : {kColumns - 4, kColumns}) {
        LineLook other = look;
        other.width = look.width * columns / kColumns;
        layout.SetLook(other, look.lineSpacing * 20);
        std::vector<ShownRow> rows = RowsShown(layout);
        ASSERT_TRUE(layout.IsCounting());
        ASSERT_FALSE(rows.empty());
        EXPECT_LE(rows.front().start, topByte);
        EXPECT_GT(rows.front().start + rows.front().text.size(), topByte) << columns << " columns, while counting";
        CountAll(layout);
        rows = RowsShown(layout);
        EXPECT_LE(rows.front().start, topByte);
        EXPECT_GT(rows.front().start + rows.front().text.size(), topByte) << columns << " columns, counted";
    }
    ExpectWordRows(RowsShown(layout), 1, c.lineBytes, "after the pane was narrower");
}

INSTANTIATE_TEST_SUITE_P(
    Lines, LongLineLayoutTest,
    ::testing::Values(
        // Pieces that end in the middle of a word, and exactly where a row
        // starts ("before\n" takes 7 bytes of the first block).
        LongLineCase{"StoredPiecesCutInWords", 4099, 3 << 20, true},
        LongLineCase{"StoredPiecesEndAtRowStarts", 3007, 3 << 20, true},
        LongLineCase{"LivePiecesCutInWords", 4099, 3 << 20, false},
        LongLineCase{"HundredMiBStored", std::size_t(1) << 20, std::uint64_t(100) << 20, true},
        LongLineCase{"HundredMiBLive", std::size_t(1) << 20, std::uint64_t(100) << 20, false}),
    [](const ::testing::TestParamInfo<LongLineCase> &info) { return std::string(info.param.name); });

// The rows of a layout kept as the text changed, and of one made afresh:
// the last hundred rows, a screen of 20 at a time.
void ExpectAsFresh(const PaneTranscript &transcript, PaneScreenLayout &kept, const LineLook &look,
                   const std::string &when)
{
    PaneScreenLayout fresh(transcript);
    fresh.SetLook(look, look.lineSpacing * 20);
    kept.FollowEnd();
    RowsShown(fresh);
    CountAll(fresh);
    CountAll(kept);
    for (int screen = 0; screen < 5; ++screen) {
        ASSERT_EQ(RowsShown(kept), RowsShown(fresh)) << when << ", " << screen * 20 << " rows up";
        kept.ScrollTo(kept.MovedBy(kept.TopRow(), -20));
        fresh.ScrollTo(fresh.MovedBy(fresh.TopRow(), -20));
    }
    kept.FollowEnd();
}

// A live line of the store's pieces of 4 KiB, the spill file in a folder of
// the test's own.
class LiveLineLayoutTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        setenv("XDG_CACHE_HOME", m_folder.Path().c_str(), 1);
        m_transcript.Replace({4096, 4096 * 8});
    }

    TempFolder m_folder;
    PaneTranscript m_transcript;
};

TEST_F(LiveLineLayoutTest, LineThatGrowsOrIsRedrawnIsLaidOutAsAFreshLayoutWould)
{
    PaneTranscript &transcript = m_transcript;
    PaneScreenLayout layout(transcript);
    const LineLook look = FixedLook();
    layout.SetLook(look, look.lineSpacing * 20);

    // It grows in pieces of every size, some cutting words.
    std::uint64_t written = 0;
    for (const std::uint64_t piece : {1u, 29u, 30u, 31u, 997u, 4096u, 65536u, 3u, 200000u}) {
        const std::string text = Words(written, piece);
        transcript.Feed(text.data(), text.size());
        written += piece;
        ExpectAsFresh(transcript, layout, look, "after " + std::to_string(written) + " bytes");
    }
    // The terminal's cursor goes back to the start of its row and writes
    // over it: the end of the line changes, not only grows.
    transcript.Feed("\rXXXX", 5);
    ExpectAsFresh(transcript, layout, look, "after a redraw of its last row");
    transcript.Feed("\x1b[2K", 4);
    ExpectAsFresh(transcript, layout, look, "after its last row was erased");
    // A program moves up the screen and writes a long word over the line
    // well before its end, which moves its row starts, as it grows on.
    for (int round = 1; round <= 12; ++round) {
        const std::string more = Words(written, 997);
        transcript.Feed(more.data(), more.size());
        written += more.size();
        const std::string redraw = "\x1b[" + std::to_string(round * 2) + "A" + std::string(20, 'Z') + "\x1b[" + std::to_string(round * 2) + "B";
        transcript.Feed(redraw.data(), redraw.size());
        ExpectAsFresh(transcript, layout, look, "after a redraw " + std::to_string(round * 2) + " rows up");
    }
    // It ends, and leaves the terminal's screen for the store.
    transcript.Feed("\n", 1);
    for (int i = 0; i < 40; ++i) {
        transcript.Feed("next\n", 5);
        ExpectAsFresh(transcript, layout, look, "after it ended and " + std::to_string(i + 1) + " lines more");
    }
    ASSERT_FALSE(transcript.IsLiveLine(0));
    layout.ScrollTo(layout.RowOf({0, std::uint32_t(written / 2)}));
    ExpectWordRows(RowsShown(layout), 0, written, "in the middle once it ended");
}

// A long live line counted in short steps while it grows, is redrawn near
// its end (before and after where the count stands) and ends: the rows
// shown meanwhile follow each other, and once counted they are those of a
// layout made afresh.
TEST_F(LiveLineLayoutTest, LineThatChangesWhileItsRowsAreCountedEndsAsAFreshLayout)
{
    PaneTranscript &transcript = m_transcript;
    PaneScreenLayout layout(transcript);
    layout.SetCountingForTest(20000, 7001);
    const LineLook look = FixedLook();
    layout.SetLook(look, look.lineSpacing * 20);
    std::uint64_t written = 0;
    const auto grow = [&](std::uint64_t bytes) {
        const std::string text = Words(written, bytes);
        transcript.Feed(text.data(), text.size());
        written += bytes;
    };
    grow(300000);
    ExpectProvisionalRows(transcript, RowsShown(layout), "at first");
    ASSERT_TRUE(layout.IsCounting());
    int countedRounds = 0;
    for (int round = 1; round <= 80; ++round) {
        countedRounds += layout.IsCounting() ? 1 : 0;
        layout.CountRows(std::chrono::steady_clock::duration::zero()); // one step
        if (round % 5 == 0) {
            const std::string redraw = "\x1b[" + std::to_string(round % 7 + 1) + "A" + std::string(17, 'Z') + "\x1b["
                                       + std::to_string(round % 7 + 1) + "B";
            transcript.Feed(redraw.data(), redraw.size());
        } else {
            grow(997);
        }
        ExpectProvisionalRows(transcript, RowsShown(layout), "in round " + std::to_string(round));
        if (round == 30) {
            // A narrower pane, then the width again: counted afresh.
            LineLook other = look;
            other.width = look.width * 3 / 4;
            layout.SetLook(other, look.lineSpacing * 20);
            RowsShown(layout);
            layout.SetLook(look, look.lineSpacing * 20);
        }
    }
    EXPECT_GT(countedRounds, 40) << "the line changed while its rows were counted";
    ExpectAsFresh(transcript, layout, look, "after it was counted while it changed");

    // It ends while it is counted again (after a new look), and leaves the
    // terminal's screen for the store.
    LineLook other = look;
    other.width = look.width * 3 / 4;
    layout.SetLook(other, look.lineSpacing * 20);
    RowsShown(layout);
    layout.CountRows(std::chrono::steady_clock::duration::zero());
    transcript.Feed("\n", 1);
    for (int i = 0; i < 40; ++i) {
        transcript.Feed("next\n", 5);
    }
    ASSERT_FALSE(transcript.IsLiveLine(0));
    layout.ScrollTo(layout.RowOf({0, std::uint32_t(written - 100)}));
    ExpectProvisionalRows(transcript, RowsShown(layout), "once it ended");
    layout.SetLook(look, look.lineSpacing * 20);
    ExpectAsFresh(transcript, layout, look, "once it ended and was counted");
}

} // namespace
