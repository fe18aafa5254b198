/*
 * Keeps the grid of rows a terminal shows, with its cursor, styles, tab stops and scroll region,
 * and hands rows that leave at the top to a sink as UTF-8 text with style spans. The rows form a
 * ring starting at m_firstRow, so scrolling the whole screen moves no row. A row is either plain,
 * ASCII in the default style, or a vector of cells that refer to shared style and cluster tables
 * by index; Cells turns the first form into the second when needed. A row's bWrapped joins it to
 * the next as one logical line, which resizing, flushing and the cached lines behind LineCount and
 * Line depend on.
 */
#include "output/TerminalScreen.h"

#include "output/CharacterWidth.h"
#include "output/LineEnd.h"
#include "output/Utf8Encoding.h"

namespace {

// A character takes at most this many marks (no script stacks more), so a
// stream of marks cannot grow one cell without bound.
constexpr std::size_t kMaxClusterLength = 32;
constexpr int kTabWidth = 8;

} // namespace

TerminalScreen::TerminalScreen(RowSink &sink) : m_sink(sink)
{
    m_rows.resize(std::size_t(m_rowCount));
    // The default style must be entered first, to get index 0: plain rows, blank cells and the
    // checks for style 0 all take that index to mean the default.
    m_styles.IndexOf(TextStyle{});
    ResetTabStops();
}

// Marks the cached lines as out of date instead of building them, so a burst of output costs one
// rebuild at the next LineCount or Line.
void TerminalScreen::Changed()
{
    ++m_revision;
    m_bLinesStale = true;
}

void TerminalScreen::SetStyle(const TextStyle &style)
{
    if (style == m_style) {
        return;
    }
    m_style = style;
    m_styleIndex = StyleIndex(style);
}

// Room is made before the index is taken: compaction renumbers the table, so an index from before
// it could point to another style.
std::uint32_t TerminalScreen::StyleIndex(const TextStyle &style)
{
    if (m_styles.IsFullFor(style)) {
        CompactStyles();
    }
    return m_styles.IndexOf(style);
}

// Passes the style index of each cell to the table by reference, so that it can be rewritten to
// the new numbering. Plain rows hold style 0 alone and are skipped. The saved cursor keeps a whole
// TextStyle, not an index, and needs no renumbering.
void TerminalScreen::CompactStyles()
{
    m_styles.Compact(
        [this](const auto &visit) {
            for (Row &row : m_rows) {
                if (!row.bPlain) {
                    for (Cell &cell : row.cells) {
                        visit(cell.style);
                    }
                }
            }
        },
        1);
    // The current style may not be on screen yet.
    m_styleIndex = m_styles.IndexOf(m_style);
}

// Gives the row's cells, first turning a plain row into cells of style 0. The plain text is
// emptied, so a row never holds its contents in both forms.
std::vector<TerminalScreen::Cell> &TerminalScreen::Cells(Row &row)
{
    if (row.bPlain) {
        row.cells.clear();
        for (const char byte : row.plain) {
            row.cells.push_back(Cell{char32_t(byte), 0});
        }
        row.plain.clear();
        row.bPlain = false;
    }
    return row.cells;
}

// Carries out a wrap put off by Advance. Because it waits for the next character, a line exactly
// as wide as the screen followed by a newline takes one row, with no blank row after it.
void TerminalScreen::WrapIfPending()
{
    if (!m_bWrapPending) {
        return;
    }
    m_bWrapPending = false;
    if (!m_bAutowrap) {
        return; // the next character overwrites the last column
    }
    // Marked before Index, which may scroll and so leave another row at m_row.
    RowAt(m_row).bWrapped = true;
    Index();
    m_column = 0;
}

void TerminalScreen::PutCells(Row &row, int column, std::string_view ascii)
{
    const auto start = std::size_t(column);
    // Text added at or past the end of a plain row keeps it plain, with spaces filling the gap:
    // "ab" with "x" written at column 5 becomes "ab   x". Overwriting, or any other style, needs
    // cells.
    if (row.bPlain && m_styleIndex == 0 && start >= row.plain.size()) {
        row.plain.append(start - row.plain.size(), ' ');
        row.plain.append(ascii);
        return;
    }
    std::vector<Cell> &cells = Cells(row);
    const std::size_t end = start + ascii.size();
    // Comes before the size check, since it may take a cell off the row's end.
    SplitWide(cells, start, end);
    if (cells.size() < end) {
        cells.resize(end);
    }
    Cell *cell = cells.data() + start;
    for (const char byte : ascii) {
        *cell++ = Cell{char32_t(byte), m_styleIndex};
    }
}

void TerminalScreen::PutCell(Row &row, int column, char32_t code)
{
    std::vector<Cell> &cells = Cells(row);
    const auto at = std::size_t(column);
    SplitWide(cells, at, at + 1);
    if (cells.size() <= at) {
        cells.resize(at + 1);
    }
    cells[at] = Cell{code, m_styleIndex};
}

// Prepares for replacing or removing the cells in [from, to): a wide character lying half inside
// loses its other half, which turns into a blank. With a lead at 4 and its tail at 5, writing at 5
// blanks cell 4, and writing only at 4 blanks or removes cell 5. Since the row may get shorter,
// callers must look at its size again.
void TerminalScreen::SplitWide(std::vector<Cell> &cells, std::size_t from, std::size_t to)
{
    if (from < cells.size() && from > 0 && IsWideTail(cells[from])) {
        cells[from - 1].code = U' ';
    }
    if (to < cells.size() && to > from && IsWideLead(cells[to - 1])) {
        // A blank of the default style at the row's end is no text.
        if (to + 1 == cells.size() && cells[to].style == 0) {
            cells.pop_back();
        } else {
            cells[to].code = U' ';
        }
    }
}

// For a row just shortened: if the cut fell between the halves of a wide character, its lead is
// now last and has no tail. It is removed, or turned into a blank when its style is not the
// default.
void TerminalScreen::DropCutWide(std::vector<Cell> &cells)
{
    if (!cells.empty() && IsWideLead(cells.back())) {
        if (cells.back().style == 0) {
            cells.pop_back();
        } else {
            cells.back().code = U' ';
        }
    }
}

// Writes the text in pieces that fit the rest of the row. The cursor never stands past the last
// column, so there is room for at least one character and the loop ends. With 80 columns and the
// cursor at 70, 25 characters go as 10 and 15. Without autowrap, the excess overwrites the last
// column one character at a time.
void TerminalScreen::Write(std::string_view ascii)
{
    while (!ascii.empty()) {
        WrapIfPending();
        const std::size_t room = std::size_t(m_columns - m_column);
        const std::size_t count = std::min(ascii.size(), room);
        PutCells(RowAt(m_row), m_column, ascii.substr(0, count));
        ascii.remove_prefix(count);
        Advance(int(count));
    }
}

// Each line must end in "\n", as the parser's PrintLines text does, because the loop moves on by
// the position of the next newline. The fast way is tried again as lines are written, so output
// that starts higher up switches to it once the cursor reaches an empty bottom row.
void TerminalScreen::WriteLines(std::string_view asciiLines)
{
    // Up to where the lines looked at for scrolling through did not add up
    // to a screen: those go the ordinary way without being looked at again.
    std::size_t ordinaryUntil = 0;
    while (!asciiLines.empty()) {
        if (ordinaryUntil == 0) {
            const std::size_t through = ScrollLinesThrough(asciiLines, &ordinaryUntil);
            if (through > 0) {
                asciiLines.remove_prefix(through);
                continue;
            }
        }
        const std::size_t end = asciiLines.find('\n');
        std::string_view text = asciiLines.substr(0, end);
        const bool bReturn = !text.empty() && text.back() == '\r';
        if (bReturn) {
            text.remove_suffix(1);
        }
        if (!text.empty()) {
            Write(text);
        }
        if (bReturn) {
            CarriageReturn();
        }
        LineFeed();
        asciiLines.remove_prefix(end + 1);
        // Counts down the bytes already looked at; at 0 the fast way is tried again.
        ordinaryUntil -= std::min(ordinaryUntil, end + 1);
    }
}

// A stream of plain lines that scrolls the whole screen, the cursor on an
// empty row at the bottom: of the lines that fit a row, all but the last
// rows' worth would only pass through the screen, so they go to the sink
// at once, after the rows above the cursor, and the last ones take those
// rows. Returns the bytes carried out; 0 when that is not the case or the
// lines are fewer than the rows (then *pScanned says how far they go, so
// that they are not looked at again).
std::size_t TerminalScreen::ScrollLinesThrough(std::string_view asciiLines, std::size_t *pScanned)
{
    *pScanned = 0;
    const int bottom = m_rowCount - 1;
    // (A row above the cursor's that wraps into it is no obstacle: its line
    // is open in the sink when the first line passes, and that ends it.)
    if (m_row != bottom || m_top != 0 || m_bottom != bottom || m_column != 0 || m_bWrapPending || m_styleIndex != 0
        || !RowAt(bottom).bPlain || !RowAt(bottom).Empty() || RowAt(bottom).bWrapped) {
        // Anything else goes the ordinary way: the lines taken here are stored as plain text from
        // column 0, which is right only for the default style, a full-height region and an
        // untouched bottom row.
        return 0;
    }
    // The lines that fit a row; the last rows' worth are remembered. Lines
    // ended by "\r\n" are copied without the "\r" for the sink.
    const auto rows = std::size_t(m_rowCount);
    // A ring of the last lines seen: line n goes to slot n % rows, so after the scan it holds
    // exactly the lines that may have to stay on screen.
    m_lastLines.resize(rows);
    m_leavingLines.clear();
    bool bReturns = false;
    std::size_t count = 0;
    const char *const begin = asciiLines.data();
    const char *const end = begin + asciiLines.size();
    const char *line = begin;
    while (line < end) {
        const char *const lineEnd = FindLineEnd(line, end);
        const bool bReturn = lineEnd > line && lineEnd[-1] == '\r';
        const auto length = std::size_t(lineEnd - line) - (bReturn ? 1 : 0);
        if (length > std::size_t(m_columns)) {
            break; // it wraps
        }
        if (bReturn && !bReturns) {
            bReturns = true;
            m_leavingLines.assign(begin, line);
        }
        // Before the first "\r" the copy would be the same bytes: none is made.
        const auto start = std::size_t(line - begin);
        m_lastLines[count % rows] = {start, length, bReturns ? m_leavingLines.size() : start};
        if (bReturns) {
            m_leavingLines.append(line, length);
            m_leavingLines.push_back('\n');
        }
        ++count;
        line = lineEnd + 1;
    }
    const auto scanned = std::size_t(line - begin);
    if (count < rows) {
        *pScanned = scanned;
        return 0;
    }
    // The rows above the cursor are older than the new lines, so they must reach the sink first.
    for (int row = 0; row < bottom; ++row) {
        LeaveRow(RowAt(row), RowAt(row).bWrapped);
    }
    // Lines [0, passing) pass through; the last rows - 1 stay on screen.
    const std::size_t passing = count - rows + 1;
    // Happens only on a screen of one row: no line stays, and so the ring has no first staying
    // line to cut at.
    if (passing == count) {
        m_sink.LinesLeft(bReturns ? std::string_view(m_leavingLines) : asciiLines.substr(0, scanned));
    } else {
        const LineAt &first = m_lastLines[passing % rows];
        m_sink.LinesLeft(bReturns ? std::string_view(m_leavingLines).substr(0, first.leavingStart)
                                  : asciiLines.substr(0, first.start));
    }
    for (std::size_t index = passing; index < count; ++index) {
        const LineAt &staying = m_lastLines[index % rows];
        Row &row = RowAt(int(index - passing));
        row.Erase();
        row.bWrapped = false;
        row.plain.assign(asciiLines.substr(staying.start, staying.length));
    }
    m_usedRows = m_rowCount;
    Changed();
    return scanned;
}

// Moves the cursor past cells just written. At the right edge it stays in the last column with the
// wrap pending: with 80 columns, a wide character written at 78 leaves it at 79, not 80.
void TerminalScreen::Advance(int cells)
{
    m_column += cells;
    if (m_column >= m_columns) {
        m_column = m_columns - 1;
        m_bWrapPending = true;
    }
    Touch();
    Changed();
}

void TerminalScreen::WriteCharacter(char32_t code)
{
    const int width = CellWidth(code);
    if (width == 0) {
        Combine(code);
        return;
    }
    // A screen of one column shows a wide character in its one cell.
    if (width == 2 && m_columns >= 2) {
        WriteWide(code);
        return;
    }
    WriteNarrow(code);
}

void TerminalScreen::WriteNarrow(char32_t code)
{
    WrapIfPending();
    PutCell(RowAt(m_row), m_column, code);
    Advance(1);
}

void TerminalScreen::WriteWide(char32_t code)
{
    WrapIfPending();
    if (m_column + 2 > m_columns) {
        if (m_bAutowrap) {
            // It does not fit in the last column, which stays as it is: the
            // character goes to the start of the next row, as in xterm.
            Row &row = RowAt(m_row);
            std::vector<Cell> &cells = Cells(row);
            // Fillers make the row full without adding text: AppendRowText skips them and SetSize
            // drops them, so joining the rows puts no gap before the wide character.
            if (cells.size() < std::size_t(m_columns)) {
                cells.resize(std::size_t(m_columns), Cell{kFiller, 0});
            }
            row.bWrapped = true;
            Index();
            m_column = 0;
        } else {
            // Without autowrap it steps back, so that both halves fit in the last two columns.
            m_column = m_columns - 2;
        }
    }
    // Fetched only now, as the wrap above may have put another row at m_row.
    std::vector<Cell> &cells = Cells(RowAt(m_row));
    const auto at = std::size_t(m_column);
    if (cells.size() <= at) {
        // Past the row's end, as text is mostly written.
        cells.resize(at);
        cells.push_back(Cell{code | kWideBit, m_styleIndex});
        cells.push_back(Cell{kWideTail, m_styleIndex});
    } else {
        SplitWide(cells, at, at + 2);
        if (cells.size() < at + 2) {
            cells.resize(at + 2);
        }
        cells[at] = Cell{code | kWideBit, m_styleIndex};
        cells[at + 1] = Cell{kWideTail, m_styleIndex};
    }
    Advance(2);
}

// Adds a zero-width mark to a character already written, without moving the cursor or ending a
// pending wrap. The cell's cluster is copied, extended and looked up as a new entry; the old entry
// is not changed, since other cells may share it.
void TerminalScreen::Combine(char32_t mark)
{
    // The character before the cursor; with a wrap pending, the one under it.
    int column = m_bWrapPending ? m_column : m_column - 1;
    if (column < 0) {
        // Nothing before it in the row: it shows on a cell of its own, so
        // none of the text is lost.
        WriteNarrow(mark);
        return;
    }
    std::vector<Cell> &cells = Cells(RowAt(m_row));
    if (cells.size() <= std::size_t(column)) {
        cells.resize(std::size_t(column) + 1);
    }
    if (IsWideTail(cells[std::size_t(column)]) && column > 0) {
        // On the right half of a wide character the mark belongs to the left half, which holds the
        // code.
        --column;
    }
    const char32_t code = cells[std::size_t(column)].code;
    std::u32string cluster;
    if (code & kClusterBit) {
        cluster = m_clusters[code & kCodeMask];
    } else {
        cluster.push_back(code == kFiller || code == kWideTail ? U' ' : code & kCodeMask);
    }
    if (cluster.size() >= kMaxClusterLength) {
        return;
    }
    cluster.push_back(mark);
    // The index first: making room may renumber the cell's own cluster.
    const std::uint32_t index = ClusterIndex(cluster);
    Cell &cell = cells[std::size_t(column)];
    // The wide bit is carried over, or the tail in the next cell would lose its lead.
    cell.code = kClusterBit | index | (IsWideLead(cell) ? kWideBit : 0);
    Changed();
}

std::uint32_t TerminalScreen::ClusterIndex(const std::u32string &cluster)
{
    if (m_clusters.IsFullFor(cluster)) {
        CompactClusters();
    }
    return m_clusters.IndexOf(cluster);
}

void TerminalScreen::CompactClusters()
{
    m_clusters.Compact([this](const auto &visit) {
        for (Row &row : m_rows) {
            if (row.bPlain) {
                continue;
            }
            for (Cell &cell : row.cells) {
                // The markers for tails and fillers lie at kWideTail and above; the upper bound
                // keeps them from being taken for cluster indexes.
                if ((cell.code & kClusterBit) != 0 && cell.code < kWideTail) {
                    std::uint32_t index = cell.code & kCodeMask;
                    visit(index);
                    // Only the low bits hold the index, so it is renumbered in a copy and put back
                    // beside the cluster and wide bits.
                    cell.code = (cell.code & ~kCodeMask) | index;
                }
            }
        }
    });
}

void TerminalScreen::CarriageReturn()
{
    m_column = 0;
    m_bWrapPending = false;
}

// Unlike Index it also returns to column 0, so a bare "\n" starts the next row at the left.
void TerminalScreen::LineFeed()
{
    Index();
    m_column = 0;
}

// Moves down one row, scrolling only when the cursor stands on the region's last row. Below the
// region it stops at the bottom of the screen without scrolling.
void TerminalScreen::Index()
{
    m_bWrapPending = false;
    if (m_row == m_bottom) {
        ScrollRegionUp(m_top, m_bottom);
    } else if (m_row + 1 < m_rowCount) {
        ++m_row;
        Touch();
    }
}

void TerminalScreen::ReverseIndex()
{
    m_bWrapPending = false;
    if (m_row == m_top) {
        ScrollRegionDown(m_top, m_bottom);
    } else if (m_row > 0) {
        --m_row;
    }
}

void TerminalScreen::Backspace()
{
    m_bWrapPending = false;
    if (m_column > 0) {
        --m_column;
    }
}

bool TerminalScreen::IsTabStop(int column) const
{
    return std::size_t(column) < m_tabStops.size() && m_tabStops[std::size_t(column)];
}

// Each step moves at least one column, so a cursor already on a stop goes to the next: with stops
// at 8 and 16, 3 goes to 8 and 8 to 16. Without a further stop it ends in the last column.
void TerminalScreen::TabForward(int count)
{
    m_bWrapPending = false;
    for (; count > 0 && m_column + 1 < m_columns; --count) {
        do {
            ++m_column;
        } while (m_column + 1 < m_columns && !IsTabStop(m_column));
    }
}

void TerminalScreen::TabBackward(int count)
{
    m_bWrapPending = false;
    for (; count > 0 && m_column > 0; --count) {
        do {
            --m_column;
        } while (m_column > 0 && !IsTabStop(m_column));
    }
}

void TerminalScreen::SetTabStop()
{
    FitTabStops();
    m_tabStops[std::size_t(m_column)] = true;
}

void TerminalScreen::ClearTabStop()
{
    FitTabStops();
    m_tabStops[std::size_t(m_column)] = false;
}

void TerminalScreen::ClearAllTabStops()
{
    m_tabStops.assign(std::size_t(m_columns), false);
    // Keeps FitTabStops from bringing back stops every 8 columns when the screen widens later.
    m_bDefaultStopsBeyond = false;
}

void TerminalScreen::ResetTabStops()
{
    m_tabStops.clear();
    m_bDefaultStopsBeyond = true;
    FitTabStops();
}

// Stops of columns that a narrower screen lost are kept for when it widens
// again, as in xterm.
void TerminalScreen::FitTabStops()
{
    // The table only grows here: widening from 80 to 100 columns adds default stops at 80, 88 and
    // 96, and the entries already there stay as they are.
    for (auto column = m_tabStops.size(); column < std::size_t(m_columns); ++column) {
        m_tabStops.push_back(m_bDefaultStopsBeyond && column % kTabWidth == 0);
    }
}

// Restores style, autowrap, region, saved cursor and tab stops, but leaves the text and the
// cursor's position alone.
void TerminalScreen::SoftReset()
{
    SetStyle(TextStyle{});
    m_bAutowrap = true;
    m_top = 0;
    m_bottom = m_rowCount - 1;
    m_saved = Cursor{};
    ResetTabStops();
}

// A cursor at or below the region's top stops there, one above it stops at row 0. With a region
// from row 5, moving up 50 from row 10 ends at 5, from row 3 at 0.
void TerminalScreen::MoveUp(int count)
{
    m_bWrapPending = false;
    const int limit = m_row >= m_top ? m_top : 0;
    m_row = std::max(limit, m_row - count);
}

void TerminalScreen::MoveDown(int count)
{
    m_bWrapPending = false;
    const int limit = m_row <= m_bottom ? m_bottom : m_rowCount - 1;
    m_row = std::min(limit, m_row + count);
    Touch();
}

void TerminalScreen::MoveForward(int count)
{
    m_bWrapPending = false;
    m_column = std::min(m_columns - 1, m_column + count);
}

void TerminalScreen::MoveBack(int count)
{
    m_bWrapPending = false;
    m_column = std::max(0, m_column - count);
}

void TerminalScreen::MoveToColumn(int column)
{
    m_bWrapPending = false;
    m_column = std::clamp(column, 0, m_columns - 1);
}

void TerminalScreen::MoveToRow(int row)
{
    m_bWrapPending = false;
    m_row = std::clamp(row, 0, m_rowCount - 1);
    Touch();
}

void TerminalScreen::MoveTo(int row, int column)
{
    MoveToRow(row);
    MoveToColumn(column);
}

void TerminalScreen::SaveCursor()
{
    // The style itself is saved, because CompactStyles may renumber indexes before the cursor is
    // restored.
    m_saved = {m_row, m_column, m_bWrapPending, m_style};
}

void TerminalScreen::RestoreCursor()
{
    MoveTo(m_saved.row, m_saved.column);
    // Set after MoveTo, which clears the flag, and only when the cursor is still in the last
    // column; on a screen widened since, the row has room left and nothing is to wrap.
    m_bWrapPending = m_saved.bWrapPending && m_column == m_columns - 1;
    SetStyle(m_saved.style);
}

// Erases by shortening the row where it can, since columns past its end count as blank; only
// ToStart on a longer row writes blank cells. The cursor's own column is erased in each case. The
// row's bWrapped is left to the caller.
void TerminalScreen::EraseInLine(Erase what)
{
    m_bWrapPending = false;
    Row &row = RowAt(m_row);
    const auto column = std::size_t(m_column);
    if (row.bPlain && what != Erase::ToStart) {
        row.plain.resize(what == Erase::All ? 0 : std::min(column, row.plain.size()));
        Changed();
        return;
    }
    std::vector<Cell> &cells = Cells(row);
    switch (what) {
    case Erase::ToEnd:
        if (column < cells.size()) {
            cells.resize(column);
            DropCutWide(cells);
        }
        break;
    case Erase::ToStart:
        if (column + 1 >= cells.size()) {
            cells.clear();
        } else {
            std::fill(cells.begin(), cells.begin() + std::ptrdiff_t(column) + 1, Cell{});
            // The erased part ended on the left half of a wide character, so its right half goes
            // as well.
            if (IsWideTail(cells[column + 1])) {
                cells[column + 1] = Cell{};
            }
        }
        break;
    case Erase::All:
        cells.clear();
        break;
    }
    Changed();
}

void TerminalScreen::EraseInDisplay(Erase what)
{
    if (what == Erase::All || (what == Erase::ToEnd && m_row == 0 && m_column == 0)) {
        // Erasing the whole screen sends its contents to the sink first, so that they are kept;
        // the cursor stays in place.
        Flush();
        return;
    }
    if (what == Erase::ToEnd) {
        EraseInLine(Erase::ToEnd);
        RowAt(m_row).bWrapped = false;
        for (int row = m_row + 1; row < m_rowCount; ++row) {
            RowAt(row).Erase();
            RowAt(row).bWrapped = false;
        }
    } else {
        for (int row = 0; row < m_row; ++row) {
            RowAt(row).Erase();
            RowAt(row).bWrapped = false;
        }
        EraseInLine(Erase::ToStart);
    }
    Changed();
}

void TerminalScreen::InsertCharacters(int count)
{
    m_bWrapPending = false;
    std::vector<Cell> &cells = Cells(RowAt(m_row));
    const auto column = std::size_t(m_column);
    if (column >= cells.size()) {
        return;
    }
    // Bounded by the columns left, as more blanks would only be cut off again: at column 70 of 80,
    // a count of 500 inserts 10.
    const std::size_t inserted = std::min(std::size_t(count), std::size_t(m_columns) - column);
    if (column > 0 && IsWideTail(cells[column])) {
        // The blanks go between the halves of a wide character: neither stays.
        cells[column - 1].code = U' ';
        cells[column].code = U' ';
    }
    cells.insert(cells.begin() + std::ptrdiff_t(column), inserted, Cell{});
    if (cells.size() > std::size_t(m_columns)) {
        cells.resize(std::size_t(m_columns));
        DropCutWide(cells);
    }
    Changed();
}

// Closes the gap, so the rest of the row moves left: deleting 2 at column 1 of "abcdef" leaves
// "adef". The end is checked against the size a second time because SplitWide may have shortened
// the row.
void TerminalScreen::DeleteCharacters(int count)
{
    m_bWrapPending = false;
    std::vector<Cell> &cells = Cells(RowAt(m_row));
    const auto column = std::size_t(m_column);
    if (column >= cells.size()) {
        return;
    }
    const std::size_t end = std::min(cells.size(), column + std::size_t(count));
    SplitWide(cells, column, end);
    cells.erase(cells.begin() + std::ptrdiff_t(column), cells.begin() + std::ptrdiff_t(std::min(end, cells.size())));
    Changed();
}

// Blanks cells in place, moving nothing. When the erased part reaches the row's end, the row is
// shortened instead.
void TerminalScreen::EraseCharacters(int count)
{
    m_bWrapPending = false;
    std::vector<Cell> &cells = Cells(RowAt(m_row));
    const auto column = std::size_t(m_column);
    if (column >= cells.size()) {
        return;
    }
    const std::size_t end = column + std::size_t(count);
    if (end >= cells.size()) {
        cells.resize(column);
        DropCutWide(cells);
    } else {
        SplitWide(cells, column, end);
        std::fill(cells.begin() + std::ptrdiff_t(column), cells.begin() + std::ptrdiff_t(end), Cell{});
    }
    Changed();
}

// Works only with the cursor inside the region, whose rows from the cursor down are pushed towards
// its bottom. The count is bounded by those rows; further rounds would only move blanks.
void TerminalScreen::InsertLines(int count)
{
    if (m_row < m_top || m_row > m_bottom) {
        return;
    }
    for (int i = 0; i < std::min(count, m_bottom - m_row + 1); ++i) {
        ScrollRegionDown(m_row, m_bottom);
    }
    m_column = 0;
    m_bWrapPending = false;
}

void TerminalScreen::DeleteLines(int count)
{
    if (m_row < m_top || m_row > m_bottom) {
        return;
    }
    // Deleted rows are gone, as in a terminal: they do not leave for the
    // transcript even at the top of the screen.
    for (int i = 0; i < std::min(count, m_bottom - m_row + 1); ++i) {
        // The swaps carry the deleted row down to the region's bottom, where it is erased and
        // serves as the fresh blank row.
        for (int row = m_row; row < m_bottom; ++row) {
            std::swap(RowAt(row), RowAt(row + 1));
        }
        RowAt(m_bottom).Erase();
        RowAt(m_bottom).bWrapped = false;
    }
    if (m_row > 0) {
        // The row that continued the one above is gone, so the line must end there.
        RowAt(m_row - 1).bWrapped = false;
    }
    m_column = 0;
    m_bWrapPending = false;
    Changed();
}

void TerminalScreen::ScrollUp(int count)
{
    for (int i = 0; i < std::min(count, m_bottom - m_top + 1); ++i) {
        ScrollRegionUp(m_top, m_bottom);
    }
}

void TerminalScreen::ScrollDown(int count)
{
    for (int i = 0; i < std::min(count, m_bottom - m_top + 1); ++i) {
        ScrollRegionDown(m_top, m_bottom);
    }
}

// Takes rows counted from 0, both included. A region of fewer than two rows or one outside the
// screen selects the whole screen; either way the cursor goes to the top left.
void TerminalScreen::SetScrollRegion(int top, int bottom)
{
    if (top >= 0 && top < bottom && bottom < m_rowCount) {
        m_top = top;
        m_bottom = bottom;
    } else {
        m_top = 0;
        m_bottom = m_rowCount - 1;
    }
    MoveTo(0, 0);
}

// The row at the top of the screen goes to the sink.
void TerminalScreen::LeaveTopRow()
{
    const Row &row = RowAt(0);
    LeaveRow(row, row.bWrapped);
}

void TerminalScreen::LeaveRow(const Row &row, bool bContinues)
{
    static const std::vector<StyleSpan> kNoSpans;
    // A plain row goes out without a copy unless it must be padded: a row whose line continues has
    // to fill the width, or the text of the next row would move left when they are joined.
    if (row.bPlain && (!bContinues || row.plain.size() >= std::size_t(m_columns))) {
        m_sink.RowLeft(row.plain, kNoSpans, bContinues);
        return;
    }
    m_leaving.text.clear();
    m_leaving.spans.clear();
    AppendRowText(row, bContinues, m_leaving);
    // The text and spans lie in buffers used again for the next row. bContinues is a parameter
    // because Flush may end a line that the row's own flag leaves open.
    m_sink.RowLeft(m_leaving.text, m_leaving.spans, bContinues);
}

void TerminalScreen::ScrollRegionUp(int top, int bottom)
{
    // What scrolls off the top of the screen stays in the transcript, as in
    // a terminal's scrollback; within a region lower down it is gone.
    if (top == 0) {
        LeaveTopRow();
    }
    if (top == 0 && bottom == m_rowCount - 1) {
        // Turning the ring by one makes the old top row the bottom one, which is then erased
        // below. In a screen of 24 rows, 23 is followed by 0.
        m_firstRow = m_firstRow + 1 == m_rowCount ? 0 : m_firstRow + 1;
    } else {
        for (int row = top; row < bottom; ++row) {
            std::swap(RowAt(row), RowAt(row + 1));
        }
        if (top > 0) {
            RowAt(top - 1).bWrapped = false;
        }
        if (bottom > top) {
            // WrapIfPending marks the bottom row before scrolling. The mark is kept while that row
            // counts as used, so the fresh row still continues its line.
            RowAt(bottom - 1).bWrapped = bottom < m_usedRows && RowAt(bottom - 1).bWrapped;
        }
    }
    Row &fresh = RowAt(bottom);
    fresh.Erase();
    fresh.bWrapped = false;
    m_usedRows = std::max(m_usedRows, std::min(m_row, bottom) + 1);
    Changed();
}

// Opens a blank row at the top of the region and drops its last row, which does not go to the
// sink.
void TerminalScreen::ScrollRegionDown(int top, int bottom)
{
    for (int row = bottom; row > top; --row) {
        std::swap(RowAt(row), RowAt(row - 1));
    }
    Row &fresh = RowAt(top);
    fresh.Erase();
    fresh.bWrapped = false;
    if (top > 0) {
        RowAt(top - 1).bWrapped = false;
    }
    RowAt(bottom).bWrapped = false;
    if (m_usedRows > top) {
        // Used rows move down by one, but not past the region: with 10 used, a region of rows 5 to
        // 20 makes it 11, while rows 2 to 8 leave it at 10.
        m_usedRows = std::max(m_usedRows, std::min(bottom + 1, m_usedRows + 1));
    }
    Changed();
}

void TerminalScreen::Flush()
{
    // Empty rows at the bottom hold nothing to keep: the cursor only passed.
    int used = m_usedRows;
    // An empty row that continues a wrapped one is kept, since it belongs to that line.
    while (used > 0 && RowAt(used - 1).Empty() && !(used > 1 && RowAt(used - 2).bWrapped)) {
        --used;
    }
    for (int row = 0; row < used; ++row) {
        const Row &leaving = RowAt(row);
        LeaveRow(leaving, leaving.bWrapped && row + 1 < used);
    }
    for (Row &row : m_rows) {
        row.Erase();
        row.bWrapped = false;
    }
    // The cursor has not moved, so the rows down to it still count as used.
    m_usedRows = m_row + 1;
    m_bWrapPending = false;
    Changed();
    m_sink.ScreenCleared();
}

// Pays no heed to the scroll region: at the bottom the whole screen scrolls, so its top row goes
// to the sink.
void TerminalScreen::NewRowBelow()
{
    if (m_row + 1 < m_rowCount) {
        ++m_row;
        Touch();
    } else {
        ScrollRegionUp(0, m_rowCount - 1);
    }
    m_column = 0;
}

// Puts the cursor at the start of a row free of text below everything written. The last used row
// itself will do if it is empty and does not continue the line above.
void TerminalScreen::MoveBelowText()
{
    m_row = m_usedRows - 1;
    m_column = 0;
    m_bWrapPending = false;
    if (!RowAt(m_row).Empty() || (m_row > 0 && RowAt(m_row - 1).bWrapped)) {
        NewRowBelow();
    }
}

// Back to the starting state at the current size. Unlike Flush it drops the rows without telling
// the sink.
void TerminalScreen::Clear()
{
    for (Row &row : m_rows) {
        row.Erase();
        row.bWrapped = false;
    }
    m_firstRow = 0;
    m_usedRows = 1;
    m_row = 0;
    m_column = 0;
    m_bWrapPending = false;
    m_bAutowrap = true;
    m_top = 0;
    m_bottom = m_rowCount - 1;
    m_saved = Cursor{};
    m_style = TextStyle{};
    // The tables may be emptied only after the rows, whose cells refer to them by index; the
    // default style then takes index 0 again.
    m_styles.Clear();
    m_styles.IndexOf(TextStyle{});
    m_styleIndex = 0;
    m_clusters.Clear();
    ResetTabStops();
    Changed();
}

// Joins wrapped rows into logical lines, wraps these at the new width, then lets the rows that no
// longer fit leave at the top. A line of 100 cells that took rows of 80 and 20 takes 40, 40 and 20
// at width 40. The cursor is carried along as an offset into its line, so it stays by the same
// character.
void TerminalScreen::SetSize(int columns, int rows)
{
    columns = std::max(columns, 1);
    rows = std::max(rows, 1);
    if (columns == m_columns && rows == m_rowCount) {
        return;
    }
    // The logical lines in use, and where the cursor stands in its line.
    // Fillers are no part of a line: where its rows end is made anew.
    const auto isFiller = [](const Cell &cell) { return cell.code == kFiller; };
    std::vector<std::vector<Cell>> lines;
    std::size_t cursorLine = 0;
    std::size_t cursorOffset = 0;
    for (int row = 0; row < m_usedRows; ++row) {
        if (row == 0 || !RowAt(row - 1).bWrapped) {
            lines.emplace_back();
        }
        std::vector<Cell> &line = lines.back();
        const std::size_t start = line.size();
        Row &from = RowAt(row);
        const std::vector<Cell> &cells = Cells(from);
        const auto fillers = std::size_t(std::count_if(cells.begin(), cells.end(), isFiller));
        if (row == m_row) {
            cursorLine = lines.size() - 1;
            const auto before = std::min(cells.size(), std::size_t(m_column));
            const auto fillersBefore = std::size_t(std::count_if(cells.begin(), cells.begin() + std::ptrdiff_t(before), isFiller));
            // On the second row of a line at width 80, column 5 gives offset 85. A pending wrap
            // counts as one past the last character.
            cursorOffset = start + std::size_t(m_column) - fillersBefore + (m_bWrapPending ? 1 : 0);
        }
        std::copy_if(cells.begin(), cells.end(), std::back_inserter(line), [&](const Cell &cell) { return !isFiller(cell); });
        if (from.bWrapped && row + 1 < m_usedRows) {
            // A wrapped row with fewer cells than columns is filled with blanks, so that the next
            // row's text keeps its distance: 60 cells at width 80 become 80, or 79 if one of the
            // 60 was a filler.
            line.resize(std::max(line.size(), start + std::size_t(m_columns) - fillers));
        }
    }

    // The same lines wrapped at the new width. A wide character that the
    // edge would cut starts the next row, and fillers end the row before.
    const auto width = std::size_t(columns);
    std::vector<Row> wrapped;
    std::size_t cursorRow = 0;
    std::size_t cursorColumn = 0;
    for (std::size_t index = 0; index < lines.size(); ++index) {
        std::vector<Cell> &line = lines[index];
        if (width < 2) {
            NarrowWide(line, index == cursorLine ? &cursorOffset : nullptr);
        }
        std::size_t from = 0;
        do {
            std::size_t to = std::min(line.size(), from + width);
            // A tail at the cut means its lead would be the row's last cell. With width 40, a lead
            // at 39 and its tail at 40, the row ends at 39 plus a filler, and the character opens
            // the next row. The last condition keeps at least one cell in the row, so the loop
            // moves on.
            const bool bPushed = to < line.size() && IsWideTail(line[to]) && to > from + 1;
            if (bPushed) {
                --to;
            }
            Row row;
            row.cells.assign(line.begin() + std::ptrdiff_t(from), line.begin() + std::ptrdiff_t(to));
            if (bPushed) {
                row.cells.resize(width, Cell{kFiller, 0});
            }
            row.bPlain = false;
            row.bWrapped = to < line.size();
            // The line's last row also takes a cursor standing past the text; its column may then
            // exceed the width and is brought into range below.
            if (index == cursorLine && cursorOffset >= from && (cursorOffset < to || !row.bWrapped)) {
                cursorRow = wrapped.size();
                cursorColumn = cursorOffset - from;
            }
            wrapped.push_back(std::move(row));
            from = to;
        } while (from < line.size());
        // A cursor past the line's end (a pending wrap, a move into blank
        // columns) stands in rows that continue the line.
        while (index == cursorLine && cursorColumn >= width) {
            wrapped.back().bWrapped = true;
            wrapped.emplace_back();
            wrapped.back().bPlain = false;
            cursorColumn -= width;
            ++cursorRow;
        }
    }

    // Rows that do not fit leave from the top, down to the cursor's; any
    // still too many below it are cut.
    const std::size_t leave = std::min(wrapped.size() > std::size_t(rows) ? wrapped.size() - std::size_t(rows) : 0,
                                       cursorRow);
    // Needed before the rows leave: LeaveRow pads to m_columns, and these rows are already wrapped
    // at the new width.
    m_columns = columns;
    // With 30 rows for a screen of 24, 6 leave if the cursor is on row 29; on row 2 only 2 leave,
    // and 4 below are cut.
    for (std::size_t k = 0; k < leave; ++k) {
        LeaveRow(wrapped[k], wrapped[k].bWrapped);
    }
    m_rows.assign(std::size_t(rows), Row{});
    const std::size_t kept = std::min(wrapped.size() - leave, std::size_t(rows));
    for (std::size_t k = 0; k < kept; ++k) {
        m_rows[k] = std::move(wrapped[leave + k]);
    }
    if (kept > 0) {
        m_rows[kept - 1].bWrapped = m_rows[kept - 1].bWrapped && kept < wrapped.size() - leave;
    }
    m_columns = columns;
    m_rowCount = rows;
    m_firstRow = 0;
    m_row = int(cursorRow - leave);
    m_column = int(cursorColumn);
    m_bWrapPending = false;
    m_usedRows = std::max(int(kept), m_row + 1);
    m_top = 0;
    m_bottom = rows - 1;
    // The saved position is only kept within the screen; it does not follow the text it stood on.
    m_saved.row = std::min(m_saved.row, rows - 1);
    m_saved.column = std::min(m_saved.column, columns - 1);
    FitTabStops();
    Changed();
}

// Turns wide characters into single cells for a screen of one column, moving the cells kept
// towards the front in place. The cursor's offset drops by one for each tail removed before it:
// past two wide characters, 4 becomes 2. Tails are compared with the offset as it was on entry,
// since the result changes during the loop.
void TerminalScreen::NarrowWide(std::vector<Cell> &line, std::size_t *pCursorOffset)
{
    std::size_t kept = 0;
    const std::size_t cursorOffset = pCursorOffset != nullptr ? *pCursorOffset : 0;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (IsWideTail(line[i])) {
            if (pCursorOffset != nullptr && i < cursorOffset) {
                --*pCursorOffset;
            }
            continue;
        }
        line[kept] = line[i];
        if (IsWideLead(line[kept])) {
            line[kept].code &= ~kWideBit;
        }
        ++kept;
    }
    line.resize(kept);
}

// Appends to what is already in out, so the rows of a wrapped line build up one text. Span
// positions are byte offsets into that text, not columns.
void TerminalScreen::AppendRowText(const Row &row, bool bPadToWidth, StyledLine &out) const
{
    std::string &text = out.text;
    std::vector<StyleSpan> &spans = out.spans;
    if (bPadToWidth && row.Length() < std::size_t(m_columns)) {
        // Wrapped rows count every column, blank where nothing was written.
        AppendRowText(row, false, out);
        text.append(std::size_t(m_columns) - row.Length(), ' ');
        return;
    }
    if (row.bPlain) {
        text.append(row.plain);
        return;
    }
    std::uint32_t last = 0;
    for (const Cell &cell : row.cells) {
        const std::size_t at = text.size();
        const char32_t code = cell.code & ~kWideBit;
        // The code ranges decide: ASCII, then other single characters below kClusterBit, markers
        // from kWideTail up, and clusters in between.
        if (code < 0x80) {
            text.push_back(char(code));
        } else if (code < kClusterBit) {
            char bytes[4];
            text.append(bytes, EncodeUtf8(code, bytes));
        } else if (code >= kWideTail) {
            continue; // the right half of a wide character, or a filler
        } else {
            AppendClusterText(code, text);
        }
        if (cell.style == 0) {
            last = 0;
            continue;
        }
        const auto length = std::uint32_t(text.size() - at);
        // A span grows only if it ends right where this cell's text starts. Red "ab", default "c",
        // red "d" give two spans, at 0 with length 2 and at 3 with length 1.
        const bool bJoins = !spans.empty() && spans.back().start + spans.back().length == at;
        // Comparing indexes is the quick test. The full comparison is needed at the start of a
        // row, where last is 0 though the span may come from the row before.
        if (bJoins && (cell.style == last || spans.back().style == m_styles[cell.style])) {
            spans.back().length += length;
        } else {
            spans.push_back({std::uint32_t(at), length, m_styles[cell.style]});
        }
        last = cell.style;
    }
}

void TerminalScreen::AppendClusterText(char32_t code, std::string &text) const
{
    char bytes[4];
    for (const char32_t part : m_clusters[code & kCodeMask]) {
        text.append(bytes, EncodeUtf8(part, bytes));
    }
}

// Joins wrapped rows into the cached lines. Entries past m_lineCount are leftovers from a longer
// screen, kept so that their buffers can be used again; the count, not the vector's size, says
// what is valid.
void TerminalScreen::RebuildLines() const
{
    m_lineCount = 0;
    for (int row = 0; row < m_usedRows; ++row) {
        if (row == 0 || !RowAt(row - 1).bWrapped) {
            if (m_lines.size() <= m_lineCount) {
                m_lines.emplace_back();
            }
            m_lines[m_lineCount].text.clear();
            m_lines[m_lineCount].spans.clear();
            ++m_lineCount;
        }
        const Row &from = RowAt(row);
        AppendRowText(from, from.bWrapped && row + 1 < m_usedRows, m_lines[m_lineCount - 1]);
    }
    m_bLinesStale = false;
}

std::size_t TerminalScreen::LineCount() const
{
    if (m_bLinesStale) {
        RebuildLines();
    }
    return m_lineCount;
}

// The reference points into the cache and holds only until the lines are next rebuilt. An index
// past the end gives an empty line that lives as long as the program.
const StyledLine &TerminalScreen::Line(std::size_t index) const
{
    if (m_bLinesStale) {
        RebuildLines();
    }
    static const StyledLine kEmpty;
    return index < m_lineCount ? m_lines[index] : kEmpty;
}
