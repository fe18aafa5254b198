// When the engine switches the terminal's echo back on for the shell's
// prompt: a sequence of looks at the terminal and, after each, whether echo
// is to come back.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "session/ShellEchoWatch.h"

namespace {

// Runs each table row's looks in order through one watch and compares every answer with the row's.
// The history decides the answer: Shell(false, 9) expects true after Other(false), but false after
// Other(true).
struct Step {
    ShellEchoWatch::Look look;
    bool echoBack;
};

struct WatchCase {
    const char *name;
    std::vector<Step> steps;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// WatchCase; a failure then shows the row's name.
void PrintTo(const WatchCase &c, std::ostream *out)
{
    *out << c.name;
}

// The mark matters when echo goes off between two shell looks: 5 then 5 expects false, 5 then 7
// expects true.
constexpr ShellEchoWatch::Look Shell(bool echo, unsigned long long mark)
{
    return {true, echo, mark};
}
// The mark is 0 here, and Look's fourth member keeps its default; the one row that needs it true
// spells the look out.
constexpr ShellEchoWatch::Look Other(bool echo)
{
    return {false, echo, 0};
}

class ShellEchoWatchTest : public ::testing::TestWithParam<WatchCase>
{
};

TEST_P(ShellEchoWatchTest, EchoComesBackOnlyAfterAnotherProgram)
{
    // A fresh watch for each row, so no row depends on another.
    ShellEchoWatch watch;
    const std::vector<Step> &steps = GetParam().steps;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        EXPECT_EQ(watch.NeedsEchoOn(steps[i].look), steps[i].echoBack) << "at look " << i;
    }
}

// Without a name generator the rows run as /0 to /8, so inserting one renumbers those after it.
INSTANTIATE_TEST_SUITE_P(
    Sequences, ShellEchoWatchTest,
    ::testing::Values(
        WatchCase{"the shell's own read -s", {{Shell(true, 5), false}, {Shell(false, 5), false}, {Shell(false, 5), false}}},
        WatchCase{"a program seen holding the terminal left echo off",
                  {{Shell(true, 5), false}, {Other(false), false}, {Shell(false, 9), true}, {Shell(true, 9), false}}},
        WatchCase{"a program too short to be seen left echo off (stty -echo)",
                  {{Shell(true, 5), false}, {Shell(false, 7), true}}},
        WatchCase{"a program that put echo back", {{Shell(true, 5), false}, {Other(false), false}, {Shell(true, 8), false}}},
        WatchCase{"a background job ends during the shell's read -s",
                  {{Shell(true, 5), false}, {Shell(false, 5), false}, {Shell(false, 6), false}}},
        WatchCase{"a program seen while the shell's echo was already off",
                  {{Shell(false, 5), false}, {Other(false), false}, {Shell(false, 5), true}}},
        WatchCase{"a program seen with echo on, then the shell's read -s (sleep 1; read -s)",
                  {{Shell(true, 5), false}, {Other(true), false}, {Shell(false, 9), false}, {Shell(false, 9), false}}},
        WatchCase{"a program seen before it started, then it left echo off",
                  {{Shell(true, 5), false}, {{false, true, 0, true}, false}, {Shell(false, 7), true}}},
        WatchCase{"the first look decides nothing", {{Shell(false, 5), false}, {Shell(false, 6), false}}}));

} // namespace
