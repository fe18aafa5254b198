#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "output/StyledLine.h"

// The line a terminal's cursor is on, as text with styles: text is written
// at the cursor, over what is there, and the cursor moves as a terminal's
// does within one line ("\r", "\b", tabs, erase in line). The cursor may
// stand past the end of the text (after a tab or an erase); the blanks up to
// it are added only when something is written there, so a line never ends
// in blanks that nothing asked for.
class CursorLine
{
public:
    const StyledLine &Line() const { return m_line; }
    bool CursorAtEnd() const { return m_cursor == m_line.text.size(); }
    // Blanks between the text's end and the cursor, not yet added.
    std::size_t Padding() const { return m_padding; }
    // Nothing written and the cursor at the start.
    bool Empty() const { return m_line.text.empty() && m_column == 0; }

    // Writes `characters` characters, UTF-8 in `text`, in `style` at the
    // cursor and moves the cursor past them.
    void Write(std::string_view text, std::size_t characters, const TextStyle &style);
    void CarriageReturn();
    void Backspace();
    // To the next multiple of 8 columns, over what is there.
    void Tab();
    // Erase in line: from the cursor to the end, from the start to the
    // cursor (its character included), or all of it. Erased characters show
    // as blanks; the cursor does not move.
    void EraseToEnd();
    void EraseToStart();
    void EraseAll();

    // Empty again, with the cursor at the start; keeps the room it had.
    void Clear();

private:
    std::size_t CharacterEnd(std::size_t offset, std::size_t characters) const;
    void Replace(std::size_t start, std::size_t end, std::string_view text, const TextStyle &style);
    void AddPadding();

    StyledLine m_line;
    std::size_t m_cursor = 0;  // byte offset in the text
    std::size_t m_column = 0;  // characters before the cursor, padding included
    std::size_t m_padding = 0; // blanks between the text's end and the cursor
    std::vector<StyleSpan> m_scratch;
};
