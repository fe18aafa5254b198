// The child's bytes as the pane shows them: UTF-8 decoded with its state kept
// between chunks, invalid bytes as U+FFFD, "\r\n" and "\n" each one line end.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "window/Utf8LineDecoder.h"

namespace {

struct DecodeCase {
    const char *name;
    std::vector<std::string> chunks;
    // What each chunk gives, in UTF-8.
    std::vector<std::string> texts;
};

void PrintTo(const DecodeCase &c, std::ostream *os)
{
    *os << c.name;
}

class Utf8LineDecoderTest : public ::testing::TestWithParam<DecodeCase>
{
};

TEST_P(Utf8LineDecoderTest, DecodesChunkByChunk)
{
    const DecodeCase &c = GetParam();
    ASSERT_EQ(c.chunks.size(), c.texts.size()) << c.name;
    Utf8LineDecoder decoder;
    for (std::size_t i = 0; i < c.chunks.size(); ++i) {
        const QString text = decoder.Decode(c.chunks[i].data(), c.chunks[i].size());
        EXPECT_EQ(text.toStdString(), c.texts[i]) << c.name << ", chunk " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Streams, Utf8LineDecoderTest,
    ::testing::Values(
        DecodeCase{"plain lines", {"one\ntwo\n"}, {"one\ntwo\n"}},
        DecodeCase{"CRLF is one line end", {"one\r\ntwo\r\n"}, {"one\ntwo\n"}},
        DecodeCase{"CRLF split across chunks", {"one\r", "\ntwo"}, {"one", "\ntwo"}},
        DecodeCase{"empty lines kept", {"a\n\n\r\n\r\nb"}, {"a\n\n\n\nb"}},
        DecodeCase{"lone CR dropped", {"50%\r60%\r", "x"}, {"50%60%", "x"}},
        DecodeCase{"CR before CRLF", {"a\r\r\nb"}, {"a\nb"}},
        DecodeCase{"two-byte character split", {"caf\xc3", "\xa9!"}, {"caf", "\xc3\xa9!"}},
        DecodeCase{"three-byte character split", {"\xe2", "\x82", "\xac" "5"}, {"", "", "\xe2\x82\xac" "5"}},
        DecodeCase{"four-byte character split", {"\xf0\x9f\x98", "\x80"}, {"", "\xf0\x9f\x98\x80"}},
        DecodeCase{"invalid byte", {"a\xff" "b"}, {"a\xef\xbf\xbd" "b"}},
        DecodeCase{"stray continuation byte", {"a\x80" "b"}, {"a\xef\xbf\xbd" "b"}},
        // the bytes after a broken character are kept, even in the next chunk
        DecodeCase{"truncated sequence then ASCII", {"\xe2\x82", "A"}, {"", "\xef\xbf\xbd\xef\xbf\xbd" "A"}},
        DecodeCase{"truncated sequence then newline", {"\xc3", "\nB"}, {"", "\xef\xbf\xbd\nB"}},
        DecodeCase{"truncated sequence then a whole one", {"x\xe2\x82", "\xe2\x82\xac"},
                   {"x", "\xef\xbf\xbd\xef\xbf\xbd\xe2\x82\xac"}},
        DecodeCase{"invalid start byte at a chunk end", {"a\xc0", "b"}, {"a\xef\xbf\xbd", "b"}},
        DecodeCase{"byte-order mark kept", {"\xef\xbb\xbfx"}, {"\xef\xbb\xbfx"}}));

} // namespace
