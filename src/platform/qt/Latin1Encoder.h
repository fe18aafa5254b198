#pragma once

#include <cstddef>
#include <cstdint>

#include <QByteArray>

// UTF-8 to ISO 8859-1, as the X selection target STRING is: a character
// past U+00FF, and each ill-formed part of the input, becomes '?'. The text
// arrives in chunks cut anywhere: a character split between two calls is
// carried over to the next.
class Latin1Encoder
{
public:
    // Appends the Latin-1 form of `size` bytes at `utf8` to `out`. With
    // `last`, a character left unfinished at the end counts as ill-formed.
    void Encode(const char *utf8, std::size_t size, bool last, QByteArray &out);

private:
    // The continuation bytes the character under way still needs, what it
    // holds so far, and the range its next byte must fall in.
    int m_needed = 0;
    std::uint32_t m_codePoint = 0;
    unsigned char m_lowest = 0x80;
    unsigned char m_highest = 0xBF;
};
