/*
 * Maps between colours, cell numbers and grid positions using one constant table and no changing
 * state. CellOfColour finds the cell for a value, ColourOfCell goes the other way, and Neighbour
 * works out keyboard moves from cell numbers alone. The table's order is the numbering: entry 0 is
 * cell 1, so reordering entries moves colours in the grid.
 */
#include "platform/qt/ColourPalette.h"

#include <algorithm>
#include <array>

namespace ColourPalette {

namespace {

// The office-suite palette that colour buttons of this kind have long shown:
// dark shades on top, pale ones at the bottom, greys in the last column.
constexpr std::array<NamedColour, kColourCount> kColours = {{
    {"Black", RGB(0x00, 0x00, 0x00)},
    {"Brown", RGB(0x99, 0x33, 0x00)},
    {"Dark Olive Green", RGB(0x33, 0x33, 0x00)},
    {"Dark Green", RGB(0x00, 0x33, 0x00)},
    {"Dark Teal", RGB(0x00, 0x33, 0x66)},
    {"Dark Blue", RGB(0x00, 0x00, 0x80)},
    {"Indigo", RGB(0x33, 0x33, 0x99)},
    {"Grey 80%", RGB(0x33, 0x33, 0x33)},

    {"Dark Red", RGB(0x80, 0x00, 0x00)},
    {"Orange", RGB(0xFF, 0x66, 0x00)},
    {"Dark Yellow", RGB(0x80, 0x80, 0x00)},
    {"Green", RGB(0x00, 0x80, 0x00)},
    {"Teal", RGB(0x00, 0x80, 0x80)},
    {"Blue", RGB(0x00, 0x00, 0xFF)},
    {"Blue Grey", RGB(0x66, 0x66, 0x99)},
    {"Grey 50%", RGB(0x80, 0x80, 0x80)},

    {"Red", RGB(0xFF, 0x00, 0x00)},
    {"Light Orange", RGB(0xFF, 0x99, 0x00)},
    {"Lime", RGB(0x99, 0xCC, 0x00)},
    {"Sea Green", RGB(0x33, 0x99, 0x66)},
    {"Aqua", RGB(0x33, 0xCC, 0xCC)},
    {"Light Blue", RGB(0x33, 0x66, 0xFF)},
    {"Violet", RGB(0x80, 0x00, 0x80)},
    {"Grey 40%", RGB(0x99, 0x99, 0x99)},

    {"Pink", RGB(0xFF, 0x00, 0xFF)},
    {"Gold", RGB(0xFF, 0xCC, 0x00)},
    {"Yellow", RGB(0xFF, 0xFF, 0x00)},
    {"Bright Green", RGB(0x00, 0xFF, 0x00)},
    {"Turquoise", RGB(0x00, 0xFF, 0xFF)},
    {"Sky Blue", RGB(0x00, 0xCC, 0xFF)},
    {"Plum", RGB(0x99, 0x33, 0x66)},
    {"Grey 25%", RGB(0xC0, 0xC0, 0xC0)},

    {"Rose", RGB(0xFF, 0x99, 0xCC)},
    {"Tan", RGB(0xFF, 0xCC, 0x99)},
    {"Light Yellow", RGB(0xFF, 0xFF, 0x99)},
    {"Light Green", RGB(0xCC, 0xFF, 0xCC)},
    {"Light Turquoise", RGB(0xCC, 0xFF, 0xFF)},
    {"Pale Blue", RGB(0x99, 0xCC, 0xFF)},
    {"Lavender", RGB(0xCC, 0x99, 0xFF)},
    {"White", RGB(0xFF, 0xFF, 0xFF)},
}};

int RowOf(int cell)
{
    return (cell - kFirstColourCell) / kColumns;
}

// Clamps the column but not the row, so callers must pass a row inside the grid.
int CellAt(int row, int column)
{
    return kFirstColourCell + row * kColumns + std::clamp(column, 0, kColumns - 1);
}

} // namespace

const NamedColour &ColourOfCell(int cell)
{
    // at() throws std::out_of_range for a wide row's cell: "Automatic" gives index -1, which
    // converts to a huge size_t. Check IsColourCell first.
    return kColours.at(std::size_t(cell - kFirstColourCell));
}

int ColumnOfCell(int cell)
{
    return (cell - kFirstColourCell) % kColumns;
}

bool IsColourCell(int cell)
{
    return cell >= kFirstColourCell && cell < kMoreColoursCell;
}

int CellOfColour(COLORREF colour)
{
    // The high byte alone decides, so 0xFF123456 is automatic too. The loop below compares whole
    // values, so any other non-zero high byte matches no entry and ends at "More Colours...".
    if ((colour >> 24) == 0xFF) {
        return kAutomaticCell;
    }
    for (int index = 0; index < kColourCount; ++index) {
        if (kColours[std::size_t(index)].colour == colour) {
            return kFirstColourCell + index;
        }
    }
    return kMoreColoursCell;
}

QString NameOfColour(COLORREF colour)
{
    const int cell = CellOfColour(colour);
    if (cell == kAutomaticCell) {
        return QString::fromLatin1(kAutomaticText);
    }
    if (IsColourCell(cell)) {
        return QString::fromLatin1(ColourOfCell(cell).name);
    }
    // Each channel is padded to two digits, so RGB(0x12, 0xAB, 0x00) reads "#12AB00". arg() writes
    // hex in lower case, hence toUpper().
    return QStringLiteral("#%1%2%3")
        .arg(GetRValue(colour), 2, 16, QLatin1Char('0'))
        .arg(GetGValue(colour), 2, 16, QLatin1Char('0'))
        .arg(GetBValue(colour), 2, 16, QLatin1Char('0'))
        .toUpper();
}

int Neighbour(int cell, Move move, int column)
{
    // An out-of-range cell is pulled to the nearest end first, so the row arithmetic below works
    // on real cells only.
    cell = std::clamp(cell, kAutomaticCell, kMoreColoursCell);
    switch (move) {
    case Move::Left:
        return std::max(kAutomaticCell, cell - 1);
    case Move::Right:
        return std::min(kMoreColoursCell, cell + 1);
    case Move::First:
        return kAutomaticCell;
    case Move::Last:
        return kMoreColoursCell;
    case Move::Up:
        if (cell == kAutomaticCell) {
            return cell;
        }
        if (cell == kMoreColoursCell) {
            return CellAt(kRows - 1, column);
        }
        // Cell 12 is in row 1 and moves up to 4; cell 4 is in row 0 and moves to "Automatic".
        return RowOf(cell) == 0 ? kAutomaticCell : cell - kColumns;
    case Move::Down:
        if (cell == kMoreColoursCell) {
            return cell;
        }
        if (cell == kAutomaticCell) {
            return CellAt(0, column);
        }
        // Cell 12 moves down to 20. Cell 36 is in the last row, where adding kColumns would
        // overshoot the grid, so it goes to "More Colours...".
        return RowOf(cell) == kRows - 1 ? kMoreColoursCell : cell + kColumns;
    }
    return cell;
}

} // namespace ColourPalette
