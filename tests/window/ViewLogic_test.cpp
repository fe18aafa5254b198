// The console view's decisions that need no widget: where a command is sent, how much output stays in memory.
// Where the controls go is ViewLayout_test.cpp.

#include <gtest/gtest.h>

#include "window/CommandDispatch.h"
#include "window/OutputBudget.h"

namespace {

// Rows that stay with the shell leave `editorCommandLine` empty, since it is compared only when
// `toEditor` is true.
struct RouteCase {
    const char *command;
    bool toEditor;
    const char *editorCommandLine;
};

class RouteCommandTest : public ::testing::TestWithParam<RouteCase>
{
};

// The target is checked for every row, the command line only for editor rows. Four characters are
// dropped and the rest is kept unchanged after "notepad.exe ", so "EDIT x" gives two spaces before
// the x, and "editor.txt" also matches and leaves "or.txt".
TEST_P(RouteCommandTest, FirstFourCharactersDecide)
{
    const RouteCase &c = GetParam();
    const CommandRoute route = RouteCommand(c.command);
    EXPECT_EQ(route.target == CommandRoute::Target::Editor, c.toEditor) << "command \"" << c.command << "\"";
    if (c.toEditor) {
        EXPECT_EQ(route.editorCommandLine, c.editorCommandLine) << "command \"" << c.command << "\"";
    }
}

// The rows pin the edges of the match: case is ignored, no separator is needed after the four
// letters, and shorter or empty commands, a leading space or a later "edit" do not match.
INSTANTIATE_TEST_SUITE_P(Commands, RouteCommandTest,
                         ::testing::Values(RouteCase{"edit", true, "notepad.exe "},
                                           RouteCase{"EDIT x", true, "notepad.exe  x"},
                                           RouteCase{"Edit readme.txt", true, "notepad.exe  readme.txt"},
                                           RouteCase{"editor.txt", true, "notepad.exe or.txt"},
                                           RouteCase{"eDiT\tnotes", true, "notepad.exe \tnotes"},
                                           RouteCase{"ed", false, ""},
                                           RouteCase{"edi", false, ""},
                                           RouteCase{"", false, ""},
                                           RouteCase{" edit x", false, ""},
                                           RouteCase{"echo edit", false, ""}));

// Surrounding spaces are accepted, but a sign, trailing letters, zero or a number too large to
// hold gives the default.
TEST(OutputBudgetTest, PositiveNumbersOnlyElseTheDefault)
{
    struct Case {
        const char *stored;
        std::size_t budget;
    };
    // 8589934592 is 8 * 2^30, more than 32 bits can hold; the 8 is made a `std::size_t` first so
    // that the shift is not done in `int`.
    for (const Case &c : {Case{"1048576", 1048576}, Case{" 4096 ", 4096}, Case{"8589934592", std::size_t(8) << 30},
                          Case{"", kDefaultOutputBudget}, Case{"0", kDefaultOutputBudget},
                          Case{"-1", kDefaultOutputBudget}, Case{"12abc", kDefaultOutputBudget},
                          Case{"+5", kDefaultOutputBudget}, Case{"99999999999999999999999", kDefaultOutputBudget}}) {
        EXPECT_EQ(ParseOutputBudget(c.stored), c.budget) << "\"" << c.stored << "\"";
    }
}

} // namespace
