/*
 * Edits one line of UTF-8 text at a cursor held as a byte offset, a column counted in characters
 * and a number of pending blanks. Blanks are pending only while the offset is at the text's end.
 * Writes and partial erases go through Replace, which changes text and spans together; bytes in
 * the default style have no span.
 */
#include "output/CursorLine.h"

#include <algorithm>

namespace {

bool IsContinuation(char byte)
{
    // Later bytes of a UTF-8 character look like 10xxxxxx: 0xA9 & 0xC0 is 0x80, while "A" (0x41)
    // gives 0x40.
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

} // namespace

void CursorLine::Write(std::string_view text, std::size_t characters, const TextStyle &style)
{
    if (CursorAtEnd()) {
        AddPadding();
        Replace(m_line.text.size(), m_line.text.size(), text, style);
    } else {
        Replace(m_cursor, CharacterEnd(m_cursor, characters), text, style);
    }
    m_cursor += text.size();
    // The caller's count must match the characters in `text`, or column and offset drift apart.
    m_column += characters;
}

void CursorLine::CarriageReturn()
{
    m_cursor = 0;
    m_column = 0;
    m_padding = 0;
}

void CursorLine::Backspace()
{
    if (m_column == 0) {
        return;
    }
    --m_column;
    // Pending blanks have no bytes, so the offset stays.
    if (m_padding > 0) {
        --m_padding;
        return;
    }
    do {
        --m_cursor;
    } while (m_cursor > 0 && IsContinuation(m_line.text[m_cursor]));
}

void CursorLine::Tab()
{
    // From a tab stop it goes on to the next: column 3 gives 8, column 8 gives 16.
    const std::size_t target = (m_column / 8 + 1) * 8;
    while (m_column < target && !CursorAtEnd()) {
        m_cursor = CharacterEnd(m_cursor, 1);
        ++m_column;
    }
    // Adds nothing if the target was reached inside the text.
    m_padding += target - m_column;
    m_column = target;
}

void CursorLine::EraseToEnd()
{
    if (CursorAtEnd()) {
        return;
    }
    Replace(m_cursor, m_line.text.size(), {}, TextStyle{});
}

void CursorLine::EraseToStart()
{
    if (CursorAtEnd()) {
        EraseAll();
        return;
    }
    const std::size_t end = CharacterEnd(m_cursor, 1);
    Replace(0, end, std::string(m_column + 1, ' '), TextStyle{});
    // Blanks are one byte each, so offset and column become equal: in "éab" with the cursor on
    // "a", the offset goes from 2 to 1.
    m_cursor = m_column;
}

void CursorLine::EraseAll()
{
    m_line.text.clear();
    m_line.spans.clear();
    m_cursor = 0;
    m_padding = m_column;
}

void CursorLine::Clear()
{
    m_line.text.clear();
    m_line.spans.clear();
    CarriageReturn();
}

// Where the `characters` characters from `offset` end (at most the text's
// end).
std::size_t CursorLine::CharacterEnd(std::size_t offset, std::size_t characters) const
{
    const std::string &text = m_line.text;
    for (; characters > 0 && offset < text.size(); --characters) {
        do {
            ++offset;
        } while (offset < text.size() && IsContinuation(text[offset]));
    }
    return offset;
}

void CursorLine::AddPadding()
{
    if (m_padding > 0) {
        // No span is added, so the blanks stay in the default style.
        m_line.text.append(m_padding, ' ');
        m_cursor = m_line.text.size();
        m_padding = 0;
    }
}

// Puts `text` in `style` in place of bytes [start, end) and keeps the spans
// in order, shifted and cut as needed. Appending in the style of the last
// span only lengthens it, so plain writing at the end stays cheap.
void CursorLine::Replace(std::size_t start, std::size_t end, std::string_view text, const TextStyle &style)
{
    std::vector<StyleSpan> &spans = m_line.spans;
    if (start == m_line.text.size()) {
        m_line.text.append(text);
        if (text.empty() || style.IsDefault()) {
            return;
        }
        if (!spans.empty() && spans.back().style == style && spans.back().start + spans.back().length == start) {
            spans.back().length += std::uint32_t(text.size());
        } else {
            spans.push_back({std::uint32_t(start), std::uint32_t(text.size()), style});
        }
        return;
    }

    m_line.text.replace(start, end - start, text);
    // Signed, as the text may shrink: one byte for three gives -2.
    const auto shift = std::ptrdiff_t(text.size()) - std::ptrdiff_t(end - start);
    m_scratch.clear();
    bool bInserted = false;
    auto add = [&](std::size_t from, std::size_t to, const TextStyle &spanStyle) {
        if (to <= from) {
            return;
        }
        if (!m_scratch.empty() && m_scratch.back().style == spanStyle
            && m_scratch.back().start + m_scratch.back().length == from) {
            m_scratch.back().length += std::uint32_t(to - from);
        } else {
            m_scratch.push_back({std::uint32_t(from), std::uint32_t(to - from), spanStyle});
        }
    };
    auto insertNew = [&] {
        if (!bInserted && !style.IsDefault()) {
            add(start, start + text.size(), style);
        }
        bInserted = true;
    };
    for (const StyleSpan &span : spans) {
        const std::size_t spanEnd = span.start + span.length;
        if (spanEnd <= start) {
            add(span.start, spanEnd, span.style);
            continue;
        }
        if (span.start < start) {
            add(span.start, start, span.style);
        }
        if (spanEnd > end) {
            // The new span goes in before the first one that reaches past `end`, which keeps the
            // order. Putting 3 bytes over [3, 4) inside a span [2, 6) leaves [2, 3), the new [3,
            // 6) and the rest at [6, 8).
            insertNew();
            const std::size_t from = std::max<std::size_t>(span.start, end);
            add(std::size_t(std::ptrdiff_t(from) + shift), std::size_t(std::ptrdiff_t(spanEnd) + shift), span.style);
        }
    }
    // Needed when no old span reached past `end`.
    insertNew();
    // The old vector becomes the next scratch, so its room is reused.
    spans.swap(m_scratch);
}
