#pragma once

#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "output/IndexedValues.h"
#include "output/StyledLine.h"

// The live tail of the transcript: the last screenful of rows, the ones a
// terminal still holds on its screen, where the cursor moves and text is
// written, erased, inserted and scrolled as an xterm does on its normal
// screen. A row is `Columns()` cells wide; a row that the cursor wrapped
// out of continues on the next one, so a long line is one logical line
// however many rows it takes (autowrap only decides where the cursor goes).
// Columns count cells: a wide character (CJK, most emoji) takes two, a
// combining mark none (it joins the character before it), as the programs
// that lay out columns for a terminal count them (see CellWidth).
//
// Rows that leave the top of the screen (scrolled off, or pushed out by a
// clear or a smaller screen) are final: they go to the sink, in order, and
// nothing here can change them again. Every operation costs time in what it
// changes: a cell is a character and an index into a small table of styles,
// so overwriting, erasing and inserting never walk the style runs.
class TerminalScreen
{
public:
    // Where rows that leave the screen go. `bContinues`: the row wrapped,
    // its line goes on in the next row.
    class RowSink
    {
    public:
        virtual void RowLeft(std::string_view text, const std::vector<StyleSpan> &spans, bool bContinues) = 0;
        // Whole lines without styles, each ended by "\n", as RowLeft would
        // have them one by one.
        virtual void LinesLeft(std::string_view lines) = 0;
        // A fresh screen began: every row on it has left.
        virtual void ScreenCleared() = 0;

    protected:
        ~RowSink() = default;
    };

    static constexpr int kDefaultColumns = 80;
    static constexpr int kDefaultRows = 24;

    explicit TerminalScreen(RowSink &sink);

    int Columns() const { return m_columns; }
    int Rows() const { return m_rowCount; }
    // A new size: the logical lines on screen wrap again at the new width
    // (the cursor keeps its place in its line), rows that no longer fit
    // leave from the top, and the scroll region is the whole screen again.
    void SetSize(int columns, int rows);

    // The style of what is written from now on.
    const TextStyle &Style() const { return m_style; }
    void SetStyle(const TextStyle &style);

    // Printable ASCII, and one character of any other kind.
    void Write(std::string_view ascii);
    // Whole lines of printable ASCII, each ended by "\n" or "\r\n", as
    // Write, CarriageReturn and LineFeed would take them.
    void WriteLines(std::string_view asciiLines);
    void WriteCharacter(char32_t code);

    void CarriageReturn();
    // "\n": to the start of the next row, scrolling at the region's bottom
    // (programs write "\n" for a new line, and over pipes no terminal turns
    // it into "\r\n").
    void LineFeed();
    void Index();        // down a row, same column, scrolling at the bottom
    void ReverseIndex(); // up a row, scrolling down at the region's top
    void Backspace();
    // HT, CHT and CBT: to the next (previous) tab stop `count` times, or to
    // the last (first) column when there is none.
    void Tab() { TabForward(1); }
    void TabForward(int count);
    void TabBackward(int count);
    // HTS, TBC 0 and TBC 3. Stops start every 8 columns; a screen that grows
    // gets them in its new columns too, unless all were cleared.
    void SetTabStop();
    void ClearTabStop();
    void ClearAllTabStops();
    void ResetTabStops();

    void MoveUp(int count);
    void MoveDown(int count);
    void MoveForward(int count);
    void MoveBack(int count);
    // Zero-based, clamped to the screen.
    void MoveToColumn(int column);
    void MoveToRow(int row);
    void MoveTo(int row, int column);
    int CursorRow() const { return m_row; }
    int CursorColumn() const { return m_column; }

    // DECSC / DECRC: position, style and a pending wrap.
    void SaveCursor();
    void RestoreCursor();

    enum class Erase { ToEnd, ToStart, All };
    void EraseInLine(Erase what);
    // Erase::All (and erasing all from the top-left corner) starts a fresh
    // screen: every row on it leaves first, so nothing that was shown is
    // lost, and the screen is empty with the cursor where it was.
    void EraseInDisplay(Erase what);
    void InsertCharacters(int count);
    void DeleteCharacters(int count);
    void EraseCharacters(int count);
    void InsertLines(int count);
    void DeleteLines(int count);
    void ScrollUp(int count);
    void ScrollDown(int count);
    // DECSTBM, zero-based and inclusive; an invalid pair means the whole
    // screen. The cursor goes home.
    void SetScrollRegion(int top, int bottom);
    void SetAutowrap(bool bOn) { m_bAutowrap = bOn; }
    // DECSTR: default style, autowrap, the whole screen as the scroll
    // region, the saved cursor home and tab stops every 8; the cursor stays
    // and nothing on screen changes.
    void SoftReset();

    // Every row leaves, as for a fresh screen.
    void Flush();
    // The cursor to the start of a row of its own below all text, whatever
    // the scroll region: where a line of the program's own goes.
    void MoveBelowText();
    // Empty, the cursor home, default style and modes; nothing leaves.
    void Clear();

    // The logical lines on screen, from the top: the rows in use joined
    // where they wrap. The first may continue a line whose start has left.
    std::size_t LineCount() const;
    const StyledLine &Line(std::size_t index) const;
    // Changes whenever anything on screen changes.
    std::uint64_t Revision() const { return m_revision; }

private:
    struct Cell
    {
        char32_t code = U' ';
        std::uint32_t style = 0;
    };
    // A cell's code is a character, or a character with the marks drawn
    // over it (kClusterBit: the low bits index m_clusters); kWideBit marks
    // the left cell of a wide character, whose right cell is kWideTail. A
    // row that a wide character did not fit in ends in kFiller cells. Tails
    // and fillers hold no text of their own.
    static constexpr char32_t kCodeMask = 0x1FFFFF;
    static constexpr char32_t kClusterBit = 0x200000;
    static constexpr char32_t kWideBit = 0x400000;
    static constexpr char32_t kWideTail = 0x800000;
    static constexpr char32_t kFiller = 0x800001;
    static bool IsWideLead(const Cell &cell) { return (cell.code & kWideBit) != 0 && cell.code < kWideTail; }
    static bool IsWideTail(const Cell &cell) { return cell.code == kWideTail; }
    // A row holds cells up to the last one written. Most rows are plain
    // text written from the start in the default style: those keep the
    // text itself, and become cells only when something else is done to
    // them, so plain output costs a copy of its text and no more.
    struct Row
    {
        std::vector<Cell> cells;
        std::string plain;
        bool bPlain = true;
        bool bWrapped = false;

        std::size_t Length() const { return bPlain ? plain.size() : cells.size(); }
        bool Empty() const { return Length() == 0; }
        // Nothing written; the wrap is the caller's.
        void Erase()
        {
            cells.clear();
            plain.clear();
            bPlain = true;
        }
    };
    struct Cursor
    {
        int row = 0;
        int column = 0;
        bool bWrapPending = false;
        TextStyle style;
    };

    std::size_t RingIndex(int row) const
    {
        const int index = m_firstRow + row;
        return std::size_t(index >= m_rowCount ? index - m_rowCount : index);
    }
    Row &RowAt(int row) { return m_rows[RingIndex(row)]; }
    const Row &RowAt(int row) const { return m_rows[RingIndex(row)]; }
    void Changed();
    void Touch() { m_usedRows = std::max(m_usedRows, m_row + 1); }
    // The row's cells, made from its plain text first if need be.
    static std::vector<Cell> &Cells(Row &row);
    void WrapIfPending();
    void PutCells(Row &row, int column, std::string_view ascii);
    void PutCell(Row &row, int column, char32_t code);
    // Past the cells written; at the last column a wrap is pending.
    void Advance(int cells);
    void WriteNarrow(char32_t code);
    void WriteWide(char32_t code);
    // A mark joins the character before the cursor.
    void Combine(char32_t mark);
    // Before cells [from, to) change: a wide character only partly inside
    // loses its other half, which is left blank.
    static void SplitWide(std::vector<Cell> &cells, std::size_t from, std::size_t to);
    // A row cut short that ends in half a wide character ends before it.
    static void DropCutWide(std::vector<Cell> &cells);
    std::uint32_t ClusterIndex(const std::u32string &cluster);
    void CompactClusters();
    // The text of a character with marks over it.
    void AppendClusterText(char32_t code, std::string &text) const;
    // A screen of one column shows each wide character in one cell.
    static void NarrowWide(std::vector<Cell> &line, std::size_t *pCursorOffset);
    bool IsTabStop(int column) const;
    void FitTabStops();
    // Scrolls rows [top, bottom] up by one; the top row leaves when it is
    // the screen's first.
    void ScrollRegionUp(int top, int bottom);
    std::size_t ScrollLinesThrough(std::string_view asciiLines, std::size_t *pScanned);
    void ScrollRegionDown(int top, int bottom);
    void LeaveTopRow();
    void LeaveRow(const Row &row, bool bContinues);
    void NewRowBelow();
    std::uint32_t StyleIndex(const TextStyle &style);
    void CompactStyles();
    // Appends the row's text and spans to `out`; a wrapped row counts all
    // its columns, blank where nothing was written.
    void AppendRowText(const Row &row, bool bPadToWidth, StyledLine &out) const;
    void RebuildLines() const;

    RowSink &m_sink;
    int m_columns = kDefaultColumns;
    int m_rowCount = kDefaultRows;
    std::vector<Row> m_rows; // a ring: screen row 0 is m_rows[m_firstRow]
    int m_firstRow = 0;
    int m_usedRows = 1;      // rows from the top that hold a line
    int m_row = 0;
    int m_column = 0;
    bool m_bWrapPending = false; // the last column was written: the next character wraps
    bool m_bAutowrap = true;
    int m_top = 0;
    int m_bottom = kDefaultRows - 1;
    Cursor m_saved;

    // Past this many styles, or characters with marks, the table is rebuilt
    // from those still on screen, so a stream of ever new 24-bit colours
    // cannot grow it without bound.
    static constexpr std::size_t kMaxStyles = 4096;
    static constexpr std::size_t kMaxClusters = 4096;

    TextStyle m_style;
    std::uint32_t m_styleIndex = 0;
    struct StyleHash
    {
        std::size_t operator()(const TextStyle &style) const
        {
            return std::hash<std::uint64_t>()((std::uint64_t(style.foreground.value) << 32)
                                              ^ (std::uint64_t(style.background.value) << 8)
                                              ^ (std::uint64_t(style.foreground.kind) << 4)
                                              ^ (std::uint64_t(style.background.kind) << 2) ^ style.flags);
        }
    };
    IndexedValues<TextStyle, StyleHash> m_styles{kMaxStyles}; // index 0 is the default style

    // Characters with marks over them, as kClusterBit cells index them.
    IndexedValues<std::u32string> m_clusters{kMaxClusters};

    // One flag a column, for at least the screen's columns.
    std::vector<bool> m_tabStops;
    bool m_bDefaultStopsBeyond = true; // columns added later get a stop every 8

    std::uint64_t m_revision = 0;
    StyledLine m_leaving;
    // ScrollLinesThrough's: the last lines it looked at, one per row, and
    // the lines that pass, when they need a copy.
    struct LineAt
    {
        std::size_t start = 0;
        std::size_t length = 0;
        std::size_t leavingStart = 0;
    };
    std::vector<LineAt> m_lastLines;
    std::string m_leavingLines;
    mutable std::vector<StyledLine> m_lines;
    mutable std::size_t m_lineCount = 0;
    mutable bool m_bLinesStale = true;
};
