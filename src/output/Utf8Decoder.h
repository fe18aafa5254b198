#pragma once

#include <cstdint>

// Decodes UTF-8 one byte at a time, across chunk boundaries. A byte that
// cannot continue or start a character gives U+FFFD once per maximal
// invalid sequence, as browsers and Qt do, and the bytes after it are never
// lost: a byte that breaks a sequence is decoded again on its own.
class Utf8Decoder
{
public:
    static constexpr char32_t kReplacement = 0xFFFD;
    static constexpr char32_t kNone = 0xFFFFFFFF;

    // The character that `byte` completes, kNone while one is incomplete.
    // `again` is set when `byte` must be fed once more (it ended an invalid
    // sequence, which came out as U+FFFD).
    char32_t Feed(unsigned char byte, bool &again);
    bool Pending() const { return m_needed != 0; }
    void Reset() { *this = Utf8Decoder(); }

private:
    char32_t m_code = 0;
    std::uint8_t m_needed = 0;
    std::uint8_t m_lower = 0x80;
    std::uint8_t m_upper = 0xBF;
};
