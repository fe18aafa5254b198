#pragma once

#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include <QString>

// One line of the pane as Qt draws it: the line's UTF-8 text decoded to
// UTF-16, with the mapping between the two, since the store, search and
// selection count bytes of UTF-8 while layouts count UTF-16 units. Bytes
// that are not valid UTF-8 show as U+FFFD, as the terminal decoder shows them.
class LineText
{
public:
    LineText() = default;
    explicit LineText(std::string_view utf8);

    const QString &Text() const { return m_text; }
    std::uint32_t ByteLength() const { return m_byteLength; }

    // The UTF-16 index of the character that starts at or contains `byte`;
    // the text's length for an offset at or past the end.
    int IndexOfByte(std::uint32_t byte) const;
    // The byte offset of the character at UTF-16 index `index` (a low
    // surrogate counts as its pair's start); the byte length past the end.
    std::uint32_t ByteOfIndex(int index) const;

    // The byte offset of the character after / before the one at `byte`.
    std::uint32_t NextCharacter(std::uint32_t byte) const;
    std::uint32_t PreviousCharacter(std::uint32_t byte) const;

    // The bytes [start, end) of the word (letters, digits, '_') at `byte`,
    // or of the run of blanks there, or of the single other character.
    std::pair<std::uint32_t, std::uint32_t> WordAt(std::uint32_t byte) const;

private:
    QString m_text;
    std::uint32_t m_byteLength = 0;
    // Empty while every character is one byte and one unit; else the byte
    // offset of each UTF-16 unit, plus the byte length at the end.
    std::vector<std::uint32_t> m_byteOfIndex;
};
