#pragma once

#include <QString>

#include "platform/WinTypes.h"

// What the colour picker's drop-down offers, and how the keyboard moves
// through it, apart from any widget.
//
// The drop-down is a column of rows: "Automatic" on top, a grid of named
// colours, "More Colours..." at the bottom. Its cells are numbered in reading
// order: kAutomaticCell, then the colours row by row, then kMoreColoursCell.
namespace ColourPalette {

struct NamedColour {
    const char *name;
    COLORREF colour;
};

inline constexpr int kColumns = 8;
inline constexpr int kRows = 5;
inline constexpr int kColourCount = kColumns * kRows;

inline constexpr int kAutomaticCell = 0;
inline constexpr int kFirstColourCell = 1;
inline constexpr int kMoreColoursCell = kFirstColourCell + kColourCount;
inline constexpr int kCellCount = kMoreColoursCell + 1;

inline constexpr char kAutomaticText[] = "Automatic";
inline constexpr char kMoreColoursText[] = "More Colours...";

// The named colour of a colour cell (kFirstColourCell <= cell < kMoreColoursCell).
const NamedColour &ColourOfCell(int cell);

bool IsColourCell(int cell);

// The grid column (0 on the left) of a colour cell.
int ColumnOfCell(int cell);

// The cell that shows `colour`: kAutomaticCell for an automatic value (high
// byte 0xFF), the palette cell of a named colour, else kMoreColoursCell.
int CellOfColour(COLORREF colour);

// The name a user reads for `colour`: "Automatic", the palette's name, or
// the red, green and blue in hex ("#RRGGBB").
QString NameOfColour(COLORREF colour);

enum class Move { Left, Right, Up, Down, First, Last };

// The cell reached from `cell` by `move`. Left and Right step in reading
// order; Up and Down step a row, and a step into the grid from one of the two
// wide rows lands in `column` (the column last visited). Moves stop at the
// ends.
int Neighbour(int cell, Move move, int column);

} // namespace ColourPalette
