#pragma once

// How many cells of a terminal a character takes: 2 for the East Asian wide
// and fullwidth characters and most emoji, 0 for combining marks and the
// other characters drawn over the one before (joiners, variation
// selectors), 1 for the rest, unassigned code points included.
//
// The widths are the C library's for a UTF-8 locale, read once into a table
// whatever locale the program runs in: they are what the programs that
// write for the terminal (ls, printf's padding, ncurses) lay out their
// columns with. Where the C library has no UTF-8 locale the built-in table
// below stands in.
inline int CellWidth(char32_t code);
// CellWidth from U+0300 on.
int LookUpCellWidth(char32_t code);

inline int CellWidth(char32_t code)
{
    // The common cases are decided here: ASCII and Latin-1 take a cell
    // each, the block of CJK ideographs (the bulk of CJK text) two.
    if (code < 0x300) {
        return 1;
    }
    if (code >= 0x4E00 && code <= 0x9FFF) {
        return 2;
    }
    return LookUpCellWidth(code);
}

// The built-in table alone: the wide and fullwidth blocks, the emoji shown
// wide, and Unicode's non-spacing, enclosing and format characters as 0.
int BuiltInCellWidth(char32_t code);
