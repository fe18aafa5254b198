// How the pane's document holds output: lines grouped into blocks, long
// lines continued in further blocks, and the text read back exactly as it
// was appended, whatever the grouping.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include <QTextBlock>
#include <QTextDocument>

#include "window/OutputDocument.h"

namespace {

// A block as a short readable string: line separators as '|', a
// continuation block marked with a leading '+', runs of more than eight
// equal characters as "<char>*<count>".
std::string Render(const QTextBlock &block, bool continuation)
{
    std::string rendered = continuation ? "+" : "";
    const QString text = block.text();
    // The loop header has no step: each branch moves i past what it has written, two units for a
    // surrogate pair, the whole run otherwise.
    for (qsizetype i = 0; i < text.size();) {
        // A pair is copied whole, because half of one does not convert to UTF-8; it takes no part
        // in the run counting.
        if (text[i].isHighSurrogate()) {
            rendered += text.mid(i, 2).toStdString();
            i += 2;
            continue;
        }
        qsizetype run = 1;
        while (i + run < text.size() && text[i + run] == text[i]) {
            ++run;
        }
        const QString character = text[i] == QChar::LineSeparator ? QStringLiteral("|") : QString(text.mid(i, 1));
        if (run > 8) {
            rendered += character.toStdString() + "*" + std::to_string(run);
        } else {
            for (qsizetype k = 0; k < run; ++k) {
                rendered += character.toStdString();
            }
        }
        i += run;
    }
    return rendered;
}

std::vector<std::string> Blocks(const QTextDocument &document)
{
    std::vector<std::string> blocks;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        // User state 1 marks a block that continues a line; a block whose state was never set has
        // Qt's default of -1.
        blocks.push_back(Render(block, block.userState() == 1));
    }
    return blocks;
}

QString Lines(int first, int count)
{
    QString text;
    for (int i = first; i < first + count; ++i) {
        text += QString::number(i) + u'\n';
    }
    return text;
}

// The appends go into one document in turn; blocks is what Render gives for each block after the
// last of them.
struct AppendCase {
    const char *name;
    std::vector<QString> appends;
    std::vector<std::string> blocks;
};

void PrintTo(const AppendCase &c, std::ostream *os)
{
    *os << c.name;
}

class AppendOutputTest : public ::testing::TestWithParam<AppendCase>
{
};

TEST_P(AppendOutputTest, GroupsLinesAndReadsBackUnchanged)
{
    const AppendCase &c = GetParam();
    QTextDocument document;
    OutputBlockState state;
    QString appended;
    for (const QString &text : c.appends) {
        AppendOutput(document, text, state);
        appended += text;
    }
    EXPECT_EQ(Blocks(document), c.blocks) << c.name;
    // EXPECT_TRUE keeps a failure short: EXPECT_EQ would print both texts, up to 9000 characters
    // and more.
    EXPECT_TRUE(OutputText(document) == appended) << c.name << ": the text read back differs from what was appended";
}

const QString kSixteenLines = Lines(1, 16);

// The sizes follow from a block's limit of 4096 characters, line separators included. 9000 is 4096
// + 4096 + 808, and 2000 + 1 + 2095 fills a block, leaving 905 of the 3000. With 4095 in the
// block, a two-unit character would make 4097, so it moves on whole. A line end closes its block
// after sixteen lines or when the block is long enough: 3000 characters are, 2000 are not. Such a
// line end becomes the block boundary and shows no '|', which is why 16 ends its block bare.
INSTANTIATE_TEST_SUITE_P(
    Appends, AppendOutputTest,
    ::testing::Values(
        AppendCase{"lines share a block", {"a\nb\n"}, {"a|b|"}},
        AppendCase{"text without a line end", {"prompt$ "}, {"prompt$ "}},
        AppendCase{"empty lines", {"\n\nx"}, {"||x"}},
        AppendCase{"the sixteenth line end closes the block",
                   {kSixteenLines + "next"},
                   {"1|2|3|4|5|6|7|8|9|10|11|12|13|14|15|16", "next"}},
        AppendCase{"the grouping goes on across appends",
                   {Lines(1, 10), Lines(11, 6), "next"},
                   {"1|2|3|4|5|6|7|8|9|10|11|12|13|14|15|16", "next"}},
        AppendCase{"a line split across appends", {"hel", "lo\nwor", "ld"}, {"hello|world"}},
        AppendCase{"a long line closes its block", {QString(3000, u'x') + "\ny"}, {"x*3000", "y"}},
        AppendCase{"a line longer than a block goes on in continuation blocks",
                   {QString(9000, u'x') + "\ny"},
                   {"x*4096", "+x*4096", "+x*808|y"}},
        AppendCase{"a long line arriving in pieces", {QString(3000, u'x'), QString(3000, u'x')}, {"x*4096", "+x*1904"}},
        AppendCase{"a block below its closing size takes the next line",
                   {QString(2000, u'a') + "\n" + QString(3000, u'b') + "\nc"},
                   {"a*2000|b*2095", "+b*905|c"}},
        AppendCase{"a character is never split",
                   {QString(4095, u'x') + QString::fromUtf8("\xf0\x9f\x98\x80") + "y"},
                   {"x*4095", "+" + QString::fromUtf8("\xf0\x9f\x98\x80").toStdString() + "y"}}));

// A continuation block begins after a block end that is not in the text, so
// from there on a document position is one more than the text offset.
int PositionOf(int textOffset, int continuationOffset)
{
    // Ordinary line ends need no shift, since a separator or a block end takes one position just
    // as the line feed takes one offset. With the continuation at 4135, offset 4134 stays and 4135
    // becomes 4136, the start of the new block. This holds for a text with one continuation block
    // only.
    return textOffset >= continuationOffset ? textOffset + 1 : textOffset;
}

TEST(OutputTextTest, PartOfTheTextKeepsItsLineEnds)
{
    QTextDocument document;
    OutputBlockState state;
    const QString text = kSixteenLines + "seventeen\n" + QString(5000, u'z') + "\nend";
    AppendOutput(document, text, state);
    ASSERT_EQ(Blocks(document), (std::vector<std::string>{"1|2|3|4|5|6|7|8|9|10|11|12|13|14|15|16",
                                                          "seventeen|z*4086", "+z*914|end"}));
    // 39 characters for the sixteen numbered lines, 10 for "seventeen" with its line end, and the
    // 4086 that fill the block to 4096.
    const int continuation = 39 + 10 + 4086;

    struct Case {
        int from;
        int to;
    };
    // Text offsets that start and end inside lines, at block ends and across
    // the continuation block.
    const Case cases[] = {{0, 0},    {0, 5},       {3, 40},      {36, 50},   {40, 3000},
                          {50, 4200}, {4100, 5090}, {continuation, continuation + 3}, {0, int(text.size())}};
    for (const Case &c : cases) {
        // The range up to 5090 runs past the 5053 characters of the text. mid() stops at the end
        // there, and OutputText has to do the same.
        const QString part = OutputText(document, PositionOf(c.from, continuation), PositionOf(c.to, continuation));
        EXPECT_TRUE(part == text.mid(c.from, c.to - c.from))
            << "text from " << c.from << " to " << c.to << " gives \"" << part.left(60).toStdString() << "\"";
    }
}

TEST(OutputLineAtTest, FindsTheLineAcrossBlocks)
{
    QTextDocument document;
    OutputBlockState state;
    const QString text = "alpha\nbeta\n" + QString(5000, u'z') + "\ngamma";
    AppendOutput(document, text, state);
    ASSERT_EQ(Blocks(document), (std::vector<std::string>{"alpha|beta|z*4085", "+z*915|gamma"}));
    const int continuation = 11 + 4085;
    auto position = [&](int textOffset) { return PositionOf(textOffset, continuation); };
    const int longStart = 11;
    const int longEnd = longStart + 5000;

    struct Case {
        int offset;
        int start;
        int end;
    };
    // Bounds leave the line end out, and an offset on the line end belongs to the line it closes:
    // 5 gives 0 to 5, while 6 starts the next line.
    const Case cases[] = {
        {0, 0, 5},
        {3, 0, 5},
        {5, 0, 5}, // at the line end
        {6, 6, 10},
        {longStart + 10, longStart, longEnd},
        {longStart + 4500, longStart, longEnd}, // in the continuation block
        {longEnd, longStart, longEnd},
        {longEnd + 3, longEnd + 1, longEnd + 6},
    };
    for (const Case &c : cases) {
        const OutputLineBounds bounds = OutputLineAt(document, position(c.offset));
        // Both bounds go through the same mapping. For the long line that is 11 to 5012, though
        // the text has it at 11 to 5011, because the block end inside it counts as a position.
        EXPECT_EQ(bounds.start, position(c.start)) << "text offset " << c.offset;
        EXPECT_EQ(bounds.end, position(c.end)) << "text offset " << c.offset;
    }
}

} // namespace
