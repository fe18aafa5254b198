/*
 * Converts a font record to and from the colon-separated numbers kept in the profile. Parsing
 * walks a string_view: ReadNumber consumes one number from its front, ParseFontDescription
 * consumes the colon between two, and the record is filled only after all thirteen have been read,
 * so a bad text never yields a partial font. Formatting writes the same fields in the same order.
 */
#include "settings/FontDescription.h"

#include <array>
#include <cstdint>
#include <limits>

namespace {

constexpr int kFieldCount = 13;

bool IsCSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// One "%d" at `text`: on success the number (as the 64-bit value strtol
// would give, saturated) and what follows it.
std::optional<std::int64_t> ReadNumber(std::string_view &text)
{
    std::size_t at = 0;
    while (at < text.size() && IsCSpace(text[at])) {
        ++at;
    }
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        negative = text[at] == '-';
        ++at;
    }
    const std::size_t digitsStart = at;
    // 2^63, the magnitude of the lowest 64-bit number and one more than the highest. The digits
    // are gathered unsigned so that this value fits.
    constexpr std::uint64_t kLimit = std::uint64_t(std::numeric_limits<std::int64_t>::max()) + 1;
    std::uint64_t magnitude = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
        // Past the 64-bit range the value only needs to stay out of range.
        if (magnitude > kLimit / 10) {
            // This value is itself above kLimit / 10, so further digits end up here again and the
            // magnitude can't wrap round to a small number.
            magnitude = kLimit + 1;
        } else {
            magnitude = magnitude * 10 + std::uint64_t(text[at] - '0');
        }
    }
    // Blank text or a lone sign has no digits; `text` is then left unconsumed.
    if (at == digitsStart) {
        return std::nullopt;
    }
    text.remove_prefix(at);
    if (negative) {
        return magnitude >= kLimit ? std::numeric_limits<std::int64_t>::min() : -std::int64_t(magnitude);
    }
    return magnitude >= kLimit ? std::numeric_limits<std::int64_t>::max() : std::int64_t(magnitude);
}

LONG Low32Bits(std::int64_t value)
{
    // Going through unsigned types makes the cut modular: 4294967285 keeps the same low 32 bits as
    // -11.
    return LONG(std::uint32_t(std::uint64_t(value)));
}

BYTE Low8Bits(std::int64_t value)
{
    // 256 becomes 0, and -1 becomes 255.
    return BYTE(std::uint64_t(value) & 0xFF);
}

} // namespace

std::optional<LOGFONT> ParseFontDescription(std::string_view text)
{
    std::array<std::int64_t, kFieldCount> numbers{};
    for (int field = 0; field < kFieldCount; ++field) {
        if (field > 0) {
            // The colon must follow the digits directly, while ReadNumber skips white space after
            // it: "-11: 0" reads on, "-11 :0" is refused.
            if (text.empty() || text.front() != ':') {
                return std::nullopt;
            }
            text.remove_prefix(1);
        }
        const std::optional<std::int64_t> number = ReadNumber(text);
        if (!number) {
            return std::nullopt;
        }
        numbers[std::size_t(field)] = *number;
    }
    LOGFONT logFont;
    logFont.lfHeight = Low32Bits(numbers[0]);
    logFont.lfWidth = Low32Bits(numbers[1]);
    logFont.lfEscapement = Low32Bits(numbers[2]);
    logFont.lfOrientation = Low32Bits(numbers[3]);
    logFont.lfWeight = Low32Bits(numbers[4]);
    logFont.lfItalic = Low8Bits(numbers[5]);
    logFont.lfUnderline = Low8Bits(numbers[6]);
    logFont.lfStrikeOut = Low8Bits(numbers[7]);
    logFont.lfCharSet = Low8Bits(numbers[8]);
    logFont.lfOutPrecision = Low8Bits(numbers[9]);
    logFont.lfClipPrecision = Low8Bits(numbers[10]);
    logFont.lfQuality = Low8Bits(numbers[11]);
    logFont.lfPitchAndFamily = Low8Bits(numbers[12]);
    return logFont;
}

std::string FormatFontDescription(const LOGFONT &logFont)
{
    std::string text;
    const auto add = [&text](long long number) {
        if (!text.empty()) {
            text += ':';
        }
        text += std::to_string(number);
    };
    // The order of these calls must match the indices in ParseFontDescription, or a saved font
    // would load with its fields exchanged.
    add(logFont.lfHeight);
    add(logFont.lfWidth);
    add(logFont.lfEscapement);
    add(logFont.lfOrientation);
    add(logFont.lfWeight);
    for (const BYTE field : {logFont.lfItalic, logFont.lfUnderline, logFont.lfStrikeOut,
                             logFont.lfCharSet, logFont.lfOutPrecision, logFont.lfClipPrecision,
                             logFont.lfQuality, logFont.lfPitchAndFamily}) {
        add(field);
    }
    return text;
}
