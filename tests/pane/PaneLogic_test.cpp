// The output pane's plain pieces: the UTF-8 to UTF-16 mapping of a line and
// its words, the scroll arithmetic over wrapped lines and segments of long
// lines, where lines wrap, the terminal palette,
// the budget entry and the find bar's words.

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include <QFontDatabase>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QTextLine>

#include "output/Utf8Decoder.h"
#include "pane/FindStatusText.h"
#include "pane/LineText.h"
#include "pane/PaneLineLayout.h"
#include "pane/RowPosition.h"
#include "pane/RowWrap.h"
#include "pane/TerminalPalette.h"

namespace {

// One line's bytes and the UTF-16 text they become. The expected indexes are listed byte by byte,
// so every byte inside a multi-byte character repeats that character's index, and the entry one
// past the end equals the length of the shown text.
struct MappingCase {
    const char *name;
    std::string utf8;
    QString shown;
    std::vector<int> indexOfByte; // for each byte offset, and one past the end
};

class LineTextMappingTest : public ::testing::TestWithParam<MappingCase>
{};

TEST_P(LineTextMappingTest, MapsEveryByteToItsCharacterAndBack)
{
    const MappingCase &c = GetParam();
    const LineText text(c.utf8);
    EXPECT_EQ(text.Text(), c.shown);
    // Stops the test on a table of the wrong length, since the loops below index it by every byte
    // offset up to and including the size.
    ASSERT_EQ(c.indexOfByte.size(), c.utf8.size() + 1);
    for (std::size_t byte = 0; byte <= c.utf8.size(); ++byte) {
        EXPECT_EQ(text.IndexOfByte(std::uint32_t(byte)), c.indexOfByte[byte]) << "byte " << byte;
    }
    // Each character's first byte maps back to it; a low surrogate to its pair.
    for (std::size_t byte = 0; byte < c.utf8.size(); ++byte) {
        // A byte starts a character when its index differs from the byte before. This holds
        // because each character, even a broken one shown as a replacement, takes at least one
        // UTF-16 unit. In the emoji case bytes 1 to 4 all have index 1, so only byte 1 is checked
        // on the way back.
        const bool starts = byte == 0 || c.indexOfByte[byte] != c.indexOfByte[byte - 1];
        if (starts) {
            EXPECT_EQ(text.ByteOfIndex(c.indexOfByte[byte]), byte) << "index " << c.indexOfByte[byte];
        }
    }
    // The end of the text must map to the end of the bytes, or a range reaching the line's end
    // could not be turned back into bytes.
    EXPECT_EQ(text.ByteOfIndex(int(c.shown.size())), c.utf8.size());
}

// The emoji takes four bytes but two UTF-16 units, so the "b" after it goes from byte 5 to index
// 3. In the invalid case \xff and the \xc3 before "(" each give one replacement, while the two
// bytes of a sequence cut at the end share one. Literals are split before "b" because a hex escape
// would otherwise take the letter as another digit.
INSTANTIATE_TEST_SUITE_P(
    Lines, LineTextMappingTest,
    ::testing::Values(MappingCase{"ascii", "ab c", "ab c", {0, 1, 2, 3, 4}},
                      MappingCase{"two_and_three_bytes", "\xc3\xa9x\xe2\x82\xac", QString::fromUtf8("\xc3\xa9x\xe2\x82\xac"),
                                  {0, 0, 1, 2, 2, 2, 3}},
                      MappingCase{"outside_the_basic_plane", "a\xf0\x9f\x98\x80" "b",
                                  QString::fromUtf8("a\xf0\x9f\x98\x80" "b"), {0, 1, 1, 1, 1, 3, 4}},
                      MappingCase{"invalid_bytes", "a\xff\xc3(", QString::fromUtf8("a\xef\xbf\xbd\xef\xbf\xbd("),
                                  {0, 1, 2, 3, 4}},
                      MappingCase{"cut_at_the_end", "ab\xe2\x82", QString::fromUtf8("ab\xef\xbf\xbd"), {0, 1, 2, 2, 3}}),
    [](const auto &info) { return std::string(info.param.name); });

// All offsets here are in bytes, and the steps must land on a character's first byte in both
// directions.
TEST(LineTextTest, StepsByCharactersAndFindsWords)
{
    const LineText text("r\xc3\xa9sum\xc3\xa9_2 \xf0\x9f\x98\x80  x-y");
    EXPECT_EQ(text.NextCharacter(0), 1u);
    EXPECT_EQ(text.NextCharacter(1), 3u) << "over the two bytes of \xc3\xa9";
    EXPECT_EQ(text.PreviousCharacter(3), 1u);
    EXPECT_EQ(text.NextCharacter(11), 15u) << "over the four bytes of the emoji";
    EXPECT_EQ(text.PreviousCharacter(15), 11u);
    // The end is exclusive. The cases include offsets inside a character: byte 12 lies within the
    // emoji and still gives 11 to 15. A run of blanks counts as one word, the hyphen stands alone,
    // and the offset at the line's end, 20, gives an empty range instead of reading past it.
    struct Word {
        std::uint32_t at;
        std::uint32_t start;
        std::uint32_t end;
    };
    // "résumé_2" is bytes 0-9, a blank, the emoji 11-14, two blanks 15-16, "x-y" 17-19.
    for (const Word &w : {Word{4, 0, 10}, Word{0, 0, 10}, Word{12, 11, 15}, Word{16, 15, 17}, Word{18, 18, 19},
                          Word{19, 19, 20}, Word{20, 20, 20}}) {
        EXPECT_EQ(text.WordAt(w.at), std::make_pair(w.start, w.end)) << "word at byte " << w.at;
    }
}

// Lines 0..9: line 3 wraps into 4 rows, line 8 into 3, and line 5 is long,
// laid out in two segments of 2 rows and 1 row.
const RowLayout kRows{[](std::uint64_t line) { return line == 5 ? 2u : 1u; },
                      [](std::uint64_t line, std::uint32_t segment) {
                          if (line == 5) {
                              return segment == 0 ? 2 : 1;
                          }
                          return line == 3 ? 4 : line == 8 ? 3 : 1;
                      }};

struct MoveCase {
    RowPosition from;
    std::int64_t rows;
    RowPosition to;
};

class RowMoveTest : public ::testing::TestWithParam<MoveCase>
{};

TEST_P(RowMoveTest, MovesRowByRowThroughWrappedLinesAndSegments)
{
    const MoveCase &c = GetParam();
    // The 10 is the number of lines kRows describes; the clamping cases below depend on it.
    EXPECT_EQ(MoveByRows(c.from, c.rows, 10, kRows), c.to);
}

INSTANTIATE_TEST_SUITE_P(Moves, RowMoveTest,
                         ::testing::Values(MoveCase{{0, 0, 0}, 1, {1, 0, 0}}, MoveCase{{2, 0, 0}, 2, {3, 0, 1}},
                                           MoveCase{{3, 0, 1}, 3, {4, 0, 0}}, MoveCase{{4, 0, 0}, -1, {3, 0, 3}},
                                           MoveCase{{4, 0, 0}, -5, {2, 0, 0}}, MoveCase{{1, 0, 0}, -7, {0, 0, 0}},
                                           MoveCase{{7, 0, 0}, 100, {9, 0, 0}}, MoveCase{{3, 0, 2}, 0, {3, 0, 2}},
                                           MoveCase{{20, 0, 5}, 0, {9, 0, 0}}, MoveCase{{4, 0, 0}, 2, {5, 0, 1}},
                                           MoveCase{{4, 0, 0}, 3, {5, 1, 0}}, MoveCase{{6, 0, 0}, -1, {5, 1, 0}},
                                           MoveCase{{6, 0, 0}, -2, {5, 0, 1}}, MoveCase{{5, 1, 0}, -1, {5, 0, 1}}));

TEST(RowPositionTest, EndTopPutsTheLastRowAtTheBottom)
{
    struct Case {
        std::uint64_t lines;
        int viewportRows;
        RowPosition top;
    };
    for (const Case &c : {Case{10, 1, {9, 0, 0}}, Case{10, 2, {8, 0, 2}}, Case{10, 4, {8, 0, 0}},
                          Case{10, 5, {7, 0, 0}}, Case{10, 7, {5, 1, 0}}, Case{10, 8, {5, 0, 1}},
                          Case{10, 12, {3, 0, 2}}, Case{10, 100, {0, 0, 0}}, Case{0, 5, {0, 0, 0}}}) {
        EXPECT_EQ(EndTopRow(c.lines, c.viewportRows, kRows), c.top) << c.lines << " lines, " << c.viewportRows << " rows";
    }
}

// Wrapping in a fixed-width face, `columns` characters to a row.
struct WrapCase {
    const char *name;
    std::string text;
    int columns;
    std::vector<std::uint32_t> rowStarts;
};

class RowWrapTest : public ::testing::TestWithParam<WrapCase>
{
protected:
    static QFont Fixed() { return QFontDatabase::systemFont(QFontDatabase::FixedFont); }
    // The extra half pixel keeps rounding from pushing the last character off the row, and is too
    // little to let another one in.
    static double Width(int columns)
    {
        return QFontMetricsF(Fixed()).horizontalAdvance(QLatin1Char('0')) * columns + 0.5;
    }
};

TEST_P(RowWrapTest, RowsEndAtTheEdgeAtABlankWhereThereIsOne)
{
    const WrapCase &c = GetParam();
    const GlyphAdvances advances(Fixed());
    StyledLine line;
    line.text = c.text;
    EXPECT_EQ(RowStarts(line, 0, std::uint32_t(c.text.size()), advances, Width(c.columns)), c.rowStarts);
    // The same text goes through the segmenting path too, so that both ways of wrapping must agree
    // on the number of rows. These lines are short enough for a single segment.
    const LineRows rows = WrapLine(line, advances, Width(c.columns), kSegmentBytes);
    ASSERT_EQ(rows.SegmentCount(), 1u);
    EXPECT_EQ(rows.segments[0].rows, int(c.rowStarts.size()));
}

// In "aaaa bbbb cccc" the first ten characters, the second blank included, fill the row, so the
// next starts at byte 10. Blanks past the edge stay on their row: five letters and five blanks at
// 5 columns still start the next row at 10. With "ab cdefghij" the row ends after the blank at 3,
// and the long word is then cut five characters on, at 8.
INSTANTIATE_TEST_SUITE_P(
    Lines, RowWrapTest,
    ::testing::Values(WrapCase{"Empty", "", 10, {0}}, WrapCase{"Fits", "0123456789", 10, {0}},
                      WrapCase{"AtTheLastBlank", "aaaa bbbb cccc", 10, {0, 10}},
                      WrapCase{"WordLongerThanARowIsCut", "abcdefghijkl", 5, {0, 5, 10}},
                      WrapCase{"BlanksHangPastTheEdge", "aaaaa     b", 5, {0, 10}},
                      WrapCase{"CutAfterABlankThatStartsAWordTooLong", "ab cdefghij", 5, {0, 3, 8}},
                      WrapCase{"MultiByteCharactersStayWhole", "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9", 2, {0, 4, 8}},
                      WrapCase{"InvalidBytesCountAsOneCharacterEach", "ab\xff\xfe" "cd", 3, {0, 3}}),
    [](const ::testing::TestParamInfo<WrapCase> &info) { return std::string(info.param.name); });

TEST(LineRowsTest, LongLinesAreSegmentsOfWholeRowsAndEveryRowButTheLastIsFull)
{
    const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    const GlyphAdvances advances(fixed);
    // With 23 columns four words of five fill 20 cells, and the fifth would need 24 for its digits
    // alone, so it moves down. At 24 columns its digits would fit and its blank would hang, making
    // rows of 25.
    const double width = QFontMetricsF(fixed).horizontalAdvance(QLatin1Char('0')) * 23 + 0.5;
    // printf '%04d ' for 0-1999: 10,000 characters, words of five.
    StyledLine line;
    for (int i = 0; i < 2000; ++i) {
        line.text += QString::asprintf("%04d ", i).toStdString();
    }
    const LineRows rows = WrapLine(line, advances, width, kSegmentBytes);
    // Without a second segment the checks on segment borders below would prove nothing.
    ASSERT_GT(rows.SegmentCount(), 1u);
    int total = 0;
    for (std::uint32_t segment = 0; segment < rows.SegmentCount(); ++segment) {
        const std::uint32_t start = rows.SegmentStart(segment);
        const std::uint32_t end = rows.SegmentEnd(segment, std::uint32_t(line.text.size()));
        // Each segment is wrapped by itself, from its own start to its own end, and must give as
        // many rows as were counted for it. This is what lets one segment of a long line be laid
        // out without the rest.
        const std::vector<std::uint32_t> starts = RowStarts(line, start, end, advances, width);
        EXPECT_EQ(int(starts.size()), rows.segments[segment].rows) << "segment " << segment;
        for (std::size_t row = 0; row < starts.size(); ++row) {
            const std::uint32_t rowEnd = row + 1 < starts.size() ? starts[row + 1] : end;
            // Only the last row of the whole line may be short. The last row of an earlier segment
            // must be full, which shows that segments are cut between rows and not at a fixed
            // byte.
            const bool lastOfLine = segment + 1 == rows.SegmentCount() && row + 1 == starts.size();
            if (!lastOfLine) {
                EXPECT_EQ(rowEnd - starts[row], 20u) << "segment " << segment << " row " << row;
            }
        }
        EXPECT_EQ(rows.SegmentOf(start), segment);
        // The end is exclusive, so the byte before it is the last one that belongs to this
        // segment.
        EXPECT_EQ(rows.SegmentOf(end - 1), segment);
        total += rows.segments[segment].rows;
    }
    EXPECT_EQ(total, 500) << "10,000 characters in rows of 20";
    EXPECT_EQ(rows.SegmentOf(std::uint32_t(line.text.size())), rows.SegmentCount() - 1)
        << "the line's end is in its last segment";
}

TEST(LineRowsTest, LineThatGrowsIsWrappedOnFromItsLastSegmentAsIfWhole)
{
    const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    const GlyphAdvances advances(fixed);
    const double width = QFontMetricsF(fixed).horizontalAdvance(QLatin1Char('0')) * 37 + 0.5;
    StyledLine line;
    // Starts from an empty line, so the first append already continues from an earlier result.
    LineRows rows = WrapLine(line, advances, width, kSegmentBytes);
    for (int piece = 0; piece < 1500; ++piece) {
        // The multiplication scatters the numbers between one and three digits, and every third
        // word is followed by two blanks. Word lengths and blank runs therefore meet the row edge
        // in many different ways, and the same ones on each run.
        line.text += "word" + std::to_string(piece * 7919 % 1000) + (piece % 3 == 0 ? "  " : " ");
        // The earlier result is handed in to be continued from, while the call after it wraps the
        // same text from nothing. Appended text can change where the last row breaks, so the two
        // are compared after every single piece.
        rows = WrapLine(line, advances, width, kSegmentBytes, &rows);
        const LineRows whole = WrapLine(line, advances, width, kSegmentBytes);
        // Must stop the test on a difference, because the loop below indexes both lists by the
        // same segment number.
        ASSERT_EQ(rows.SegmentCount(), whole.SegmentCount()) << "after piece " << piece;
        for (std::uint32_t segment = 0; segment < whole.SegmentCount(); ++segment) {
            EXPECT_EQ(rows.segments[segment].start, whole.segments[segment].start) << piece << "/" << segment;
            EXPECT_EQ(rows.segments[segment].rows, whole.segments[segment].rows) << piece << "/" << segment;
        }
    }
    EXPECT_GT(rows.SegmentCount(), 1u) << "the line grew past a segment";
}

// The wrap rule written out character by character, as plainly as it
// reads: the oracle for the wrapping the pane does, which takes runs of
// ASCII a row at a time and the line in slices.
std::vector<std::uint32_t> ReferenceRowStarts(const StyledLine &line, const GlyphAdvances &advances, double width)
{
    struct Character {
        std::uint32_t start;
        std::uint32_t next;
        char32_t code;
    };
    std::vector<Character> characters;
    Utf8Decoder decoder;
    std::uint32_t start = 0;
    // A byte that breaks off an unfinished sequence ends the character before it and has to be fed
    // a second time, so the index steps back by one. For \xc3 followed by "(", the replacement
    // covers only the first byte and "(" becomes a character of its own.
    for (std::uint32_t at = 0; at < line.text.size(); ++at) {
        bool again = false;
        const char32_t code = decoder.Feed(static_cast<unsigned char>(line.text[at]), again);
        if (code == Utf8Decoder::kNone) {
            continue;
        }
        characters.push_back({start, again ? at : at + 1, code});
        start = again ? at : at + 1;
        at -= again ? 1 : 0;
    }
    // A sequence still unfinished at the line's end counts as one replacement character, however
    // many bytes of it there are.
    if (decoder.Pending()) {
        characters.push_back({start, std::uint32_t(line.text.size()), Utf8Decoder::kReplacement});
    }
    // Each character's advance in its style, and the width of the
    // characters before each one (sums of the advances, exact as the
    // breaker's are).
    std::vector<std::uint8_t> flags(line.text.size(), 0);
    // Styles are spread out per byte so that a character can look up its own by its first byte.
    // Only bold and italic are passed on to the advances; other flags are masked out. The second
    // bound keeps a span that runs past the text from writing outside the list.
    for (const StyleSpan &span : line.spans) {
        for (std::uint32_t at = span.start; at < span.start + span.length && at < flags.size(); ++at) {
            flags[at] = span.style.flags & (TextStyle::Bold | TextStyle::Italic);
        }
    }
    // Holds one entry more than there are characters: entry i is the width of everything before
    // character i, so the width of any run is one subtraction.
    std::vector<double> before{0};
    for (const Character &character : characters) {
        before.push_back(before.back() + advances.Of(character.code, flags[character.start]));
    }
    const auto widthOf = [&before](std::size_t first, std::size_t end) { return before[end] - before[first]; };
    // Space, tab and the ideographic space are the only characters a row may end after; other
    // Unicode spaces count as parts of words.
    const auto isBlank = [](char32_t code) { return code == U' ' || code == U'\t' || code == 0x3000; };
    std::vector<std::uint32_t> starts{0};
    std::size_t rowFirst = 0; // the index of the row's first character
    for (std::size_t i = 0; i < characters.size(); ++i) {
        const double advance = widthOf(i, i + 1);
        // A blank never starts a row by overflowing; it hangs past the edge. A character without
        // width stays with the one before it. A row's first character is accepted even if it is
        // wider than the row, otherwise a very narrow pane would never get past it.
        if (isBlank(characters[i].code) || advance <= 0 || i == rowFirst || widthOf(rowFirst, i + 1) <= width) {
            continue;
        }
        // The row ends after its last blank, else before this character.
        std::size_t next = i;
        // Compares before it decrements, so the row's first character is looked at too and the
        // unsigned index is not used after passing zero.
        for (std::size_t j = i; j-- > rowFirst;) {
            if (isBlank(characters[j].code)) {
                next = j + 1;
                break;
            }
        }
        // When no blank is found, or the blank is directly before this character, next equals i
        // and the single break further down covers it. Only a blank further back needs a break of
        // its own here.
        if (next > rowFirst && next < i) {
            starts.push_back(characters[next].start);
            rowFirst = next;
            // What follows the blank may itself be too long for a row.
            if (widthOf(rowFirst, i + 1) <= width) {
                continue;
            }
        }
        starts.push_back(characters[i].start);
        rowFirst = i;
    }
    return starts;
}

// Lines of one kind of text, made from a seed.
struct OracleCase {
    const char *name;
    const char *const *pieces; // what the line is made of, picked at random
    std::size_t pieceCount;
    bool bStyled;
};

constexpr const char *kLetters[] = {"a", "b", "x"};
// Blanks fill half of the entries, so about every second piece drawn is a place where a row can
// end.
constexpr const char *kWords[] = {"a", "word", "longerword", " ", " ", "  "};
constexpr const char *kBlankRuns[] = {"ab", "abcdefghijklmnopqrstuvwxyz", " ", "                                        "};
// Mixes the characters that take different paths: tabs and control characters, invalid bytes, a
// sequence cut short, a combining mark, wide characters and the ideographic space. No piece begins
// with a continuation byte, so the cut sequence stays broken whatever follows it.
constexpr const char *kMixed[] = {"ab", "word ", " ", "\t", "\x01", "\x7f", "\xff", "\xc3\xa9", "\xe4\xb8\xad",
                                  "e\xcc\x81", "\xf0\x9f\x98\x80", "\xe3\x80\x80", "\xe4\xb8", "~", "0123456789"};

StyledLine OracleLine(const OracleCase &c, unsigned seed, std::size_t bytes)
{
    // The generator's sequence for a seed is fixed by the C++ standard, and the plain remainder
    // keeps the choice the same with every standard library, so a failing seed can be repeated
    // anywhere.
    std::mt19937 random(seed);
    StyledLine line;
    while (line.text.size() < bytes) {
        const std::string piece = c.pieces[random() % c.pieceCount];
        // Runs of bold, italic and plain text, as the decoder keeps them:
        // a run never cuts a character.
        if (const auto flags = std::uint8_t(random() % 3); c.bStyled && flags != 0) {
            // The flags are drawn for unstyled cases as well, so for one seed the Mixed and
            // StyledMixed lines have the same text and differ only in their spans. Spans are added
            // in ascending order without overlap, which the search in SlicesOf relies on.
            line.spans.push_back({std::uint32_t(line.text.size()), std::uint32_t(piece.size()),
                                  TextStyle{{}, {}, flags == 1 ? TextStyle::Bold : TextStyle::Italic}});
        }
        line.text += piece;
    }
    return line;
}

// The line read back in slices of `bytes`, so that slices meet anywhere: in
// a character, in a run of ASCII, in a row.
LineSource SlicesOf(const StyledLine &line, std::uint32_t bytes)
{
    // The line is captured by reference and must outlive the source. A read may return fewer bytes
    // than were asked for, so the reader has to go on from where the slice ended.
    return {std::uint32_t(line.text.size()), [&line, bytes](std::uint32_t from, std::uint32_t length) {
                StyledLine slice;
                const std::uint32_t to = std::min(from + std::min(length, bytes), std::uint32_t(line.text.size()));
                slice.text = line.text.substr(from, to - from);
                // Finds the first span that ends after the slice's start; one that ends exactly
                // there has no byte in it.
                auto span = std::partition_point(line.spans.begin(), line.spans.end(), [from](const StyleSpan &span) {
                    return span.start + span.length <= from;
                });
                for (; span != line.spans.end() && span->start < to; ++span) {
                    // Spans are clipped to the slice and counted from its start. A span over bytes
                    // 5 to 8, read in a slice that begins at 7, becomes start 0 and length 2.
                    const std::uint32_t spanFrom = std::max(span->start, from);
                    const std::uint32_t spanTo = std::min(span->start + span->length, to);
                    slice.spans.push_back({spanFrom - from, spanTo - spanFrom, span->style});
                }
                return slice;
            }};
}

class RowOracleTest : public ::testing::TestWithParam<OracleCase>
{};

TEST_P(RowOracleTest, WrappingGivesTheRowsOfTheRuleWhateverTheSlices)
{
    const OracleCase &c = GetParam();
    const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    const QFont proportional = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    const double cell = QFontMetrics(fixed).horizontalAdvance(QLatin1Char('M'));
    for (const QFont &font : {fixed, proportional}) {
        const GlyphAdvances advances(font);
        // Half a cell is narrower than a fixed-width letter, so there such letters get a row each.
        // 80.5 leaves a part of a cell over at the edge.
        for (const double columns : {0.5, 1.0, 2.0, 7.0, 35.0, 80.5, 133.0}) {
            for (unsigned seed = 1; seed <= 3; ++seed) {
                const StyledLine line = OracleLine(c, seed, 20000);
                const double width = columns * cell;
                const std::string where = font.family().toStdString() + ", " + std::to_string(columns) + " cells, seed "
                                          + std::to_string(seed);
                const std::vector<std::uint32_t> expected = ReferenceRowStarts(line, advances, width);
                // The unsliced wrap is checked against the rule first, so a failure further down
                // points to the slicing or the segments.
                ASSERT_EQ(RowStarts(line, 0, std::uint32_t(line.text.size()), advances, width), expected) << where;
                // Slices of one byte cut every multi-byte character, while those of 4097 are
                // longer than the 1024 given for a segment.
                for (const std::uint32_t sliceBytes : {1u, 7u, 64u, 4097u}) {
                    // The segments' rows, each wrapped alone from its start,
                    // are the rows of the whole line.
                    const LineRows rows = WrapLine(SlicesOf(line, sliceBytes), advances, width, 1024);
                    std::vector<std::uint32_t> starts;
                    for (std::uint32_t segment = 0; segment < rows.SegmentCount(); ++segment) {
                        const std::vector<std::uint32_t> segmentStarts =
                            RowStarts(line, rows.SegmentStart(segment), rows.SegmentEnd(segment, std::uint32_t(line.text.size())),
                                      advances, width);
                        ASSERT_EQ(int(segmentStarts.size()), rows.segments[segment].rows)
                            << where << ", slices of " << sliceBytes << ", segment " << segment;
                        // Each segment's list begins with the segment's own start, so a segment
                        // that began in the middle of a row would add a start the rule does not
                        // have.
                        starts.insert(starts.end(), segmentStarts.begin(), segmentStarts.end());
                    }
                    ASSERT_EQ(starts, expected) << where << ", slices of " << sliceBytes;
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Lines, RowOracleTest,
                         ::testing::Values(OracleCase{"Letters", kLetters, std::size(kLetters), false},
                                           OracleCase{"Words", kWords, std::size(kWords), false},
                                           OracleCase{"BlankRuns", kBlankRuns, std::size(kBlankRuns), false},
                                           OracleCase{"Mixed", kMixed, std::size(kMixed), false},
                                           OracleCase{"StyledMixed", kMixed, std::size(kMixed), true}),
                         [](const ::testing::TestParamInfo<OracleCase> &info) { return std::string(info.param.name); });

// In the fixed-width face every character takes the cells the terminal
// counts, each a whole number of pixels wide as the terminal's size has it:
// one, two for a wide character and none for a mark, whatever face draws
// them, so what follows stays in its column.
struct CellCase {
    const char *name;
    StyledLine line;
    std::uint32_t byte; // a character's first byte
    int column;         // the cell it starts at
};

// GoogleTest finds this through the parameter's type and names the case in its messages; without
// it the struct would be printed as raw bytes.
void PrintTo(const CellCase &c, std::ostream *out)
{
    *out << c.name;
}

class CellColumnTest : public ::testing::TestWithParam<CellCase>
{};

TEST_P(CellColumnTest, CharactersAfterWideOnesStayInTheirColumns)
{
    const CellCase &c = GetParam();
    const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    const int cell = QFontMetrics(fixed).horizontalAdvance(QLatin1Char('M'));
    const GlyphAdvances advances(fixed);
    const auto end = std::uint32_t(c.line.text.size());
    LineLook look;
    look.font = fixed;
    // Wide enough to keep these short lines on one row, which the check on the row count below
    // confirms.
    look.width = 1000;
    look.lineSpacing = 20;
    const std::unique_ptr<LaidOutLine> laidOut =
        LayOutRows(c.line, 0, 0, end, RowStarts(c.line, 0, end, advances, 1000), look, advances);
    ASSERT_EQ(laidOut->rows, 1);
    // The layout counts in UTF-16 units, so the byte offset is converted first.
    const double x = laidOut->layout.lineAt(0).cursorToX(laidOut->IndexOf(c.byte));
    EXPECT_NEAR(x, c.column * cell, 0.05) << "one cell is " << cell << " px";
    // Wrapping counts the same cells: a row of `column` cells ends there.
    const auto width = c.column * cell + 0.5;
    // The checked access throws if the line did not wrap at all, which fails the case instead of
    // reading past the list.
    EXPECT_EQ(RowStarts(c.line, 0, end, advances, width).at(1), c.byte) << "wrapped at " << c.column << " cells";
}

// Marks, voicing marks and variation selectors add bytes but no cells: "q" with two marks takes
// five bytes and one cell, so the "x" is at byte 5 in column 1. In the coloured case one letter,
// two wide characters and another letter make 1 + 4 + 1 = 6 cells.
INSTANTIATE_TEST_SUITE_P(
    Lines, CellColumnTest,
    ::testing::Values(CellCase{"Letters", {"abcdefgh", {}}, 7, 7},
                      CellCase{"BoldLetters", {"abcdefgh", {{0, 8, TextStyle{{}, {}, TextStyle::Bold}}}}, 7, 7},
                      CellCase{"AfterTwoIdeographs", {"\xe4\xb8\xad\xe6\x96\x87" "ab", {}}, 6, 4},
                      CellCase{"AfterAnEmoji", {"\xf0\x9f\x98\x80" "x", {}}, 4, 2},
                      CellCase{"AfterFullwidthLetters", {"\xef\xbc\xa1\xef\xbc\xa2" "c", {}}, 6, 4},
                      CellCase{"AfterAMark", {"ae\xcc\x81x", {}}, 4, 2},
                      CellCase{"AfterAMarkWithoutAComposedForm", {"aq\xcc\x81x", {}}, 4, 2},
                      CellCase{"AfterTwoMarks", {"q\xcc\x81\xcc\x82x", {}}, 5, 1},
                      CellCase{"AfterAWideCharacterWithAMark", {"\xe4\xb8\xad\xcc\x81x", {}}, 5, 2},
                      CellCase{"AfterKanaWithAVoicingMark", {"\xe3\x81\x8b\xe3\x82\x99x", {}}, 6, 2},
                      CellCase{"AfterAnEmojiWithAVariationSelector", {"\xf0\x9f\x98\x80\xef\xb8\x8fx", {}}, 7, 2},
                      CellCase{"AfterWideTextInAColour",
                               {"a\xe4\xb8\xad\xe6\x96\x87" "bc",
                                {{1, 6, TextStyle{{TextColor::Kind::Indexed, 1}, {}, TextStyle::Bold}}}},
                               8, 6}),
    [](const ::testing::TestParamInfo<CellCase> &info) { return std::string(info.param.name); });

TEST(TerminalPaletteTest, ColoursAndInverse)
{
    const QColor text(250, 250, 250);
    const QColor background(5, 5, 5);
    struct Case {
        TextColor color;
        QColor shown;
    };
    // Indexes from 16 form a 6x6x6 cube: 110 - 16 = 94 = 2*36 + 3*6 + 4, and levels 2, 3 and 4 are
    // 135, 175 and 215. From 232 the greys rise by 10 from 8, reaching 238 at 255. An index beyond
    // the palette falls back to the default colour passed in.
    const Case cases[] = {
        {{TextColor::Kind::Default, 0}, text},          {{TextColor::Kind::Indexed, 1}, QColor(205, 0, 0)},
        {{TextColor::Kind::Indexed, 12}, QColor(92, 92, 255)}, {{TextColor::Kind::Indexed, 16}, QColor(0, 0, 0)},
        {{TextColor::Kind::Indexed, 196}, QColor(255, 0, 0)},  {{TextColor::Kind::Indexed, 110}, QColor(135, 175, 215)},
        {{TextColor::Kind::Indexed, 232}, QColor(8, 8, 8)},    {{TextColor::Kind::Indexed, 255}, QColor(238, 238, 238)},
        {{TextColor::Kind::Indexed, 300}, text},               {{TextColor::Kind::Rgb, 0x102030}, QColor(16, 32, 48)},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(TerminalColor(c.color, text), c.shown) << int(c.color.kind) << " " << c.color.value;
    }

    TextStyle inverse;
    inverse.flags = TextStyle::Inverse;
    // Inverse swaps the colours after the defaults are filled in, so a run without colours of its
    // own is drawn in the pane's background on its text colour. Its background then has to be
    // filled, which the last value says.
    EXPECT_EQ(ResolveRunColors(inverse, text, background), (RunColors{background, text, true}));
    inverse.foreground = {TextColor::Kind::Indexed, 2};
    EXPECT_EQ(ResolveRunColors(inverse, text, background), (RunColors{background, QColor(0, 205, 0), true}));
    TextStyle plain;
    EXPECT_EQ(ResolveRunColors(plain, text, background), (RunColors{text, background, false}))
        << "the pane's own background is not filled";
}

TEST(FindStatusTextTest, SaysWhereTheMatchStands)
{
    // The first argument wins over the rest: when it is false the text is empty. The last one
    // separates "Searching..." from "No matches" while nothing has been found, and adds "so far"
    // to a count that may still grow.
    EXPECT_EQ(FindStatusText(false, 0, 0, true), "");
    EXPECT_EQ(FindStatusText(true, 0, 0, false), "Searching...");
    EXPECT_EQ(FindStatusText(true, 0, 0, true), "No matches");
    EXPECT_EQ(FindStatusText(true, 3, 17, false), "3 of 17 so far");
    EXPECT_EQ(FindStatusText(true, 3, 17, true), "3 of 17");
}

} // namespace
