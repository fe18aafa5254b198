/*
 * Checks how ScreenSwitch divides a terminal program's output between the normal and the alternate
 * screen, and where among the bytes it reports a change. Input goes in through Feed, the callbacks
 * reach a Log, and the Log's text is compared with an expected string. The table of cases runs
 * through Split, which starts from a new Log and switch per call. The tests after it drive a
 * switch by hand, for instance to call Reset between two chunks, and the last one checks the free
 * function AfterLastScreenDrawing, which needs neither.
 */
#include "output/ScreenSwitch.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// What the screens got, as text: "N(...)" normal bytes, "A(...)" alternate
// bytes, ">A" and ">N" the changes. Adjacent bytes of one screen are
// merged, since how runs are cut is the switch's own business.
class Log : public ScreenSwitch::Receiver
{
public:
    void OnNormalBytes(const char *data, std::size_t size) override { Add('N', data, size); }
    void OnAlternateBytes(const char *data, std::size_t size) override { Add('A', data, size); }
    // Closes the open group first, so bytes before and after a change never merge, even when they
    // belong to the same screen.
    void OnScreenChanged(ScreenSwitch::Screen screen) override
    {
        Close();
        m_text += screen == ScreenSwitch::Screen::Alternate ? ">A" : ">N";
    }
    // Ends the open group, so bytes that arrive after a call start a new one even on the same
    // screen.
    std::string Text()
    {
        Close();
        return m_text;
    }

private:
    void Add(char screen, const char *data, std::size_t size)
    {
        // A fatal assertion returns from the function, which therefore has to be void; the text is
        // left as it was.
        ASSERT_GT(size, 0u) << "an empty run was handed on";
        if (m_open != screen) {
            Close();
            m_text += screen;
            m_text += '(';
            m_open = screen;
        }
        m_text.append(data, size);
    }
    void Close()
    {
        if (m_open != 0) {
            m_text += ')';
            m_open = 0;
        }
    }

    std::string m_text;
    // The letter of the group whose parenthesis is still open, or 0 when there is none.
    char m_open = 0;
};

// The name becomes part of the test's name, so it must be unique and without spaces or
// punctuation. One expected text serves for every way of cutting the input.
struct SwitchCase {
    const char *name;
    std::string input;
    std::string expected;
};

class ScreenSwitchTest : public ::testing::TestWithParam<SwitchCase>
{
};

// Makes one Feed call per chunk. Nothing is flushed at the end, so bytes the switch still holds
// are absent from the result.
std::string Split(const std::vector<std::string> &chunks)
{
    Log log;
    ScreenSwitch screens(log);
    for (const std::string &chunk : chunks) {
        screens.Feed(chunk.data(), chunk.size());
    }
    return log.Text();
}

TEST_P(ScreenSwitchTest, SplitsTheSameHoweverTheOutputIsCut)
{
    const SwitchCase &param = GetParam();
    EXPECT_EQ(Split({param.input}), param.expected) << "whole";
    // Cuts run from 1 to size - 1, so neither half is empty.
    for (std::size_t cut = 1; cut < param.input.size(); ++cut) {
        EXPECT_EQ(Split({param.input.substr(0, cut), param.input.substr(cut)}), param.expected)
            << "cut after byte " << cut;
    }
    std::vector<std::string> bytes;
    for (char byte : param.input) {
        bytes.emplace_back(1, byte);
    }
    EXPECT_EQ(Split(bytes), param.expected) << "byte by byte";
}

const std::string E = "\x1b";

// In ">AA(" the first A ends the change and the second opens a group. The sequence that enters the
// alternate screen is handed to that screen, while the one that leaves it goes to neither. The
// huge parameter ends in 1049 and exceeds 64 bits, so neither its last digits nor an overflow may
// pass for a switch.
INSTANTIATE_TEST_SUITE_P(
    Sequences, ScreenSwitchTest,
    ::testing::Values(
        SwitchCase{"PlainText", "hello\r\nworld", "N(hello\r\nworld)"},
        SwitchCase{"OtherSequencesPassThrough", "a" + E + "[1;31mb" + E + "[?25lc" + E + "[?2004h" + E + "]0;t\a",
                   "N(a" + E + "[1;31mb" + E + "[?25lc" + E + "[?2004h" + E + "]0;t\a)"},
        SwitchCase{"EnterAndLeave1049", "before" + E + "[?1049h" + E + "[Hdrawn" + E + "[?1049lafter",
                   "N(before)>AA(" + E + "[?1049h" + E + "[Hdrawn)>NN(after)"},
        SwitchCase{"The1047AndThe47", E + "[?1047hx" + E + "[?1047l" + E + "[?47hy" + E + "[?47lz",
                   ">AA(" + E + "[?1047hx)>N>AA(" + E + "[?47hy)>NN(z)"},
        SwitchCase{"SwitchAmongOtherParameters", "p" + E + "[?1;1049hq" + E + "[?1049;25lr",
                   "N(p)>AA(" + E + "[?1;1049hq)>NN(r)"},
        SwitchCase{"NearMissesAreOrdinary",
                   E + "[?10490h" + E + "[?104h" + E + "[1049h" + E + "[?1049x" + E + "?1049h",
                   "N(" + E + "[?10490h" + E + "[?104h" + E + "[1049h" + E + "[?1049x" + E + "?1049h)"},
        SwitchCase{"AnEscapeRestartsTheSequence", E + E + "[" + E + "[?" + E + "[?1049hz",
                   "N(" + E + E + "[" + E + "[?)>AA(" + E + "[?1049hz)"},
        SwitchCase{"EnteringTwiceStaysAndLeavingTheNormalScreenIsOrdinary",
                   E + "[?1049la" + E + "[?1049hb" + E + "[?1049hc" + E + "[?1049l",
                   "N(" + E + "[?1049la)>AA(" + E + "[?1049hb" + E + "[?1049hc)>N"},
        SwitchCase{"AHugeParameterIsNoSwitch", E + "[?99999999999999999991049h.",
                   "N(" + E + "[?99999999999999999991049h.)"},
        SwitchCase{"AnUnfinishedSequenceIsHeld", "x" + E + "[?104", "N(x)"}),
    [](const auto &info) { return std::string(info.param.name); });

// The unfinished sequence must come out before ">N"; otherwise it would join the prompt on the
// normal screen.
TEST(ScreenSwitchTest, LeavingForAProgramThatDiedGivesTheHeldBytesToItsScreen)
{
    Log log;
    ScreenSwitch screens(log);
    const std::string input = E + "[?1049hdrawn" + E + "[?10";
    screens.Feed(input.data(), input.size());
    screens.LeaveAlternate();
    const std::string prompt = "$ ";
    screens.Feed(prompt.data(), prompt.size());
    EXPECT_EQ(log.Text(), ">AA(" + E + "[?1049hdrawn" + E + "[?10)>NN($ )");
    EXPECT_EQ(screens.Current(), ScreenSwitch::Screen::Normal);
}

// No ">N" is expected, as Reset goes back without reporting a change. The held escape and bracket
// are dropped, so "?1049l" arrives as plain text.
TEST(ScreenSwitchTest, AResetForgetsTheScreenAndWhatIsHeld)
{
    Log log;
    ScreenSwitch screens(log);
    const std::string input = E + "[?1049hx" + E + "[";
    screens.Feed(input.data(), input.size());
    screens.Reset();
    const std::string next = "?1049lok";
    screens.Feed(next.data(), next.size());
    EXPECT_EQ(log.Text(), ">AA(" + E + "[?1049hx)N(?1049lok)");
}

TEST(ScreenSwitchTest, KeepsTheInputModesSetOnTheNormalScreenForTheAlternateOne)
{
    Log log;
    ScreenSwitch screens(log);
    const auto feed = [&](const std::string &bytes) { screens.Feed(bytes.data(), bytes.size()); };
    feed(E + "[?2004h" + E + "[?1;1000;25h" + E + "[?1000l" + E + "[?7h");
    // Modes come back in ascending order, one sequence each: 1 precedes 2004 although it was set
    // later. 1000 was switched off again, and 25 and 7 are not among those kept.
    EXPECT_EQ(screens.NormalScreenModes(), E + "[?1h" + E + "[?2004h");
    // What the program sets on the alternate screen is the grid's own.
    feed(E + "[?1049h" + E + "[?1006h" + E + "[?1l");
    EXPECT_EQ(screens.NormalScreenModes(), E + "[?1h" + E + "[?2004h");
    feed(E + "[?1049l" + E + "[?2004l");
    EXPECT_EQ(screens.NormalScreenModes(), E + "[?1h");
    screens.Reset();
    EXPECT_EQ(screens.NormalScreenModes(), "");
}

// The same switch with few parameters would count, but here the whole input must come out as
// normal bytes with no change. Single-byte feeding makes the switch carry the sequence across
// calls.
TEST(ScreenSwitchTest, ALongRunOfParametersIsLetGo)
{
    Log log;
    ScreenSwitch screens(log);
    const std::string input = E + "[?" + std::string(100, ';') + "1049h";
    for (char byte : input) {
        screens.Feed(&byte, 1);
    }
    EXPECT_EQ(log.Text(), "N(" + input + ")");
}

// Without any drawing the whole text comes back, and with drawing at the very end nothing does.
// Colours, showing the cursor and erasing to the line's end do not count as drawing, so a shell's
// prompt keeps them.
TEST(ScreenSwitchTest, WhatFollowsAProgramsLastDrawingIsTheShells)
{
    EXPECT_EQ(AfterLastScreenDrawing("\r\n$ "), "\r\n$ ");
    EXPECT_EQ(AfterLastScreenDrawing(E + "[H" + E + "[2J~\r\n~" + E + "[1;1H" + "Killed\r\n" + E + "[1;32m$ " + E
                                     + "[0m"),
              "Killed\r\n" + E + "[1;32m$ " + E + "[0m");
    EXPECT_EQ(AfterLastScreenDrawing("drawn" + E + "[24;80f"), "");
    EXPECT_EQ(AfterLastScreenDrawing("x" + E + "[?25h" + E + "[K y"), "x" + E + "[?25h" + E + "[K y");
}

} // namespace
