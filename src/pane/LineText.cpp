/*
 * Decodes one line to UTF-16 and keeps a table from each UTF-16 unit to the byte where its
 * character starts. The constructor builds both, and the other methods only read them. Byte
 * offsets go through IndexOfByte, the step or word search then works on UTF-16 units, and
 * ByteOfIndex turns the result back. Pure ASCII needs no table, because there a byte offset and an
 * index are equal.
 */
#include "pane/LineText.h"

#include <algorithm>

#include "output/Utf8Decoder.h"

namespace {

bool IsWordCharacter(QChar c)
{
    // Both halves of a surrogate pair count, so WordAt, which moves one unit at a time, cannot
    // stop inside a pair.
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c.isMark() || c.isSurrogate();
}

} // namespace

LineText::LineText(std::string_view utf8)
    : m_byteLength(std::uint32_t(utf8.size()))
{
    const bool ascii = std::all_of(utf8.begin(), utf8.end(), [](char c) { return (c & 0x80) == 0; });
    if (ascii) {
        m_text = QString::fromLatin1(utf8.data(), qsizetype(utf8.size()));
        return;
    }
    m_text.reserve(qsizetype(utf8.size()));
    m_byteOfIndex.reserve(utf8.size() + 1);
    const auto append = [this](char32_t code, std::size_t start) {
        if (code >= 0x10000) {
            m_text.append(QChar::highSurrogate(code));
            m_text.append(QChar::lowSurrogate(code));
            // Both units of a pair get the same offset, which is how IndexOfByte and ByteOfIndex
            // find the pair's start.
            m_byteOfIndex.push_back(std::uint32_t(start));
        } else {
            m_text.append(QChar(char16_t(code)));
        }
        m_byteOfIndex.push_back(std::uint32_t(start));
    };
    Utf8Decoder decoder;
    std::size_t start = 0;
    for (std::size_t at = 0; at < utf8.size(); ++at) {
        bool again = false;
        const char32_t code = decoder.Feed(static_cast<unsigned char>(utf8[at]), again);
        if (code == Utf8Decoder::kNone) {
            continue;
        }
        append(code, start);
        if (again) {
            // The byte that broke the sequence starts the next character.
            start = at;
            // Undoes the loop's increment so the same byte is fed again: C3 41 gives a replacement
            // at byte 0, then A at byte 1.
            --at;
        } else {
            start = at + 1;
        }
    }
    if (decoder.Pending()) {
        append(Utf8Decoder::kReplacement, start);
    }
    m_byteOfIndex.push_back(m_byteLength);
}

int LineText::IndexOfByte(std::uint32_t byte) const
{
    if (m_byteOfIndex.empty()) {
        return int(std::min(byte, m_byteLength));
    }
    if (byte >= m_byteLength) {
        return int(m_text.size());
    }
    // The last unit that starts at or before `byte`, then the first of its pair.
    auto it = std::upper_bound(m_byteOfIndex.begin(), m_byteOfIndex.end() - 1, byte);
    // For bytes 61 C3 A9 the table is 0, 1, 3; byte 2 lies inside the second character, and the
    // search gives index 1.
    int index = int(it - m_byteOfIndex.begin()) - 1;
    while (index > 0 && m_byteOfIndex[std::size_t(index - 1)] == m_byteOfIndex[std::size_t(index)]) {
        --index;
    }
    return std::max(index, 0);
}

std::uint32_t LineText::ByteOfIndex(int index) const
{
    if (index <= 0) {
        return 0;
    }
    if (index >= m_text.size()) {
        return m_byteLength;
    }
    return m_byteOfIndex.empty() ? std::uint32_t(index) : m_byteOfIndex[std::size_t(index)];
}

std::uint32_t LineText::NextCharacter(std::uint32_t byte) const
{
    int index = IndexOfByte(byte);
    if (index >= m_text.size()) {
        return m_byteLength;
    }
    index += m_text[index].isHighSurrogate() ? 2 : 1;
    return ByteOfIndex(index);
}

std::uint32_t LineText::PreviousCharacter(std::uint32_t byte) const
{
    const int index = IndexOfByte(byte);
    if (index <= 0) {
        return 0;
    }
    // The unit before may be a low surrogate, whose table entry is already its pair's first byte.
    return ByteOfIndex(index - 1);
}

std::pair<std::uint32_t, std::uint32_t> LineText::WordAt(std::uint32_t byte) const
{
    const int at = IndexOfByte(byte);
    if (at >= m_text.size()) {
        return {m_byteLength, m_byteLength};
    }
    const auto sameKind = [&](QChar c) {
        const QChar here = m_text[at];
        if (IsWordCharacter(here)) {
            return IsWordCharacter(c);
        }
        if (here.isSpace()) {
            return c.isSpace();
        }
        // Any other character matches nothing, not even its own kind, so it is returned alone.
        return false;
    };
    int start = at;
    int end = at + (m_text[at].isHighSurrogate() ? 2 : 1);
    while (start > 0 && sameKind(m_text[start - 1])) {
        --start;
    }
    while (end < m_text.size() && sameKind(m_text[end])) {
        ++end;
    }
    return {ByteOfIndex(start), ByteOfIndex(end)};
}
