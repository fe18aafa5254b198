#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "output/StyledLine.h"

struct VTerm;
struct VTermScreen;

// The alternate screen's grid of cells, kept by Debian's libvterm: the bytes
// a full-screen program writes go in, its cells, cursor and modes come out,
// and the keys, pastes and mouse reports for it are encoded as xterm encodes
// them (application cursor and keypad modes, bracketed paste and the mouse
// modes are the library's own). What the terminal answers (key sequences,
// replies to status requests) goes to the writer.
//
// No widget here: TerminalGridView draws it and turns events into calls.
//
// Threads: every call may come from any thread; one lock keeps the
// library's state whole, so a worker can feed the program's bytes while the
// user-interface thread sends keys and copies the cells to paint them. The
// writer runs on the thread whose call made the answer, with the lock held
// (it must not call back into the grid).
class TerminalGrid
{
public:
    using Writer = std::function<void(std::string_view bytes)>;

    // One cell as drawn: up to a few code points (a character and its
    // combining marks), none for an empty cell, and its style. The right
    // half of a wide character is a cell of width 0.
    struct Cell {
        char32_t chars[6] = {};
        std::uint8_t count = 0;
        std::uint8_t width = 1;
        TextStyle style;
    };
    struct Cursor {
        int row = 0;
        int column = 0;
        bool visible = true;
    };
    enum class MouseMode : std::uint8_t { None, Click, Drag, Move };
    // Modifier bits of the input calls below.
    static constexpr unsigned NoModifier = 0;
    static constexpr unsigned Shift = 1;
    static constexpr unsigned Alt = 2;
    static constexpr unsigned Control = 4;
    enum class Key : std::uint8_t {
        Enter, Tab, Backspace, Escape, Up, Down, Left, Right, Insert, Delete, Home, End, PageUp, PageDown,
        KeypadPlus, KeypadMinus, KeypadMultiply, KeypadDivide, KeypadPeriod, KeypadComma,
    };

    TerminalGrid(int rows, int columns);
    ~TerminalGrid();
    TerminalGrid(const TerminalGrid &) = delete;
    TerminalGrid &operator=(const TerminalGrid &) = delete;

    void SetWriter(Writer writer) { m_writer = std::move(writer); }

    // A fresh screen for a program that has just switched to it: cleared,
    // cursor home, every mode back to its default.
    void Restart();
    void Feed(const char *data, std::size_t size);

    int Rows() const;
    int Columns() const;
    void Resize(int rows, int columns);

    Cell CellAt(int row, int column) const;
    Cursor CursorState() const;
    // The program asked for the whole screen in inverse video.
    bool ScreenInverse() const;
    MouseMode Mouse() const;
    // The window title the program set (OSC 0 or 2), UTF-8.
    std::string Title() const;

    // Everything a paint needs, taken at one moment.
    struct Snapshot {
        int rows = 0;
        int columns = 0;
        std::vector<Cell> cells; // row after row
        Cursor cursor;
        bool screenInverse = false;
        const Cell &At(int row, int column) const { return cells[std::size_t(row) * std::size_t(columns) + std::size_t(column)]; }
    };
    // Fills `snapshot` (its storage is reused).
    void TakeSnapshot(Snapshot &snapshot) const;
    // The rows changed since the last call, [first, last); first == last
    // when none. The whole grid after a restart or a resize.
    std::pair<int, int> TakeChangedRows();
    // The text of the cells from (fromRow, fromColumn) to (toRow, toColumn)
    // inclusive, row by row, trailing blanks dropped and "\n" between rows.
    std::string TextBetween(int fromRow, int fromColumn, int toRow, int toColumn) const;

    // Input for the program, encoded for it.
    void SendKey(Key key, unsigned modifiers);
    void SendFunctionKey(int number, unsigned modifiers); // F1 is 1
    void SendCharacter(char32_t character, unsigned modifiers);
    // Bracketed when the program asked for bracketed paste.
    void Paste(std::string_view utf8);
    // What a paste of `utf8` sends between the brackets.
    static std::string PasteBytes(std::string_view utf8);
    // Button 1-3 left, middle, right; 4 and 5 the wheel up and down. Sends
    // nothing unless the program asked for mouse reports.
    void MouseMove(int row, int column, unsigned modifiers);
    void MouseButton(int button, bool pressed, unsigned modifiers);

private:
    // The library's callbacks, which reach the members below.
    struct Callbacks;
    friend struct Callbacks;

    Cell CellLocked(int row, int column) const;
    void RowsChanged(int first, int last);
    void AllRowsChanged() { RowsChanged(0, m_rows); }

    mutable std::mutex m_mutex;
    VTerm *m_pTerminal = nullptr;
    VTermScreen *m_pScreen = nullptr;
    Writer m_writer;
    int m_rows = 0;
    int m_columns = 0;
    Cursor m_cursor;
    bool m_bScreenInverse = false;
    MouseMode m_mouse = MouseMode::None;
    std::string m_title;
    int m_changedFirst = 0; // the rows changed since TakeChangedRows, [first, last)
    int m_changedLast = 0;
};
