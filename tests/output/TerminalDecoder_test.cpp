#include "output/TerminalDecoder.h"

#include <cctype>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "output/OutputStore.h"
#include "output/OutputTranscript.h"
#include "output/Utf8Encoding.h"
#include "support/TempFolder.h"

// Readable failures: a line with its spans.
void PrintTo(const StyledLine &line, std::ostream *out)
{
    *out << '"' << line.text << '"';
    for (const StyleSpan &span : line.spans) {
        *out << " [" << span.start << "+" << span.length << " fg " << int(span.style.foreground.kind) << ":"
             << span.style.foreground.value << " bg " << int(span.style.background.kind) << ":"
             << span.style.background.value << " flags " << int(span.style.flags) << "]";
    }
}

namespace {

TextStyle Style(TextColor foreground, TextColor background = {}, std::uint8_t flags = 0)
{
    return TextStyle{foreground, background, flags};
}

TextColor Indexed(std::uint32_t index)
{
    return {TextColor::Kind::Indexed, index};
}

TextColor Rgb(std::uint32_t value)
{
    return {TextColor::Kind::Rgb, value};
}

StyledLine Plain(std::string text)
{
    return StyledLine{std::move(text), {}};
}

// What the pane shows: the stored lines, then the live ones.
class Pane
{
public:
    explicit Pane(OutputStore::Limits limits = {}) : m_store(limits, m_folder.Path()), m_decoder(m_store) { }

    void Feed(const std::string &bytes) { m_decoder.Feed(bytes.data(), bytes.size()); }
    void FeedAByteAtATime(const std::string &bytes)
    {
        for (const char byte : bytes) {
            m_decoder.Feed(&byte, 1);
        }
    }
    std::vector<StyledLine> Lines() const
    {
        std::vector<StyledLine> lines;
        const OutputTranscript transcript(m_store, m_decoder);
        for (std::uint64_t i = 0; i < transcript.LineCount(); ++i) {
            lines.push_back(transcript.Line(i));
        }
        return lines;
    }
    std::vector<std::string> Texts() const
    {
        std::vector<std::string> texts;
        for (const StyledLine &line : Lines()) {
            texts.push_back(line.text);
        }
        return texts;
    }
    OutputStore &Store() { return m_store; }
    TerminalDecoder &Decoder() { return m_decoder; }

private:
    TempFolder m_folder;
    OutputStore m_store;
    TerminalDecoder m_decoder;
};

struct DecodeCase {
    const char *name;
    std::string input;
    std::vector<StyledLine> lines; // stored lines, then the open line
};

void PrintTo(const DecodeCase &decodeCase, std::ostream *out)
{
    *out << decodeCase.name;
}

const TextStyle kRed = Style(Indexed(1));

// Two wide characters (U+4E2D, U+6587) and a combining acute accent.
#define ZHONG "\xe4\xb8\xad"
#define WEN "\xe6\x96\x87"
#define ACUTE "\xcc\x81"

// What ncurses' tabs program writes for stops every `every` columns on a
// screen `columns` wide (as `tabs 4 | xxd` shows it): it clears them all,
// walks along the row with blanks setting each stop, and returns.
std::string TabsProgram(int every, int columns)
{
    std::string bytes = "\x1b[3g\r\x1bH";
    for (int stop = 1 + every; stop <= columns; stop += every) {
        bytes += std::string(std::size_t(every), ' ') + "\x1bH";
    }
    return bytes + "\r";
}

const DecodeCase kDecodeCases[] = {
    {"line ends", "one\ntwo\r\nthree", {Plain("one"), Plain("two"), Plain("three")}},
    {"empty lines", "\n\r\n\n", {Plain(""), Plain(""), Plain(""), Plain("")}},
    {"carriage return overwrites", "50%\r60%\r", {Plain("60%")}},
    {"shorter text overwrites only its part", "abcd\rXY", {Plain("XYcd")}},
    {"erase to the end after a return", "downloading 10%\rdone\x1b[K\n", {Plain("done"), Plain("")}},
    {"erase to the end, explicit form", "abcdef\b\b\b\x1b[0K", {Plain("abc")}},
    {"erase to the start, cursor's character included", "abcdef\b\b\b\x1b[1K", {Plain("    ef")}},
    {"erase the whole line keeps the cursor's column", "abc\x1b[2Kd", {Plain("   d")}},
    {"erase at the end changes nothing", "abc\x1b[K", {Plain("abc")}},
    {"backspace steps back one character", "ab\bc", {Plain("ac")}},
    {"backspace over a multi-byte character", "x\xc3\xa9\by", {Plain("xy")}},
    {"backspace at the start stays there", "\b\bab", {Plain("ab")}},
    {"tab to the next multiple of 8", "a\tb\n12345678\tc", {Plain("a       b"), Plain("12345678        c")}},
    {"tab moves over what is there", "abcdefghij\r\tX", {Plain("abcdefghXj")}},
    {"tab at the end adds no blanks", "ab\t\n", {Plain("ab"), Plain("")}},
    {"standard colour and reset", "\x1b[32mgreen\x1b[m plain", {{"green plain", {{0, 5, Style(Indexed(2))}}}}},
    {"colour and erase around text", "\x1b[32m\x1b[K1\x1b[m", {{"1", {{0, 1, Style(Indexed(2))}}}}},
    {"bold off keeps the colour", "\x1b[1;31mA\x1b[22mB\x1b[0mC",
     {{"ABC", {{0, 1, Style(Indexed(1), {}, TextStyle::Bold)}, {1, 1, kRed}}}}},
    {"bright colours", "\x1b[91;102mX", {{"X", {{0, 1, Style(Indexed(9), Indexed(10))}}}}},
    {"256 colours", "\x1b[38;5;208;48;5;17mX", {{"X", {{0, 1, Style(Indexed(208), Indexed(17))}}}}},
    {"24-bit colours", "\x1b[38;2;1;2;3;48;2;255;128;0mX", {{"X", {{0, 1, Style(Rgb(0x010203), Rgb(0xFF8000))}}}}},
    {"24-bit colours with colons", "\x1b[38:2::10:20:30mX\x1b[38:2:1:2:3mY",
     {{"XY", {{0, 1, Style(Rgb(0x0A141E))}, {1, 1, Style(Rgb(0x010203))}}}}},
    {"colour out of range is ignored", "\x1b[38;5;300mX", {Plain("X")}},
    {"attributes on and off", "\x1b[3;4;7mX\x1b[23;24;27mY",
     {{"XY", {{0, 1, Style({}, {}, TextStyle::Italic | TextStyle::Underline | TextStyle::Inverse)}}}}},
    {"default colours", "\x1b[31;41mX\x1b[39mY\x1b[49mZ",
     {{"XYZ", {{0, 1, Style(Indexed(1), Indexed(1))}, {1, 1, Style({}, Indexed(1))}}}}},
    {"style goes on to the next line", "\x1b[31ma\nb", {{"a", {{0, 1, kRed}}}, {"b", {{0, 1, kRed}}}}},
    {"overwriting splits a span", "\x1b[31mabc\x1b[m\rX", {{"Xbc", {{1, 2, kRed}}}}},
    {"overwriting in a style", "abc\r\x1b[31mX", {{"Xbc", {{0, 1, kRed}}}}},
    {"title with BEL", "\x1b]0;my title\x07text", {Plain("text")}},
    {"title with ST", "\x1b]2;t\xc3\xa9tle\x1b\\text", {Plain("text")}},
    {"device control string", "\x1bPq#0;2;0;0;0\x1b\\ok", {Plain("ok")}},
    {"charset selection", "\x1b(Bok\x1b)0!", {Plain("ok!")}},
    {"private modes are consumed", "\x1b[?25lok\x1b[?2004h\x1b[?25h!", {Plain("ok!")}},
    {"alternate screen switches are consumed", "\x1b[?1049hvi\x1b[?1049l\x1b[?47h\x1b[?1047l", {Plain("vi")}},
    {"other escapes", "a\x1b=b\x1b>c\x1b#8", {Plain("abc")}},
    {"control characters", std::string("a\0b\x07" "c\x0e\x7f" "d", 8), {Plain("abcd")}},
    {"C1 controls", "a\xc2\x9b" "b\xc2\x85" "c", {Plain("abc")}},
    {"CAN abandons a sequence", "\x1b[31\x18m", {Plain("m")}},
    {"line end inside a sequence", "a\x1b[3\n1mb", {Plain("a"), {"b", {{0, 1, kRed}}}}},
    {"UTF-8 text", "\xe2\x82\xac 5 \xf0\x9f\x98\x80", {Plain("\xe2\x82\xac 5 \xf0\x9f\x98\x80")}},
    {"invalid bytes", "a\xff" "b\xe2\x82" "c\xed\xa0\x80", {Plain("a\xef\xbf\xbd" "b\xef\xbf\xbd" "c\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd")}},
    {"incomplete character before an escape", "\xc3\x1b[31mx", {{"\xef\xbf\xbdx", {{3, 1, kRed}}}}},
    {"text after ESC", "\x1b\xc3\xa9", {Plain("\xc3\xa9")}},
    // The normal screen redrawn in place.
    {"cursor up and erase the line", "one\ntwo\n\x1b[2A\x1b[2Kup\n\n", {Plain("up"), Plain("two"), Plain("")}},
    {"cursor up overwrites", "one\ntwo\n\x1b[2Aup\n\n", {Plain("upe"), Plain("two"), Plain("")}},
    {"cursor down, same column", "ab\ncd\x1b[A\x1b[BX", {Plain("ab"), Plain("cdX")}},
    {"cursor forward and back", "abcdef\r\x1b[2CX\x1b[3DY", {Plain("YbXdef")}},
    {"cursor back stops at the first column", "abc\x1b[9DX", {Plain("Xbc")}},
    {"column absolute", "abcdef\x1b[3GZ\x1b[5`Y", {Plain("abZdYf")}},
    {"next and previous line", "a\nb\nc\x1b[2FX\x1b[1EY", {Plain("X"), Plain("Y"), Plain("c")}},
    {"cursor position", "\x1b[2;3Hx\x1b[Hy", {Plain("y"), Plain("  x")}},
    {"row absolute keeps the column", "a\nb\nc\x1b[1dZ", {Plain("aZ"), Plain("b"), Plain("c")}},
    {"save and restore the cursor", "ab\x1b" "7\ncd\x1b" "8X", {Plain("abX"), Plain("cd")}},
    {"save and restore, CSI form", "ab\x1b[s\ncd\x1b[uX", {Plain("abX"), Plain("cd")}},
    {"restore brings the style back", "\x1b[31ma\x1b" "7\x1b[mb\x1b" "8c", {{"ac", {{0, 2, kRed}}}}},
    {"insert characters", "abcdef\r\x1b[2@XY", {Plain("XYabcdef")}},
    {"delete characters", "abcdef\r\x1b[2P", {Plain("cdef")}},
    {"erase characters", "abcdef\r\x1b[2X", {Plain("  cdef")}},
    {"erase characters to the end", "abcdef\r\x1b[3C\x1b[9X", {Plain("abc")}},
    {"insert a row", "a\nb\nc\x1b[2A\x1b[L", {Plain(""), Plain("a"), Plain("b"), Plain("c")}},
    {"delete a row", "a\nb\nc\x1b[2A\x1b[M", {Plain("b"), Plain("c"), Plain("")}},
    {"erase below", "a\nb\nc\x1b[2A\x1b[C\x1b[J", {Plain("a"), Plain(""), Plain("")}},
    {"erase above", "a\nbc\nd\x1b[A\x1b[1J", {Plain(""), Plain(""), Plain("d")}},
    {"erase above keeps what follows the cursor", "a\nbcd\x1b[2D\x1b[1J", {Plain(""), Plain("  d")}},
    {"scroll region keeps the rows outside it", "top\x1b[2;3r\x1b[2Ha\nb\nc",
     {Plain("top"), Plain("b"), Plain("c")}},
    {"scroll up and down", "a\nb\x1b[T", {Plain(""), Plain("a"), Plain("b")}},
    {"reverse index at the top scrolls down", "a\x1bMb", {Plain(" b"), Plain("a")}},
    {"index and next line", "a\x1b" "Db\x1b" "Ec", {Plain("a"), Plain(" b"), Plain("c")}},
    {"repeat the last character", "a\x1b[3b", {Plain("aaaa")}},
    {"autowrap: a long line stays one line, return goes to its last row",
     std::string(85, 'a') + "\rX", {Plain(std::string(80, 'a') + "X" + std::string(4, 'a'))}},
    {"autowrap off overwrites the last column", "\x1b[?7l" + std::string(85, 'a') + "X",
     {Plain(std::string(79, 'a') + "X")}},
    {"the last column is written before the wrap", std::string(80, 'a') + "\n", {Plain(std::string(80, 'a')), Plain("")}},
    {"tab stops at the last column", std::string(78, 'a') + "\t\tX", {Plain(std::string(78, 'a') + " X")}},
    {"erase the display keeps everything in the transcript", "a\nb\x1b[2Jc",
     {Plain("a"), Plain("b"), Plain(""), Plain(" c")}},
    {"clear as the clear command writes it", "a\nb\n\x1b[H\x1b[2J\x1b[3Jx", {Plain("a"), Plain("b"), Plain("x")}},
    {"erase below from the top-left corner is a clear", "a\n\x1b[H\x1b[Jx", {Plain("a"), Plain("x")}},
    // Edits among style runs keep the runs of what is left.
    {"overwriting alternating colours", "\x1b[31ma\x1b[32mb\x1b[31mc\x1b[32md\r\x1b[33mXY",
     {{"XYcd", {{0, 2, Style(Indexed(3))}, {2, 1, kRed}, {3, 1, Style(Indexed(2))}}}}},
    {"inserting among colours", "\x1b[31mab\x1b[32mcd\x1b[m\x1b[3D\x1b[2@",
     {{"a  bcd", {{0, 1, kRed}, {3, 1, kRed}, {4, 2, Style(Indexed(2))}}}}},
    {"deleting among colours", "\x1b[31mab\x1b[32mcd\x1b[31mef\r\x1b[C\x1b[3P",
     {{"aef", {{0, 3, kRed}}}}},
    {"erasing among colours", "\x1b[31mab\x1b[32mcd\x1b[m\r\x1b[C\x1b[2X", {{"a  d", {{0, 1, kRed}, {3, 1, Style(Indexed(2))}}}}},
    // Columns are cells: a wide character takes two, a combining mark none.
    {"return after wide text overwrites its first cell", ZHONG WEN "ab\rX\n", {Plain("X " WEN "ab"), Plain("")}},
    {"cursor back counts cells", "ab" ZHONG "\x1b[2Dx\n", {Plain("abx"), Plain("")}},
    {"column absolute after wide text", ZHONG WEN "\x1b[5GX\x1b[3GY", {Plain(ZHONG "Y X")}},
    {"cursor forward over a wide character", ZHONG "ab\r\x1b[2CX", {Plain(ZHONG "Xb")}},
    {"writing over the right half blanks the left", ZHONG "a\b\bX", {Plain(" Xa")}},
    {"progress redrawn after wide text lines up", ZHONG WEN " 10%\r" ZHONG WEN " 20%\r" ZHONG WEN " 30%\n",
     {Plain(ZHONG WEN " 30%"), Plain("")}},
    {"a style spans both cells of a wide character", "\x1b[31m" ZHONG "\x1b[mx",
     {{ZHONG "x", {{0, 3, kRed}}}}},
    {"combining marks take no cell", "e" ACUTE ACUTE "x\r\x1b[2CY", {Plain("e" ACUTE ACUTE "xY")}},
    {"a mark after a wide character joins it", ZHONG ACUTE "x\r\x1b[2CY", {Plain(ZHONG ACUTE "Y")}},
    {"a mark at the last column joins its character", std::string(79, 'a') + "e" ACUTE "b",
     {Plain(std::string(79, 'a') + "e" ACUTE "b")}},
    {"a mark with nothing before it keeps a cell", ACUTE "a\rb", {Plain("b" "a")}},
    {"wide character that does not fit wraps, the last cell left empty",
     std::string(79, 'a') + ZHONG "b\rX", {Plain(std::string(79, 'a') + "X b")}},
    {"wide character in the last two cells", std::string(78, 'a') + ZHONG "b",
     {Plain(std::string(78, 'a') + ZHONG "b")}},
    {"wide character with autowrap off takes the last two cells", "\x1b[?7l" + std::string(79, 'a') + ZHONG,
     {Plain(std::string(78, 'a') + ZHONG)}},
    {"insert between the halves of a wide character", "a" ZHONG "b\r\x1b[2C\x1b[@", {Plain("a   b")}},
    {"insert pushes a wide character off the end", std::string(78, 'a') + ZHONG "\r\x1b[@",
     {Plain(" " + std::string(78, 'a'))}},
    {"delete from the right half", "a" ZHONG "b\r\x1b[2C\x1b[P", {Plain("a b")}},
    {"delete the left half", "a" ZHONG "b\r\x1b[C\x1b[P", {Plain("a b")}},
    {"erase characters over the right half", "a" ZHONG "b\r\x1b[2C\x1b[X", {Plain("a  b")}},
    {"erase to the end from the right half", "a" ZHONG "b\r\x1b[2C\x1b[K", {Plain("a")}},
    {"erase to the start through the left half", "a" ZHONG "b\r\x1b[C\x1b[1K", {Plain("   b")}},
    {"repeat a wide character", ZHONG "\x1b[2bx", {Plain(ZHONG ZHONG ZHONG "x")}},
    // Tab stops.
    {"tab stop set among cleared ones", "\x1b[3g\x1b[5G\x1bH\r\ta\tb",
     {Plain("    a" + std::string(74, ' ') + "b")}},
    {"tab stop cleared at the cursor", "\x1b[9G\x1b[g\r\tX", {Plain(std::string(16, ' ') + "X")}},
    {"tab forward and back by stops", "abc\x1b[2IX\x1b[2ZY", {Plain("abc     Y       X")}},
    {"tab back from the first stop goes to the first column", "abcd\x1b[ZX", {Plain("Xbcd")}},
    {"tab stops of the tabs program", TabsProgram(4, 80) + "a\tb\tc\n",
     {Plain("a   b   c" + std::string(67, ' ')), Plain("")}},
    {"soft reset brings back tab stops and the default style", "\x1b[31m\x1b[3g\x1b[!p\tX",
     {Plain(std::string(8, ' ') + "X")}},
    {"full reset brings back tab stops", "\x1b[3g\x1b" "c\tX", {Plain(std::string(8, ' ') + "X")}},
};

class TerminalDecoderCases : public ::testing::TestWithParam<DecodeCase> { };

TEST_P(TerminalDecoderCases, DecodesWholeAndSplitAtEveryByte)
{
    const DecodeCase &decodeCase = GetParam();
    {
        Pane pane;
        pane.Feed(decodeCase.input);
        EXPECT_EQ(pane.Lines(), decodeCase.lines) << "fed whole";
    }
    for (std::size_t split = 1; split < decodeCase.input.size(); ++split) {
        Pane pane;
        pane.Feed(decodeCase.input.substr(0, split));
        pane.Feed(decodeCase.input.substr(split));
        EXPECT_EQ(pane.Lines(), decodeCase.lines) << "split after byte " << split;
    }
    Pane pane;
    pane.FeedAByteAtATime(decodeCase.input);
    EXPECT_EQ(pane.Lines(), decodeCase.lines) << "fed a byte at a time";
}

INSTANTIATE_TEST_SUITE_P(Sequences, TerminalDecoderCases, ::testing::ValuesIn(kDecodeCases),
                         [](const auto &info) {
                             std::string name;
                             for (const char *c = info.param.name; *c; ++c) {
                                 name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             }
                             return name;
                         });

// Output made of the pieces programs write, in a random order (seeded, so a
// failure repeats): fed in chunks of random sizes, and a byte at a time, it
// must decode exactly as fed whole, whichever path each piece takes, on
// screens of several sizes (a tiny one makes every piece wrap and scroll)
// and with a store of tiny blocks and budget (long lines go in many pieces,
// and most of them to the spill file).
TEST(TerminalDecoder, RandomChunksDecodeAsTheWhole)
{
    const std::string pieces[] = {"plain text", "\n", "\r\n", "\r", "\b", "\t", "\x1b[31m", "\x1b[1;4;38;5;99m",
                            "\x1b[38:2::1:2:3m", "\x1b[m", "\x1b[K", "\x1b[1K", "\x1b[2K", "\x1b]0;title\x07",
                            "\x1b]2;t\x1b\\", "\x1bP1$r\x1b\\", "\x1b(B", "\x1b[?1049h", "\xc3\xa9t\xc3\xa9",
                            "\xe2\x82\xac", "\xff", "\xe2\x82", std::string("\0", 1), "\x07", "\x1b",
                            "\x1b[2A", "\x1b[3B", "\x1b[4C", "\x1b[D", "\x1b[2E", "\x1b[F", "\x1b[5G", "\x1b[3d",
                            "\x1b[H", "\x1b[2;6H", "\x1b" "7", "\x1b" "8", "\x1b[s", "\x1b[u", "\x1b[J", "\x1b[1J",
                            "\x1b[2J", "\x1b[3J", "\x1b[2@", "\x1b[P", "\x1b[3X", "\x1b[L", "\x1b[2M", "\x1b[2;4r",
                            "\x1b[r", "\x1bM", "\x1b" "D", "\x1b" "E", "\x1b[S", "\x1b[2T", "\x1b[?7l", "\x1b[?7h",
                            "\x1b[3b", "a longer piece of plain text that wraps on narrow screens", ZHONG WEN,
                            "\xf0\x9f\x98\x80", ACUTE, "\x1bH", "\x1b[g", "\x1b[3g", "\x1b[2I", "\x1b[Z",
                            "\x1b[!p", "\x1b" "c"};
    const std::pair<int, int> sizes[] = {{80, 24}, {7, 3}, {1, 1}, {13, 5}};
    std::mt19937 random(20261222);
    for (int round = 0; round < 60; ++round) {
        const auto [columns, rows] = sizes[round % std::size(sizes)];
        const OutputStore::Limits limits = round % 2 ? OutputStore::Limits{64, 512} : OutputStore::Limits{};
        std::string input;
        for (int i = 0; i < 400; ++i) {
            input += pieces[random() % std::size(pieces)];
        }
        Pane whole(limits);
        whole.Decoder().SetScreenSize(columns, rows);
        whole.Feed(input);
        Pane chunked(limits);
        chunked.Decoder().SetScreenSize(columns, rows);
        for (std::size_t at = 0; at < input.size();) {
            const std::size_t size = std::min<std::size_t>(input.size() - at, 1 + random() % 40);
            chunked.Feed(input.substr(at, size));
            at += size;
        }
        ASSERT_EQ(chunked.Lines(), whole.Lines()) << "round " << round << " on " << columns << "x" << rows;
        Pane bytewise(limits);
        bytewise.Decoder().SetScreenSize(columns, rows);
        bytewise.FeedAByteAtATime(input);
        ASSERT_EQ(bytewise.Lines(), whole.Lines()) << "round " << round << " on " << columns << "x" << rows;
    }
}

// Streams of plain lines, which pass through the screen in one go when
// they fill it, among what stops that (colours, a wrapped or unfinished
// line, cursor movement, a scroll region, a clear): fed whole, they decode
// as fed a byte at a time, on screens of one row and more, with a store of
// tiny blocks.
TEST(TerminalDecoder, PlainLineStreamsDecodeAsFedByteByByte)
{
    const std::string breaks[] = {"\x1b[31m", "\x1b[m", "\r", "\x1b[2A", "\x1b[H", "\x1b[2;3r", "\x1b[r",
                                  "\x1b[2J", "\x1b[5G", "\x1b[?7l", "\x1b[?7h", "\t", ZHONG, "\x1b" "7",
                                  "\x1b" "8", "\x1b[3b", "\x1b[L", "\x1bM", "\x1b[2K", "\x1b[K", "\x1b[T",
                                  "a line unfinished, wrapped and erased\r\x1b[2K"};
    const std::pair<int, int> sizes[] = {{80, 24}, {7, 3}, {1, 1}, {13, 5}, {20, 2}};
    std::mt19937 random(20261225);
    for (int round = 0; round < 80; ++round) {
        const auto [columns, rows] = sizes[round % std::size(sizes)];
        const OutputStore::Limits limits = round % 2 ? OutputStore::Limits{64, 512} : OutputStore::Limits{};
        std::string input;
        for (int piece = 0; piece < 60; ++piece) {
            if (random() % 3 == 0) {
                input += breaks[random() % std::size(breaks)];
                continue;
            }
            for (int line = int(random() % (3 * rows + 2)); line >= 0; --line) {
                // Up to a little wider than the screen, so some lines wrap.
                const int length = int(random() % (columns + 3));
                for (int i = 0; i < length; ++i) {
                    input += char(random() % 8 == 0 ? ' ' : '!' + random() % 94);
                }
                input += random() % 2 ? "\n" : "\r\n";
            }
        }
        Pane whole(limits);
        whole.Decoder().SetScreenSize(columns, rows);
        whole.Feed(input);
        Pane bytewise(limits);
        bytewise.Decoder().SetScreenSize(columns, rows);
        bytewise.FeedAByteAtATime(input);
        ASSERT_EQ(whole.Lines(), bytewise.Lines()) << "round " << round << " on " << columns << "x" << rows;
        // What follows carries on alike: the cursor's place and the last character (REP).
        whole.Feed("\x1b[2bX\x1b[3Dy\n");
        bytewise.Feed("\x1b[2bX\x1b[3Dy\n");
        ASSERT_EQ(whole.Lines(), bytewise.Lines()) << "round " << round << " on " << columns << "x" << rows;
    }
}

// Plain line output, the kind most programs write (text, colours, line
// ends), comes out as the lines written, whatever the screen's size (lines
// wider than the screen wrap and stay whole, lines that scroll off go to
// the store) and however the input is cut.
TEST(TerminalDecoder, PlainLineOutputIsTheLinesWritten)
{
    const char *words[] = {"alpha", "beta", " ", "gamma-delta", "\xc3\xa9t\xc3\xa9", "\xe2\x82\xac" "5", "x", "  "};
    std::mt19937 random(4711);
    for (int round = 0; round < 40; ++round) {
        const int columns = 1 + int(random() % 120);
        const int rows = 1 + int(random() % 30);
        std::string input;
        std::vector<StyledLine> expected;
        const int lineCount = 1 + int(random() % 80);
        for (int l = 0; l < lineCount; ++l) {
            StyledLine line;
            const int wordCount = int(random() % 40);
            for (int w = 0; w < wordCount; ++w) {
                const std::string word = words[random() % std::size(words)];
                const std::uint32_t color = random() % 3;
                if (color == 0) {
                    input += word;
                } else {
                    input += "\x1b[" + std::to_string(30 + color) + "m" + word + "\x1b[m";
                    const auto start = std::uint32_t(line.text.size());
                    const TextStyle style = Style(Indexed(color));
                    if (!line.spans.empty() && line.spans.back().start + line.spans.back().length == start
                        && line.spans.back().style == style) {
                        line.spans.back().length += std::uint32_t(word.size());
                    } else {
                        line.spans.push_back({start, std::uint32_t(word.size()), style});
                    }
                }
                line.text += word;
            }
            input += random() % 2 ? "\n" : "\r\n";
            expected.push_back(line);
        }
        expected.push_back(Plain(""));
        Pane pane;
        pane.Decoder().SetScreenSize(columns, rows);
        for (std::size_t at = 0; at < input.size();) {
            const std::size_t size = std::min<std::size_t>(input.size() - at, 1 + random() % 300);
            pane.Feed(input.substr(at, size));
            at += size;
        }
        ASSERT_EQ(pane.Lines(), expected) << "round " << round << " on " << columns << "x" << rows;
    }
}

// A progress display of three lines that moves up and draws itself again,
// as docker and pip do: it stays three lines.
TEST(TerminalDecoder, MultiLineProgressRedrawsInPlace)
{
    Pane pane;
    pane.Feed("before\n");
    for (int round = 0; round < 50; ++round) {
        if (round > 0) {
            pane.Feed("\x1b[3A");
        }
        for (int line = 1; line <= 3; ++line) {
            pane.Feed("\r\x1b[2Kitem " + std::to_string(line) + ": " + std::to_string(round * 2) + "%\n");
        }
    }
    EXPECT_EQ(pane.Texts(), (std::vector<std::string>{"before", "item 1: 98%", "item 2: 98%", "item 3: 98%", ""}));
}

// Rows that scroll off the screen are final: the cursor cannot reach them,
// and they are in the store.
TEST(TerminalDecoder, RowsThatLeaveTheScreenAreFinal)
{
    Pane pane;
    pane.Decoder().SetScreenSize(10, 3);
    pane.Feed("a\nb\nc\nd\x1b[5AX");
    EXPECT_EQ(pane.Texts(), (std::vector<std::string>{"a", "bX", "c", "d"}));
    EXPECT_EQ(pane.Store().LineCount(), 1u);
    EXPECT_EQ(pane.Store().Line(0).text, "a");
}

// A clear starts a fresh screen below everything shown so far, and says
// where it begins.
TEST(TerminalDecoder, ClearStartsAFreshScreenAndKeepsWhatWasShown)
{
    Pane pane;
    pane.Decoder().SetScreenSize(20, 5);
    EXPECT_EQ(pane.Decoder().FreshScreenLine(), 0u);
    for (int i = 0; i < 8; ++i) {
        pane.Feed("line " + std::to_string(i) + "\n");
    }
    pane.Feed("$ clear\n\x1b[H\x1b[2J\x1b[3J$ ");
    const std::uint64_t fresh = pane.Decoder().FreshScreenLine();
    ASSERT_EQ(fresh, 9u);
    const std::vector<std::string> texts = pane.Texts();
    ASSERT_EQ(texts.size(), 10u);
    EXPECT_EQ(texts[0], "line 0");
    EXPECT_EQ(texts[8], "$ clear");
    EXPECT_EQ(texts[fresh], "$ ");
}

// A new width wraps the lines on screen again; the cursor keeps its place
// in its line, so a return goes to the start of its new row.
TEST(TerminalDecoder, ResizeWrapsTheScreenAgain)
{
    Pane pane;
    pane.Decoder().SetScreenSize(80, 5);
    pane.Feed("top\n" + std::string(100, 'a'));
    pane.Decoder().SetScreenSize(40, 5);
    pane.Feed("\rX");
    EXPECT_EQ(pane.Texts(), (std::vector<std::string>{"top", std::string(80, 'a') + "X" + std::string(19, 'a')}));
    // Narrower still: rows that no longer fit leave from the top, the long
    // line's first rows as the start of the store's open line.
    pane.Decoder().SetScreenSize(10, 3);
    EXPECT_EQ(pane.Texts(), (std::vector<std::string>{"top", std::string(80, 'a') + "X" + std::string(19, 'a')}));
    EXPECT_EQ(pane.Store().LineCount(), 1u);
    EXPECT_TRUE(pane.Store().HasOpenLine());
    // The cursor is still in the long line's row 8 of 10: a line feed moves
    // down within it, as in a terminal.
    pane.Feed("\nend");
    EXPECT_EQ(pane.Texts()[1], std::string(80, 'a') + "X" + std::string(9, 'a') + "end" + std::string(7, 'a'));
}

// Text with wide characters and marks, written on a screen whose size
// changes between chunks (down to a single column, where a wide character
// cannot take two cells), comes out as written: the rows end where a wide
// character did not fit, and none of that shows in the line.
TEST(TerminalDecoder, WideTextOnAScreenThatChangesSizeIsTheLinesWritten)
{
    const char *words[] = {ZHONG, WEN ZHONG, "a", "bc ", "e" ACUTE, ZHONG ACUTE, "\xf0\x9f\x98\x80", " "};
    std::mt19937 random(1234);
    for (int round = 0; round < 40; ++round) {
        std::string input;
        std::vector<StyledLine> expected;
        for (int l = 1 + int(random() % 20); l > 0; --l) {
            std::string line;
            for (int w = int(random() % 30); w > 0; --w) {
                line += words[random() % std::size(words)];
            }
            input += line + "\n";
            expected.push_back(Plain(line));
        }
        expected.push_back(Plain(""));
        Pane pane;
        for (std::size_t at = 0; at < input.size();) {
            pane.Decoder().SetScreenSize(1 + int(random() % 12), 1 + int(random() % 6));
            const std::size_t size = std::min<std::size_t>(input.size() - at, 1 + random() % 40);
            pane.Feed(input.substr(at, size));
            at += size;
        }
        ASSERT_EQ(pane.Lines(), expected) << "round " << round;
    }
}

// A narrower screen moves a wide character that its edge would cut to the
// next row; the cursor keeps its cell, so a return goes to the start of the
// row it is on and overwrites what is there.
TEST(TerminalDecoder, ResizeKeepsWideCharactersWhole)
{
    Pane pane;
    pane.Decoder().SetScreenSize(5, 3);
    pane.Feed("ab" ZHONG WEN);
    EXPECT_EQ(pane.Texts(), std::vector<std::string>{"ab" ZHONG WEN});
    pane.Decoder().SetScreenSize(3, 3);
    pane.Feed("\rX");
    EXPECT_EQ(pane.Texts(), std::vector<std::string>{"ab" ZHONG "X"}) << "rows: ab, " ZHONG ", " WEN;
    // A single column holds a wide character in its one cell, and from
    // then on it takes one.
    pane.Decoder().SetScreenSize(1, 5);
    pane.Feed("Y");
    EXPECT_EQ(pane.Texts(), std::vector<std::string>{"ab" ZHONG "XY"});
    pane.Decoder().SetScreenSize(80, 5);
    pane.Feed("\x1b[3GZ");
    EXPECT_EQ(pane.Texts(), std::vector<std::string>{"abZXY"});
}

// Tab stops are columns of the screen: a wider screen has the usual stops
// in its new columns, unless all were cleared (as `tabs` does), and those
// of columns a narrower screen lost come back with them.
TEST(TerminalDecoder, TabStopsFollowTheScreensWidth)
{
    Pane pane;
    pane.Decoder().SetScreenSize(20, 5);
    pane.Feed("\x1b[12G\x1bH\r\t\t\tX\n");
    pane.Decoder().SetScreenSize(12, 5);
    pane.Decoder().SetScreenSize(40, 5);
    pane.Feed("\t\t\t\tY\n");
    pane.Feed(TabsProgram(5, 40));
    pane.Decoder().SetScreenSize(60, 5);
    pane.Feed("\t\t\t\t\t\t\t\t\tZ\n");
    EXPECT_EQ(pane.Texts(), (std::vector<std::string>{std::string(16, ' ') + "X", std::string(24, ' ') + "Y",
                                                      std::string(35, ' ') + std::string(24, ' ') + "Z", ""}));
}

struct LongLineCase {
    const char *name;
    std::size_t bytes;
};

class LongLines : public ::testing::TestWithParam<LongLineCase> { };

// A line without a line end is never cut, however long: what scrolls off the
// screen waits in the store as the open line's start.
TEST_P(LongLines, StayOneLineWithEveryByte)
{
    Pane pane;
    std::string text;
    for (std::size_t i = 0; text.size() < GetParam().bytes; ++i) {
        text += "word" + std::to_string(i) + (i % 7 == 0 ? "\t" : " ");
    }
    text.resize(GetParam().bytes);
    std::mt19937 random(7);
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t size = std::min<std::size_t>(text.size() - at, 1 + random() % 5000);
        pane.Feed(text.substr(at, size));
        at += size;
    }
    pane.Feed("\nnext");
    // Tabs move the cursor within a row: the blanks they add are the ones a
    // terminal shows.
    Pane reference;
    reference.Feed(text);
    const std::vector<std::string> texts = pane.Texts();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[1], "next");
    EXPECT_TRUE(pane.Store().HasOpenLine()) << "the line's start has left the screen";
    EXPECT_TRUE(texts[0] == reference.Texts()[0]) << texts[0].size() << " bytes";
    EXPECT_EQ(texts[0].find('\n'), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Sizes, LongLines,
                         ::testing::Values(LongLineCase{"exactly_64_KiB", 65536}, LongLineCase{"one_MiB", 1 << 20}),
                         [](const auto &info) { return std::string(info.param.name); });

// Overwriting a line of many style runs costs time in what is written,
// not in the runs (bench/ times it): a wide screen holds 360 KB of
// alternating colours in one row, written over four times after "\r".
TEST(TerminalDecoder, OverwritingManyStyleRunsKeepsEveryRun)
{
    Pane pane;
    pane.Decoder().SetScreenSize(400000, 5);
    std::string first;
    for (int i = 0; i < 36000; ++i) {
        first += (i % 2 ? "\x1b[31m" : "\x1b[32m") + std::string("abcdefghi") + " ";
    }
    pane.Feed(first);
    for (int round = 0; round < 4; ++round) {
        std::string again = "\r";
        for (int i = 0; i < 36000; ++i) {
            again += "\x1b[3" + std::to_string((i + round) % 4 + 1) + "mABCDEFGHI ";
        }
        pane.Feed(again);
    }
    const StyledLine line = pane.Lines().back();
    ASSERT_EQ(line.text.size(), 360000u);
    ASSERT_EQ(line.spans.size(), 36000u);
    for (std::size_t i : {std::size_t(0), std::size_t(1), std::size_t(35999)}) {
        EXPECT_EQ(line.spans[i], (StyleSpan{std::uint32_t(i * 10), 10, Style(Indexed((i + 3) % 4 + 1))})) << i;
    }
    EXPECT_EQ(line.text.substr(359990), "ABCDEFGHI ");
}

// Every cell of a full screen in a colour and with a mark of its own (a
// picture drawn in 24-bit colour, text in decomposed form) is more than the
// tables of styles and marked characters hold at first: each cell keeps
// its own, through the rebuilds that keep those tables bounded, and the
// rows that leave the screen go with theirs.
TEST(TerminalDecoder, ManyStylesAndMarkedCharactersKeepTheirOwn)
{
    Pane pane;
    pane.Decoder().SetScreenSize(200, 60);
    std::string input;
    std::vector<StyledLine> expected;
    std::uint32_t n = 0;
    for (int row = 0; row < 120; ++row) {
        StyledLine line;
        for (int column = 0; column < 100; ++column, ++n) {
            char base[4];
            const std::size_t length = EncodeUtf8(0x4E00 + n, base);
            const std::string character = std::string(base, length) + ACUTE;
            input += "\x1b[38;2;" + std::to_string(n >> 16) + ";" + std::to_string((n >> 8) & 0xFF) + ";"
                     + std::to_string(n & 0xFF) + "m" + character;
            line.spans.push_back({std::uint32_t(line.text.size()), std::uint32_t(character.size()), Style(Rgb(n))});
            line.text += character;
        }
        input += row + 1 < 120 ? "\r\n" : "";
        expected.push_back(line);
    }
    pane.Feed(input);
    ASSERT_EQ(pane.Lines(), expected);
    // The left half of a wide character written over: its right half stays
    // blank in its style, and the other cells keep theirs.
    pane.Feed("\r\x1b[m\x1b[2Cx");
    StyledLine &last = expected.back();
    last.text.replace(5, 5, "x ");
    last.spans[1] = {6, 1, last.spans[1].style};
    for (std::size_t i = 2; i < last.spans.size(); ++i) {
        last.spans[i].start -= 3;
    }
    EXPECT_EQ(pane.Lines().back(), last);
}

TEST(TerminalDecoder, LineOfExactly64KiBAndItsLineEndIsOneLine)
{
    Pane pane;
    const std::string line(65536, 'x');
    pane.Feed(line + "\n");
    EXPECT_EQ(pane.Texts(), (std::vector<std::string>{line, ""}));
}

TEST(TerminalDecoder, LongLineOfMultiByteCharactersKeepsEveryCharacter)
{
    Pane pane;
    std::string text;
    for (std::size_t i = 0; i < 100000; ++i) {
        text += "\xc3\xa9";
    }
    pane.Feed(text);
    pane.Feed("\n");
    EXPECT_TRUE(pane.Texts()[0] == text);
}

TEST(TerminalDecoder, ResetStartsFromTheGroundStateWithDefaultStyle)
{
    Pane pane;
    pane.Feed("\x1b[31mred, open\x1b]0;unfinished tit");
    pane.Decoder().Reset();
    pane.Feed("ok\xc3");
    pane.Decoder().Reset();
    pane.Feed("!");
    EXPECT_EQ(pane.Lines(), std::vector<StyledLine>{Plain("!")});
}

} // namespace
