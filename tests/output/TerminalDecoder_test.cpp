#include "output/TerminalDecoder.h"

#include <cctype>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "output/OutputStore.h"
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

// What the pane shows: the stored lines, then the open line.
class Pane
{
public:
    Pane() : m_store(OutputStore::Limits{}, m_folder.Path()), m_decoder(m_store) { }

    void Feed(const std::string &bytes) { m_decoder.Feed(bytes.data(), bytes.size()); }
    std::vector<StyledLine> Lines() const
    {
        std::vector<StyledLine> lines;
        m_store.VisitLines(0, [&](std::uint64_t, const StyledLine &line) {
            lines.push_back(line);
            return true;
        });
        lines.push_back(m_decoder.OpenLine());
        return lines;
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
    {"private and other CSI", "\x1b[?25lok\x1b[2J\x1b[1;1H\x1b[?25h!", {Plain("ok!")}},
    {"other escapes", "\x1b" "7a\x1b" "8b\x1b=c", {Plain("abc")}},
    {"control characters", std::string("a\0b\x07" "c\x0e\x7f" "d", 8), {Plain("abcd")}},
    {"C1 controls", "a\xc2\x9b" "b\xc2\x85" "c", {Plain("abc")}},
    {"CAN abandons a sequence", "\x1b[31\x18m", {Plain("m")}},
    {"line end inside a sequence", "a\x1b[3\n1mb", {Plain("a"), {"b", {{0, 1, kRed}}}}},
    {"UTF-8 text", "\xe2\x82\xac 5 \xf0\x9f\x98\x80", {Plain("\xe2\x82\xac 5 \xf0\x9f\x98\x80")}},
    {"invalid bytes", "a\xff" "b\xe2\x82" "c\xed\xa0\x80", {Plain("a\xef\xbf\xbd" "b\xef\xbf\xbd" "c\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd")}},
    {"incomplete character before an escape", "\xc3\x1b[31mx", {{"\xef\xbf\xbdx", {{3, 1, kRed}}}}},
    {"text after ESC", "\x1b\xc3\xa9", {Plain("\xc3\xa9")}},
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
    for (char byte : decodeCase.input) {
        pane.Feed(std::string(1, byte));
    }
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
// failure repeats): fed in chunks of random sizes it must decode exactly as
// fed whole, whichever path each piece takes.
TEST(TerminalDecoder, RandomChunksDecodeAsTheWhole)
{
    const std::string pieces[] = {"plain text", "\n", "\r\n", "\r", "\b", "\t", "\x1b[31m", "\x1b[1;4;38;5;99m",
                            "\x1b[38:2::1:2:3m", "\x1b[m", "\x1b[K", "\x1b[1K", "\x1b[2K", "\x1b]0;title\x07",
                            "\x1b]2;t\x1b\\", "\x1bP1$r\x1b\\", "\x1b(B", "\x1b[?1049h", "\xc3\xa9t\xc3\xa9",
                            "\xe2\x82\xac", "\xff", "\xe2\x82", std::string("\0", 1), "\x07", "\x1b"};
    std::mt19937 random(20261222);
    for (int round = 0; round < 50; ++round) {
        std::string input;
        for (int i = 0; i < 400; ++i) {
            input += pieces[random() % std::size(pieces)];
        }
        Pane whole;
        whole.Feed(input);
        Pane chunked;
        for (std::size_t at = 0; at < input.size();) {
            const std::size_t size = std::min<std::size_t>(input.size() - at, 1 + random() % 40);
            chunked.Feed(input.substr(at, size));
            at += size;
        }
        ASSERT_EQ(chunked.Lines(), whole.Lines()) << "round " << round;
    }
}

TEST(TerminalDecoder, LineWithoutEndStaysBoundedAndLosesNothing)
{
    Pane pane;
    const std::size_t limit = TerminalDecoder::kOpenLineLimit;
    const std::string text(limit * 3 + 100, 'a');
    for (std::size_t at = 0; at < text.size(); at += 1000) {
        pane.Feed(text.substr(at, 1000));
    }
    EXPECT_EQ(pane.Store().LineCount(), 3u);
    std::string all;
    for (const StyledLine &line : pane.Lines()) {
        EXPECT_LE(line.text.size(), limit);
        all += line.text;
    }
    EXPECT_EQ(all, text);

    // A return now goes back to the start of what is still open.
    pane.Feed("\rXY");
    EXPECT_EQ(pane.Decoder().OpenLine().text, "XY" + std::string(98, 'a'));
}

TEST(TerminalDecoder, EndlessTabsStayBounded)
{
    Pane pane;
    const std::string tabs(TerminalDecoder::kOpenLineLimit, '\t');
    for (int i = 0; i < 64; ++i) {
        pane.Feed(tabs);
    }
    pane.Feed("x");
    EXPECT_LE(pane.Decoder().OpenLine().text.size(), TerminalDecoder::kOpenLineLimit + 8);
    EXPECT_EQ(pane.Decoder().OpenLine().text.back(), 'x');
}

TEST(TerminalDecoder, LongLineOfMultiByteCharactersIsCutBetweenCharacters)
{
    Pane pane;
    std::string text;
    for (std::size_t i = 0; i < TerminalDecoder::kOpenLineLimit; ++i) {
        text += "\xc3\xa9";
    }
    pane.Feed(text);
    for (const StyledLine &line : pane.Lines()) {
        EXPECT_NE(static_cast<unsigned char>(line.text.front()) & 0xC0, 0x80) << "starts inside a character";
    }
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
