// The twelve entries of the profile: defaults from an empty profile, what a
// shutdown's saves leave in it, the focused-text entry written and read with
// different capitals, and stored values taken as they stand.

#include <algorithm>
#include <cctype>
#include <string>

#include <gtest/gtest.h>

#include "platform/Profile.h"
#include "settings/CFontSetting.h"
#include "settings/ConsoleColors.h"
#include "settings/TransparencyLevel.h"
#include "support/FileText.h"
#include "support/TestProfile.h"

namespace {

// Passed to LoadConsoleColors as the fallback for the form colour, so a test can tell that
// fallback from a stored value. The tests here share one pattern: isolate the profile, write
// through the Save functions or the raw profile calls, then check both the loaded values and the
// text of the file.
constexpr COLORREF kButtonFace = 0xF0F0F0;

// Reads the file from disk rather than through GetProfileString, because spelling, line order and
// duplicates show in the raw text but not in a looked-up value.
std::string ReadProfile()
{
    return FileText::Read(TestProfile::ProfilePath());
}

// Works on its own copy, so the caller's text keeps its capitals for the spelling check that
// follows.
std::string Lowered(std::string text)
{
    // The lambda takes unsigned char because std::tolower is undefined for negative values, which
    // a plain char above 127 can be.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

// Counts matches that may overlap, since the search resumes one character after the last hit: "aa"
// is found twice in "aaa". The callers' patterns cannot overlap themselves, so for them this is
// the number of entries.
std::size_t Occurrences(const std::string &text, const std::string &part)
{
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

class ProfileEntriesTest : public ::testing::Test
{
protected:
    // Runs before each test, so what one test saves does not reach the next. Tests that expect
    // defaults depend on starting from an empty profile.
    void SetUp() override
    {
        TestProfile::IsolateConfigHome();
        SetRegistryKey(kDefaultRegistryKey);
    }
};

// Compares field by field with EXPECT, so one run reports every colour that differs. A colour
// added to ConsoleColors must be added here too, or its round trip goes unchecked.
void ExpectColors(const ConsoleColors &actual, const ConsoleColors &expected, const char *what)
{
    EXPECT_EQ(actual.consoleBackground, expected.consoleBackground) << what;
    EXPECT_EQ(actual.consoleText, expected.consoleText) << what;
    EXPECT_EQ(actual.consoleFocusBackground, expected.consoleFocusBackground) << what;
    EXPECT_EQ(actual.consoleFocusText, expected.consoleFocusText) << what;
    EXPECT_EQ(actual.commandBackground, expected.commandBackground) << what;
    EXPECT_EQ(actual.commandText, expected.commandText) << what;
    EXPECT_EQ(actual.form, expected.form) << what;
}

TEST_F(ProfileEntriesTest, EmptyProfileGivesTheDefaults)
{
    // Colours are 0x00BBGGRR with red in the low byte, which is why 0x000080 below is dark red and
    // 0xCCFFFF, with blue at 0xCC, is pale yellow.
    const ConsoleColors colors = LoadConsoleColors(kButtonFace);
    EXPECT_EQ(colors.consoleBackground, 0x000000u) << "black";
    EXPECT_EQ(colors.consoleText, 0xFFFFFFu) << "white";
    EXPECT_EQ(colors.consoleFocusBackground, 0xC8C8C8u) << "grey";
    EXPECT_EQ(colors.consoleFocusText, 0x000080u) << "dark red";
    EXPECT_EQ(colors.commandBackground, 0xCCFFFFu) << "pale yellow";
    EXPECT_EQ(colors.commandText, 0x000000u) << "black";
    EXPECT_EQ(colors.form, kButtonFace) << "the caller's button face";
    // A second load with another argument shows that the fallback is not stored by loading: had
    // the first call written 0xF0F0F0 to the profile, this one would return that instead of
    // 0x123456.
    EXPECT_EQ(LoadConsoleColors(0x123456).form, 0x123456u);
    EXPECT_EQ(LoadTransparencyLevel(), 255) << "opaque";
}

TEST_F(ProfileEntriesTest, OneShutdownWritesAllTwelveEntriesInOrder)
{
    // What the view's and the frame's destruction write from an empty profile.
    CFontSetting consoleFont(FontEntries::kSection, FontEntries::kConsole);
    CFontSetting commandFont(FontEntries::kSection, FontEntries::kCommand);
    // One font save accounts for two entries, the description and then the name. The order of
    // these four saves is the order the table below expects, so the two must change together.
    consoleFont.Save();
    commandFont.Save();
    SaveConsoleColors(LoadConsoleColors(kButtonFace));
    SaveTransparencyLevel(LoadTransparencyLevel());

    // Colours are stored as decimal text, so std::to_string gives the expected form: 0xC8C8C8
    // becomes "13158600" and 0x000080 becomes "128".
    const struct {
        const char *section;
        const char *entry;
        std::string value;
    } expected[] = {
        {"Fonts", "Console_Desc", "-11:0:0:0:400:0:0:0:0:1:2:0:34"},
        {"Fonts", "Console_Name", "Lucida Sans Unicode"},
        {"Fonts", "Command_Desc", "-11:0:0:0:400:0:0:0:0:1:2:0:34"},
        {"Fonts", "Command_Name", "Lucida Sans Unicode"},
        {"Colors", "Console background", std::to_string(0x000000)},
        {"Colors", "Console text", std::to_string(0xFFFFFF)},
        {"Colors", "Console focus background", std::to_string(0xC8C8C8)},
        {"Colors", "Console focus Text", std::to_string(0x000080)},
        {"Colors", "Command background", std::to_string(0xCCFFFF)},
        {"Colors", "Command text", std::to_string(0x000000)},
        {"Colors", "Form", std::to_string(kButtonFace)},
        {"Transparency", "Level", "255"},
    };
    const std::string file = ReadProfile();
    // Holds the offset of the entry found last. Starting at 0 means the first entry must also lie
    // beyond the start of the file.
    std::size_t previous = 0;
    for (const auto &e : expected) {
        // Checks the value through the lookup; the search below then checks the same entry as raw
        // text.
        EXPECT_EQ(GetProfileString(e.section, e.entry), e.value) << e.section << "/" << e.entry;
        // Each entry's line, spelt as written, after the one written before it.
        const std::size_t at = file.find("\n" + std::string(e.entry) + "=" + e.value + "\n");
        // Fatal, because npos is the largest size_t: it would pass the order check and, once
        // copied to previous, make the later entries look out of order.
        ASSERT_NE(at, std::string::npos) << e.entry << " is missing from:\n" << file;
        EXPECT_GT(at, previous) << e.entry << " is out of order in:\n" << file;
        previous = at;
    }
}

TEST_F(ProfileEntriesTest, ColorsReadBackAsSavedWhateverTheirValue)
{
    // These values differ from the defaults, so a colour that was not saved cannot pass by loading
    // its default. They include ones above 0x00FFFFFF, and 0x80000000 and 0xFFFFFFFF do not fit a
    // signed int, so the round trip must keep all 32 bits.
    ConsoleColors colors;
    colors.consoleBackground = CLR_AUTOMATIC;
    colors.consoleText = 0xFFFFFFFF;
    colors.consoleFocusBackground = 0x12345678;
    colors.consoleFocusText = 0x00ABCDEF;
    colors.commandBackground = 1;
    colors.commandText = 0x80000000;
    colors.form = 0x7FFFFFFF;
    SaveConsoleColors(colors);
    ExpectColors(LoadConsoleColors(kButtonFace), colors, "after a save");
    EXPECT_NE(ReadProfile().find("\nConsole focus Text="), std::string::npos)
        << "the focused text is written as \"Console focus Text\"";
}

TEST_F(ProfileEntriesTest, TheFocusedTextEntryIsOneEntryWhateverItsCapitals)
{
    // Written by hand, or by an older program, with other capitals: read, and
    // then overwritten in place rather than doubled.
    for (const char *spelling : {"Console focus text", "CONSOLE FOCUS TEXT", "console Focus tExt"}) {
        // Starts over for this spelling. An entry left by the previous pass would keep its own
        // spelling and make the last check fail.
        TestProfile::IsolateConfigHome();
        // The section is in lower case as well, so the load below must ignore capitals in both the
        // section and the entry name.
        WriteProfileInt("colors", spelling, 0x0000FF);
        EXPECT_EQ(LoadConsoleColors(kButtonFace).consoleFocusText, 0x0000FFu) << "case " << spelling;

        ConsoleColors colors;
        colors.consoleFocusText = 0x00FF00;
        SaveConsoleColors(colors);
        EXPECT_EQ(LoadConsoleColors(kButtonFace).consoleFocusText, 0x00FF00u) << "case " << spelling;
        const std::string file = ReadProfile();
        // Lowering the file first makes a second entry count even when its capitals differ from
        // the one written by hand.
        EXPECT_EQ(Occurrences(Lowered(file), "console focus text="), 1u)
            << "one entry, case " << spelling << ":\n" << file;
        // The save must change the value and leave the name alone: "CONSOLE FOCUS TEXT=255"
        // becomes "CONSOLE FOCUS TEXT=65280".
        EXPECT_NE(file.find("\n" + std::string(spelling) + "=" + std::to_string(0x00FF00) + "\n"), std::string::npos)
            << "one line, first spelling kept, case " << spelling << ":\n" << file;
    }
}

TEST_F(ProfileEntriesTest, LevelIsTakenAsStored)
{
    // 300 and -5 lie outside the 0 to 255 range of an opacity and still come back unchanged, so
    // neither saving nor loading clamps. 0 shows that a stored zero is not mistaken for a missing
    // entry.
    for (const int level : {0, 1, 128, 254, 255, 300, -5}) {
        SaveTransparencyLevel(level);
        EXPECT_EQ(LoadTransparencyLevel(), level) << "case " << level;
    }
    // Replaces the -5 left by the loop, so the 255 below can come from the default and not from an
    // earlier save.
    WriteProfileString("Transparency", "Level", "half");
    EXPECT_EQ(LoadTransparencyLevel(), 255) << "text that is no number reads as missing";
}

} // namespace
