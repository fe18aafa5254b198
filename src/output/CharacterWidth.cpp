#include "output/CharacterWidth.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <vector>

#include <langinfo.h>
#include <locale.h>
#include <wchar.h>

#include <QChar>

namespace {

// Every wide character is in planes 0 to 3; plane 14 holds the tags and the
// variation selectors that take no cell. The table covers both, two bits a
// character; everything else takes one cell.
constexpr char32_t kLowPlanesEnd = 0x40000;
constexpr char32_t kPlane14 = 0xE0000;
constexpr char32_t kPlane14End = 0xE1000;
constexpr std::size_t kTableSize = kLowPlanesEnd + (kPlane14End - kPlane14);

struct Range {
    char32_t first;
    char32_t last;
};

// East Asian Wide and Fullwidth characters.
constexpr Range kWide[] = {
    {0x1100, 0x115F},   {0x231A, 0x231B},   {0x2329, 0x232A},   {0x23E9, 0x23EC},   {0x23F0, 0x23F0},
    {0x23F3, 0x23F3},   {0x25FD, 0x25FE},   {0x2614, 0x2615},   {0x2648, 0x2653},   {0x267F, 0x267F},
    {0x2693, 0x2693},   {0x26A1, 0x26A1},   {0x26AA, 0x26AB},   {0x26BD, 0x26BE},   {0x26C4, 0x26C5},
    {0x26CE, 0x26CE},   {0x26D4, 0x26D4},   {0x26EA, 0x26EA},   {0x26F2, 0x26F3},   {0x26F5, 0x26F5},
    {0x26FA, 0x26FA},   {0x26FD, 0x26FD},   {0x2705, 0x2705},   {0x270A, 0x270B},   {0x2728, 0x2728},
    {0x274C, 0x274C},   {0x274E, 0x274E},   {0x2753, 0x2755},   {0x2757, 0x2757},   {0x2795, 0x2797},
    {0x27B0, 0x27B0},   {0x27BF, 0x27BF},   {0x2B1B, 0x2B1C},   {0x2B50, 0x2B50},   {0x2B55, 0x2B55},
    {0x2E80, 0x303E},   {0x3041, 0x33FF},   {0x3400, 0x4DFF},   {0x4E00, 0x9FFF},   {0xA000, 0xA4CF},
    {0xA960, 0xA97F},   {0xAC00, 0xD7A3},   {0xF900, 0xFAFF},   {0xFE10, 0xFE19},   {0xFE30, 0xFE6F},
    {0xFF00, 0xFF60},   {0xFFE0, 0xFFE6},   {0x16FE0, 0x16FE4}, {0x16FF0, 0x16FF1}, {0x17000, 0x18CD5},
    {0x18D00, 0x18D08}, {0x1AFF0, 0x1AFFE}, {0x1B000, 0x1B122}, {0x1B150, 0x1B152}, {0x1B164, 0x1B167},
    {0x1B170, 0x1B2FB}, {0x1F004, 0x1F004}, {0x1F0CF, 0x1F0CF}, {0x1F18E, 0x1F18E}, {0x1F191, 0x1F19A},
    {0x1F200, 0x1F202}, {0x1F210, 0x1F23B}, {0x1F240, 0x1F248}, {0x1F250, 0x1F251}, {0x1F260, 0x1F265},
    {0x1F300, 0x1F320}, {0x1F32D, 0x1F335}, {0x1F337, 0x1F37C}, {0x1F37E, 0x1F393}, {0x1F3A0, 0x1F3CA},
    {0x1F3CF, 0x1F3D3}, {0x1F3E0, 0x1F3F0}, {0x1F3F4, 0x1F3F4}, {0x1F3F8, 0x1F43E}, {0x1F440, 0x1F440},
    {0x1F442, 0x1F4FC}, {0x1F4FF, 0x1F53D}, {0x1F54B, 0x1F54E}, {0x1F550, 0x1F567}, {0x1F57A, 0x1F57A},
    {0x1F595, 0x1F596}, {0x1F5A4, 0x1F5A4}, {0x1F5FB, 0x1F64F}, {0x1F680, 0x1F6C5}, {0x1F6CC, 0x1F6CC},
    {0x1F6D0, 0x1F6D2}, {0x1F6D5, 0x1F6D7}, {0x1F6DC, 0x1F6DF}, {0x1F6EB, 0x1F6EC}, {0x1F6F4, 0x1F6FC},
    {0x1F7E0, 0x1F7EB}, {0x1F7F0, 0x1F7F0}, {0x1F90C, 0x1F93A}, {0x1F93C, 0x1F945}, {0x1F947, 0x1F9FF},
    {0x1FA70, 0x1FAFF}, {0x20000, 0x2FFFD}, {0x30000, 0x3FFFD},
};

bool InRanges(const Range *begin, const Range *end, char32_t code)
{
    const Range *after = std::upper_bound(begin, end, code, [](char32_t c, const Range &r) { return c < r.first; });
    return after != begin && code <= (after - 1)->last;
}

// The C library's widths, read under a UTF-8 locale of this thread's own
// for as long as it takes, so the program's locale is neither needed nor
// changed. Empty when the C library has no UTF-8 locale.
std::vector<std::uint8_t> ReadLibraryWidths()
{
    locale_t utf8 = nullptr;
    for (const char *name : {"C.UTF-8", "C.utf8", "en_US.UTF-8"}) {
        utf8 = newlocale(LC_CTYPE_MASK, name, locale_t(nullptr));
        if (utf8 != nullptr && std::strcmp(nl_langinfo_l(CODESET, utf8), "UTF-8") == 0) {
            break;
        }
        if (utf8 != nullptr) {
            freelocale(utf8);
            utf8 = nullptr;
        }
    }
    if (utf8 == nullptr) {
        return {};
    }
    std::vector<std::uint8_t> packed(kTableSize / 4);
    const locale_t previous = uselocale(utf8);
    for (std::size_t index = 0; index < kTableSize; ++index) {
        const char32_t code = index < kLowPlanesEnd ? char32_t(index) : char32_t(kPlane14 + index - kLowPlanesEnd);
        // Unassigned and other non-printable characters (-1) take a cell,
        // as the replacement character would.
        const int width = wcwidth(wchar_t(code));
        const unsigned value = width == 0 ? 0 : width == 2 ? 2 : 1;
        packed[index / 4] |= std::uint8_t(value << (index % 4 * 2));
    }
    uselocale(previous);
    freelocale(utf8);
    return packed;
}

struct WidthTable {
    std::vector<std::uint8_t> packed = ReadLibraryWidths();
};

} // namespace

int BuiltInCellWidth(char32_t code)
{
    if (code < 0x300) {
        return 1;
    }
    if ((code >= 0x1160 && code <= 0x11FF) || (code >= 0xD7B0 && code <= 0xD7FF)) {
        return 0; // Hangul vowels and final consonants join the syllable's start
    }
    switch (QChar::category(code)) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_Enclosing:
        return 0;
    case QChar::Other_Format:
        return code == 0x00AD ? 1 : 0;
    default:
        break;
    }
    return InRanges(std::begin(kWide), std::end(kWide), code) ? 2 : 1;
}

int LookUpCellWidth(char32_t code)
{
    static const WidthTable table;
    if (table.packed.empty()) {
        return BuiltInCellWidth(code);
    }
    std::size_t index = 0;
    if (code < kLowPlanesEnd) {
        index = code;
    } else if (code >= kPlane14 && code < kPlane14End) {
        index = kLowPlanesEnd + (code - kPlane14);
    } else {
        return 1;
    }
    return (table.packed[index / 4] >> (index % 4 * 2)) & 3;
}
