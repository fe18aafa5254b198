// Command-line splitting by the Windows rules.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/CommandLine.h"

namespace {

struct SplitCase {
    const char *commandLine;
    std::vector<std::string> words;
};

class SplitCommandLineTest : public ::testing::TestWithParam<SplitCase>
{
};

TEST_P(SplitCommandLineTest, GivesTheWordsTheWindowsRulesGive)
{
    const SplitCase &param = GetParam();
    EXPECT_EQ(SplitCommandLine(param.commandLine), param.words) << "command line: " << param.commandLine;
}

INSTANTIATE_TEST_SUITE_P(
    Rules, SplitCommandLineTest,
    ::testing::Values(
        SplitCase{"", {}},
        SplitCase{" \t ", {}},
        SplitCase{"prog", {"prog"}},
        SplitCase{"  prog  a\tb  ", {"prog", "a", "b"}},
        // The program: quotes group, backslashes are plain.
        SplitCase{R"("C:\Program Files\x.exe" a)", {R"(C:\Program Files\x.exe)", "a"}},
        SplitCase{R"(pr"o g"ram a)", {"pro gram", "a"}},
        SplitCase{R"(a\"b c)", {R"(a\b c)"}},
        // The examples of the C runtime's documentation.
        SplitCase{R"(p "a b c" d e)", {"p", "a b c", "d", "e"}},
        SplitCase{R"(p "ab\"c" "\\" d)", {"p", R"(ab"c)", R"(\)", "d"}},
        SplitCase{R"(p a\\\b d"e f"g h)", {"p", R"(a\\\b)", "de fg", "h"}},
        SplitCase{R"(p a\\\"b c d)", {"p", R"(a\"b)", "c", "d"}},
        SplitCase{R"(p a\\\\"b c" d e)", {"p", R"(a\\b c)", "d", "e"}},
        // "" inside a quoted part is a literal quote and the part goes on.
        SplitCase{R"(p a"b"" c d)", {"p", R"(ab" c d)"}},
        SplitCase{R"(p "")", {"p", ""}},
        SplitCase{R"(p "" "")", {"p", "", ""}},
        SplitCase{R"(p "unclosed a b)", {"p", "unclosed a b"}},
        SplitCase{R"(p trailing\)", {"p", R"(trailing\)"}},
        // No shell meaning of any character.
        SplitCase{"p $HOME *.txt a;b 'c d' >out", {"p", "$HOME", "*.txt", "a;b", "'c", "d'", ">out"}},
        SplitCase{"notepad.exe  readme.txt", {"notepad.exe", "readme.txt"}}));

TEST(SplitCommandLineTest, ANullCommandLineHasNoWords)
{
    EXPECT_TRUE(SplitCommandLine(nullptr).empty());
}

} // namespace
