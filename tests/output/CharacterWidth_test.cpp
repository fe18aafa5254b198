#include "output/CharacterWidth.h"

#include <clocale>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

namespace {

struct WidthCase {
    const char *name;
    char32_t code;
    int width;
};

// The C library's table and the built-in one agree on each of these.
const WidthCase kWidthCases[] = {
    {"ascii_letter", U'a', 1},
    {"latin_1", 0xE9, 1},
    {"soft_hyphen", 0xAD, 1},
    {"greek", 0x3B1, 1},
    {"box_drawing", 0x2500, 1},
    {"euro_sign", 0x20AC, 1},
    {"combining_acute", 0x301, 0},
    {"combining_enclosing_circle", 0x20DD, 0},
    {"zero_width_space", 0x200B, 0},
    {"zero_width_joiner", 0x200D, 0},
    {"variation_selector_16", 0xFE0F, 0},
    {"hangul_vowel_jamo", 0x1161, 0},
    {"hangul_initial_jamo", 0x1100, 2},
    {"cjk_ideograph", 0x4E2D, 2},
    {"hiragana", 0x3042, 2},
    {"hangul_syllable", 0xAC00, 2},
    {"ideographic_space", 0x3000, 2},
    {"fullwidth_exclamation", 0xFF01, 2},
    {"halfwidth_katakana", 0xFF76, 1},
    {"fullwidth_won", 0xFFE6, 2},
    {"watch_emoji", 0x231A, 2},
    {"umbrella_emoji", 0x2614, 2},
    {"grinning_face", 0x1F600, 2},
    {"rocket", 0x1F680, 2},
    {"regional_indicator", 0x1F1E6, 1},
    {"cjk_extension_b", 0x20000, 2},
    {"cjk_extension_g", 0x30000, 2},
    {"tag_character", 0xE0041, 0},
    {"variation_selector_supplement", 0xE0100, 0},
    {"unassigned", 0x378, 1},
    {"private_use_plane_15", 0xF0000, 1},
    {"last_code_point", 0x10FFFF, 1},
};

class CharacterWidthCases : public ::testing::TestWithParam<WidthCase> { };

TEST_P(CharacterWidthCases, LibraryAndBuiltInTablesAgree)
{
    const WidthCase &c = GetParam();
    EXPECT_EQ(CellWidth(c.code), c.width) << "the C library's";
    EXPECT_EQ(BuiltInCellWidth(c.code), c.width) << "the built-in table";
}

INSTANTIATE_TEST_SUITE_P(Characters, CharacterWidthCases, ::testing::ValuesIn(kWidthCases),
                         [](const auto &info) { return std::string(info.param.name); });

// The widths do not depend on the program's locale: the table is read
// under a UTF-8 locale of its own, and the program's is left as it was. A
// fresh process of this test makes sure the table is first read there.
TEST(CharacterWidth, DoesNotDependOnOrChangeTheProgramsLocale)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            std::setlocale(LC_ALL, "C");
            const bool bWidths = CellWidth(0x4E2D) == 2 && CellWidth(0x301) == 0 && CellWidth(U'a') == 1;
            const bool bLocaleKept = std::string(std::setlocale(LC_CTYPE, nullptr)) == "C";
            std::exit(bWidths && bLocaleKept ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
