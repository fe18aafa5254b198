/*
 * Picks the shortest UTF-8 form by the code's range and adds no terminating null.
 */
#pragma once

#include <cstddef>

// Writes `code` as UTF-8 to `out` (room for 4 bytes); returns how many bytes.
inline std::size_t EncodeUtf8(char32_t code, char *out)
{
    if (code < 0x80) {
        out[0] = char(code);
        return 1;
    }
    if (code < 0x800) {
        out[0] = char(0xC0 | (code >> 6));
        out[1] = char(0x80 | (code & 0x3F));
        return 2;
    }
    if (code < 0x10000) {
        // 0x20AC splits into 0x2, 0x02 and 0x2C, giving E2 82 AC.
        out[0] = char(0xE0 | (code >> 12));
        out[1] = char(0x80 | ((code >> 6) & 0x3F));
        out[2] = char(0x80 | (code & 0x3F));
        return 3;
    }
    // Three bits fit beside 0xF0; 0x10FFFF, the highest code point, puts 4 there.
    out[0] = char(0xF0 | (code >> 18));
    out[1] = char(0x80 | ((code >> 12) & 0x3F));
    out[2] = char(0x80 | ((code >> 6) & 0x3F));
    out[3] = char(0x80 | (code & 0x3F));
    return 4;
}
