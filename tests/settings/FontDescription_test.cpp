// The "_Desc" text form of a font and how a font setting loads it: which
// texts are taken, which leave the setting as it was, and that the reading
// matches the C library's sscanf.

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/Profile.h"
#include "platform_qt/support/LogFontTesting.h"
#include "settings/CFontSetting.h"
#include "settings/FontDescription.h"
#include "support/TestProfile.h"

namespace {

// Checks the colon-separated text of a font in both directions, and the loading of that text by a
// font setting. One table of texts feeds two suites: the first parses each text directly and
// compares the outcome with sscanf, the second stores it in the profile and constructs a setting
// from it, with and without a face name. Each row states the record expected or that the text is
// refused. Separate tests cover writing the text and numbers too large for their fields. The text
// below and DistinctRecord describe the same font and must change together.
constexpr char kDistinct[] = "-20:3:900:-900:700:1:1:1:204:3:4:5:49";

// Leaves the face name alone, because the text carries only numbers; a test that needs a name adds
// it with SetFaceName.
LOGFONT DistinctRecord()
{
    LOGFONT f;
    f.lfHeight = -20;
    f.lfWidth = 3;
    f.lfEscapement = 900;
    f.lfOrientation = -900;
    f.lfWeight = 700;
    f.lfItalic = 1;
    f.lfUnderline = 1;
    f.lfStrikeOut = 1;
    f.lfCharSet = 204;
    f.lfOutPrecision = 3;
    f.lfClipPrecision = 4;
    f.lfQuality = 5;
    f.lfPitchAndFamily = 49;
    return f;
}

// Empty fields are kept: "a::b" gives "a", "" and "b", and an empty text gives one empty field.
std::vector<std::string> FieldsOf(const std::string &text)
{
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (std::size_t colon; (colon = text.find(':', start)) != std::string::npos; start = colon + 1) {
        fields.push_back(text.substr(start, colon - start));
    }
    // What follows the last colon has no colon after it, so the loop does not reach it.
    fields.push_back(text.substr(start));
    return fields;
}

std::string Joined(const std::vector<std::string> &fields)
{
    std::string text;
    for (const std::string &field : fields) {
        // The colon is added once the text is no longer empty, so the first field must not be
        // empty or its colon is lost. The "x" put in the first place below meets this.
        text += (text.empty() ? "" : ":") + field;
    }
    return text;
}

struct DescriptionCase {
    std::string name;
    std::string text;
    std::optional<LOGFONT> numbers; // nothing: the text is refused
};

std::vector<DescriptionCase> DescriptionCases()
{
    LOGFONT defaults = DefaultLogFontRecord();
    // Parsing yields no face name, so the default one is removed before the record serves as an
    // expected result.
    SetFaceName(defaults, "");
    LOGFONT byte300 = DistinctRecord();
    byte300.lfCharSet = 44;
    // A text is taken when thirteen numbers can be read from its start; whatever follows the
    // thirteenth is ignored. As with %d, blanks and a plus sign may come before a number, but a
    // blank before a colon stops the reading, so "-20 :3" fails after one number.
    std::vector<DescriptionCase> cases = {
        {"default record", "-11:0:0:0:400:0:0:0:0:1:2:0:34", defaults},
        {"distinct record", kDistinct, DistinctRecord()},
        {"twelve numbers", "-20:3:900:-900:700:1:1:1:204:3:4:5", std::nullopt},
        {"twelve numbers and a colon", "-20:3:900:-900:700:1:1:1:204:3:4:5:", std::nullopt},
        {"fourteen numbers", std::string(kDistinct) + ":77", DistinctRecord()},
        {"trailing text", std::string(kDistinct) + " points", DistinctRecord()},
        {"trailing letters on the last number", std::string(kDistinct) + "abc", DistinctRecord()},
        {"leading blanks and signs", " \t-20:+3: 900:\n-900:+700:1:  1:+1:204:3:4:5:  +49", DistinctRecord()},
        {"byte field stored as 300", "-20:3:900:-900:700:1:1:1:300:3:4:5:49", byte300},
        {"blank before a colon", "-20 :3:900:-900:700:1:1:1:204:3:4:5:49", std::nullopt},
        {"two colons", "-20::3:900:-900:700:1:1:1:204:3:4:5:49", std::nullopt},
        {"other separator", "-20;3;900;-900;700;1;1;1;204;3;4;5;49", std::nullopt},
        {"sign without digits", "-20:3:900:-900:700:1:1:1:204:3:4:5:-", std::nullopt},
        {"empty", "", std::nullopt},
    };
    // A non-number in each of the thirteen places.
    for (std::size_t place = 0; place < 13; ++place) {
        // Split afresh in each round so that exactly one place is wrong: the first text is
        // "x:3:900:...", the last ends in ":5:x".
        std::vector<std::string> fields = FieldsOf(kDistinct);
        fields[place] = "x";
        cases.push_back({"non-number in place " + std::to_string(place + 1), Joined(fields), std::nullopt});
    }
    return cases;
}

class FontDescriptionTest : public ::testing::TestWithParam<DescriptionCase> {};

TEST_P(FontDescriptionTest, ParsesAsSscanfWithThirteenNumbers)
{
    const DescriptionCase &c = GetParam();
    const std::optional<LOGFONT> parsed = ParseFontDescription(c.text);
    // Has to stop the test on a mismatch, because the expected record is dereferenced next
    // whenever parsing succeeded.
    ASSERT_EQ(parsed.has_value(), c.numbers.has_value()) << "case " << c.name << ": " << c.text;
    if (parsed) {
        EXPECT_EQ(*parsed, *c.numbers) << "case " << c.name;
    }

    // The C library reads it the same way.
    int n[13];
    // Returns the count of numbers stored, or EOF for the empty text, so only 13 means complete.
    // The array is not initialized, and its entries are read only after that count is confirmed.
    const int converted = std::sscanf(c.text.c_str(), "%d:%d:%d:%d:%d:%d:%d:%d:%d:%d:%d:%d:%d",
                                      &n[0], &n[1], &n[2], &n[3], &n[4], &n[5], &n[6], &n[7], &n[8],
                                      &n[9], &n[10], &n[11], &n[12]);
    EXPECT_EQ(converted == 13, parsed.has_value()) << "case " << c.name;
    if (parsed && converted == 13) {
        EXPECT_EQ(parsed->lfHeight, n[0]) << "case " << c.name;
        EXPECT_EQ(parsed->lfWeight, n[4]) << "case " << c.name;
        // The cast keeps the low eight bits of what sscanf read, as the record does: 300 becomes
        // 44.
        EXPECT_EQ(parsed->lfCharSet, BYTE(n[8])) << "case " << c.name;
    }
}

// The same texts in the profile, with and without a face name: a setting
// takes the description only when it is complete and the name is there.
class FontSettingLoadTest
    : public ::testing::TestWithParam<std::tuple<DescriptionCase, bool>>
{
protected:
    void SetUp() override
    {
        // Each parameter gets its own empty profile. A name left from an earlier case would
        // otherwise turn a "without name" case into one with a name.
        TestProfile::IsolateConfigHome();
        SetRegistryKey(kDefaultRegistryKey);
    }
};

TEST_P(FontSettingLoadTest, TakesOnlyACompleteDescriptionWithAName)
{
    const auto &[c, withName] = GetParam();
    WriteProfileString("Fonts", "Console_Desc", c.text.c_str());
    // Without a name the entry is left out altogether, not written as an empty string.
    if (withName) {
        WriteProfileString("Fonts", "Console_Name", "DejaVu Sans");
    }
    const CFontSetting setting("Fonts", "Console");
    // The default is the expected outcome unless both halves are present; a valid description
    // alone must not change even the size.
    LOGFONT expected = DefaultLogFontRecord();
    if (c.numbers && withName) {
        expected = *c.numbers;
        SetFaceName(expected, "DejaVu Sans");
    }
    EXPECT_EQ(setting.GetLogFont(), expected)
        << "case " << c.name << (withName ? " with" : " without") << " a name";
}

// GoogleTest accepts only letters, digits and underscores in these names and needs them unique, so
// the readable case name is converted first.
std::string CaseName(const ::testing::TestParamInfo<DescriptionCase> &info)
{
    return TestNameOf(info.param.name);
}

INSTANTIATE_TEST_SUITE_P(Table, FontDescriptionTest, ::testing::ValuesIn(DescriptionCases()), CaseName);

// Combine pairs each text with false and true, so the suffix is needed to keep the two names
// apart. The parameter is a tuple here, which is why CaseName cannot be used.
INSTANTIATE_TEST_SUITE_P(Table, FontSettingLoadTest,
                         ::testing::Combine(::testing::ValuesIn(DescriptionCases()), ::testing::Bool()),
                         [](const auto &info) {
                             return TestNameOf(std::get<0>(info.param).name)
                                 + (std::get<1>(info.param) ? "_with_name" : "_without_name");
                         });

TEST(FontDescriptionFormatTest, WritesSignedFieldsAndBytesAsUnsigned)
{
    LOGFONT f = DistinctRecord();
    EXPECT_EQ(FormatFontDescription(f), kDistinct);
    EXPECT_EQ(FormatFontDescription(DefaultLogFontRecord()), "-11:0:0:0:400:0:0:0:0:1:2:0:34");
    // The smallest and largest 32-bit values test the signed fields, while 255 and 128 would print
    // as -1 and -128 if a byte were treated as signed.
    f.lfHeight = INT32_MIN;
    f.lfWeight = INT32_MAX;
    f.lfItalic = 255;
    f.lfPitchAndFamily = 128;
    const std::string text = FormatFontDescription(f);
    EXPECT_EQ(text, "-2147483648:3:900:-900:2147483647:255:1:1:204:3:4:5:128");
    const std::optional<LOGFONT> back = ParseFontDescription(text);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, f) << "the extremes read back as written";
}

TEST(FontDescriptionOverflowTest, KeepsTheLowBitsAsGlibcDoes)
{
    // Numbers past 32 bits: glibc reads them as a long and stores the low 32
    // bits of it; a byte field then keeps its low eight.
    const char *texts[] = {
        "4294967285:0:0:0:400:0:0:0:0:1:2:0:34",
        "-4294967297:0:0:0:400:0:0:0:256:1:2:0:-1",
        "99999999999999999999999:0:0:0:-99999999999999999999999:0:0:0:0:1:2:0:34",
    };
    // With a 64-bit long, 4294967285 is 2^32 - 11 and becomes -11, and -4294967297 becomes -1. The
    // 23-digit numbers are first limited to the range of long, whose low 32 bits then give -1 for
    // the positive one and 0 for the negative one. In the byte fields, 256 becomes 0 and -1
    // becomes 255.
    for (const char *text : texts) {
        int n[13];
        // All thirteen must be read before the array is used; the expected values below come from
        // the C library itself, not from constants.
        ASSERT_EQ(std::sscanf(text, "%d:%d:%d:%d:%d:%d:%d:%d:%d:%d:%d:%d:%d", &n[0], &n[1], &n[2],
                              &n[3], &n[4], &n[5], &n[6], &n[7], &n[8], &n[9], &n[10], &n[11], &n[12]),
                  13);
        const std::optional<LOGFONT> parsed = ParseFontDescription(text);
        ASSERT_TRUE(parsed) << "case " << text;
        EXPECT_EQ(parsed->lfHeight, n[0]) << "case " << text;
        EXPECT_EQ(parsed->lfWeight, n[4]) << "case " << text;
        EXPECT_EQ(parsed->lfCharSet, BYTE(n[8])) << "case " << text;
        EXPECT_EQ(parsed->lfPitchAndFamily, BYTE(n[12])) << "case " << text;
    }
}

} // namespace
