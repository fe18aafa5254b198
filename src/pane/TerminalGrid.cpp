/*
 * Runs a terminal screen on libvterm and keeps beside it what the view needs. Feed passes program
 * output to the library, whose callbacks update the cursor, modes, title and range of changed
 * rows; the view collects these with TakeChangedRows and reads cells singly or as a snapshot.
 * Keys, pastes and mouse events go the other way, ending in Output and m_writer. Methods that use
 * this state take m_mutex themselves, while RowsChanged and CellLocked rely on their caller
 * holding it.
 */
#include "pane/TerminalGrid.h"

#include <algorithm>

#include <vterm.h>

#include "output/Utf8Encoding.h"

// The library calls these from within the calls below, with the lock held.
struct TerminalGrid::Callbacks {
    // The rectangle's end row is exclusive, as RowsChanged expects; its columns are dropped.
    static int Damage(VTermRect rect, void *user)
    {
        static_cast<TerminalGrid *>(user)->RowsChanged(rect.start_row, rect.end_row);
        return 1;
    }
    // A move is recorded as a change of both areas, since the view is told of changed rows and not
    // of moves.
    static int MoveRect(VTermRect destination, VTermRect source, void *user)
    {
        auto *grid = static_cast<TerminalGrid *>(user);
        grid->RowsChanged(destination.start_row, destination.end_row);
        grid->RowsChanged(source.start_row, source.end_row);
        return 1;
    }
    // The old row is marked along with the new one, so that the cursor is also erased where it
    // was.
    static int MoveCursor(VTermPos position, VTermPos old, int visible, void *user)
    {
        auto *grid = static_cast<TerminalGrid *>(user);
        grid->m_cursor.row = position.row;
        grid->m_cursor.column = position.col;
        grid->m_cursor.visible = visible != 0;
        grid->RowsChanged(old.row, old.row + 1);
        grid->RowsChanged(position.row, position.row + 1);
        return 1;
    }
    // A property not kept here returns 0 and marks nothing. Any that is kept marks the whole
    // screen, because a change such as screen inverse touches every row.
    static int Property(VTermProp property, VTermValue *value, void *user)
    {
        auto *grid = static_cast<TerminalGrid *>(user);
        switch (property) {
        case VTERM_PROP_CURSORVISIBLE:
            grid->m_cursor.visible = value->boolean != 0;
            break;
        case VTERM_PROP_REVERSE:
            grid->m_bScreenInverse = value->boolean != 0;
            break;
        case VTERM_PROP_MOUSE:
            grid->m_mouse = value->number == VTERM_PROP_MOUSE_CLICK  ? MouseMode::Click
                            : value->number == VTERM_PROP_MOUSE_DRAG ? MouseMode::Drag
                            : value->number == VTERM_PROP_MOUSE_MOVE ? MouseMode::Move
                                                                     : MouseMode::None;
            break;
        case VTERM_PROP_TITLE:
            grid->m_title = value->string != nullptr ? value->string : "";
            break;
        default:
            return 0;
        }
        grid->AllRowsChanged();
        return 1;
    }
    // Carries the library's own bytes and those SendCharacter and Paste send directly. The view
    // points into the caller's buffer, so a writer that keeps the bytes must copy them. It runs
    // under the lock, so a slow writer also holds up threads reading the grid.
    static void Output(const char *bytes, std::size_t size, void *user)
    {
        auto *grid = static_cast<TerminalGrid *>(user);
        if (grid->m_writer && size > 0) {
            grid->m_writer(std::string_view(bytes, size));
        }
    }
    // Damage is kept by rows: the view repaints the rows that changed. The
    // alternate screen keeps no scrollback (what scrolls off
    // its top is gone, as in xterm), so the scrollback calls stay unset.
    static constexpr VTermScreenCallbacks kScreen = {
        &Damage, &MoveRect, &MoveCursor, &Property, nullptr, nullptr, nullptr, nullptr,
    };
};

namespace {


// The default is tested first because a default colour still carries an indexed or RGB form
// underneath, which would otherwise be taken as an explicit choice. RGB is packed as 0xRRGGBB: red
// 0x12, green 0x34 and blue 0x56 give 0x123456.
TextColor ColorOf(const VTermColor &color, bool background)
{
    if (background ? VTERM_COLOR_IS_DEFAULT_BG(&color) : VTERM_COLOR_IS_DEFAULT_FG(&color)) {
        return {};
    }
    if (VTERM_COLOR_IS_INDEXED(&color)) {
        return {TextColor::Kind::Indexed, color.indexed.idx};
    }
    return {TextColor::Kind::Rgb,
            (std::uint32_t(color.rgb.red) << 16) | (std::uint32_t(color.rgb.green) << 8) | color.rgb.blue};
}

// The bits are passed on untranslated, so the grid's modifier flags must have the library's
// values; other bits are masked off.
VTermModifier ModifiersOf(unsigned modifiers)
{
    return VTermModifier(modifiers & VTERM_ALL_MODS_MASK);
}

// There is no default case, so compilers that check enum switches can point out a Key without a
// mapping.
VTermKey VTermKeyOf(TerminalGrid::Key key)
{
    switch (key) {
    case TerminalGrid::Key::Enter: return VTERM_KEY_ENTER;
    case TerminalGrid::Key::Tab: return VTERM_KEY_TAB;
    case TerminalGrid::Key::Backspace: return VTERM_KEY_BACKSPACE;
    case TerminalGrid::Key::Escape: return VTERM_KEY_ESCAPE;
    case TerminalGrid::Key::Up: return VTERM_KEY_UP;
    case TerminalGrid::Key::Down: return VTERM_KEY_DOWN;
    case TerminalGrid::Key::Left: return VTERM_KEY_LEFT;
    case TerminalGrid::Key::Right: return VTERM_KEY_RIGHT;
    case TerminalGrid::Key::Insert: return VTERM_KEY_INS;
    case TerminalGrid::Key::Delete: return VTERM_KEY_DEL;
    case TerminalGrid::Key::Home: return VTERM_KEY_HOME;
    case TerminalGrid::Key::End: return VTERM_KEY_END;
    case TerminalGrid::Key::PageUp: return VTERM_KEY_PAGEUP;
    case TerminalGrid::Key::PageDown: return VTERM_KEY_PAGEDOWN;
    case TerminalGrid::Key::KeypadPlus: return VTERM_KEY_KP_PLUS;
    case TerminalGrid::Key::KeypadMinus: return VTERM_KEY_KP_MINUS;
    case TerminalGrid::Key::KeypadMultiply: return VTERM_KEY_KP_MULT;
    case TerminalGrid::Key::KeypadDivide: return VTERM_KEY_KP_DIVIDE;
    case TerminalGrid::Key::KeypadPeriod: return VTERM_KEY_KP_PERIOD;
    case TerminalGrid::Key::KeypadComma: return VTERM_KEY_KP_COMMA;
    }
    return VTERM_KEY_NONE;
}

} // namespace

// The library is given `this` for its callbacks, so the object must stay at one address while the
// terminal lives. A size below 1 is raised to 1.
TerminalGrid::TerminalGrid(int rows, int columns) : m_rows(std::max(rows, 1)), m_columns(std::max(columns, 1))
{
    m_pTerminal = vterm_new(m_rows, m_columns);
    vterm_set_utf8(m_pTerminal, 1);
    vterm_output_set_callback(m_pTerminal, &Callbacks::Output, this);
    m_pScreen = vterm_obtain_screen(m_pTerminal);
    vterm_screen_set_callbacks(m_pScreen, &Callbacks::kScreen, this);
    // Damage is kept by rows, so the library may merge it up to a scroll.
    vterm_screen_set_damage_merge(m_pScreen, VTERM_DAMAGE_SCROLL);
    // Comes after the callbacks are set, so that what the reset reports reaches the grid.
    vterm_screen_reset(m_pScreen, 1);
}

TerminalGrid::~TerminalGrid()
{
    // Frees the screen too, which belongs to the terminal.
    vterm_free(m_pTerminal);
}

void TerminalGrid::Restart()
{
    const std::lock_guard lock(m_mutex);
    // Cleared before the reset, so that values the library reports during it are not overwritten.
    // The size stays as it is.
    m_cursor = {};
    m_bScreenInverse = false;
    m_mouse = MouseMode::None;
    m_title.clear();
    vterm_screen_reset(m_pScreen, 1);
    AllRowsChanged();
}

// A character or escape sequence may be split between calls: the library keeps its parsing state.
void TerminalGrid::Feed(const char *data, std::size_t size)
{
    const std::lock_guard lock(m_mutex);
    vterm_input_write(m_pTerminal, data, size);
    // Merged damage can still be held back in the library; without the flush, TakeChangedRows
    // could miss rows just written.
    vterm_screen_flush_damage(m_pScreen);
}

int TerminalGrid::Rows() const
{
    const std::lock_guard lock(m_mutex);
    return m_rows;
}

int TerminalGrid::Columns() const
{
    const std::lock_guard lock(m_mutex);
    return m_columns;
}

void TerminalGrid::Resize(int rows, int columns)
{
    rows = std::max(rows, 1);
    columns = std::max(columns, 1);
    const std::lock_guard lock(m_mutex);
    if (rows == m_rows && columns == m_columns) {
        return;
    }
    // Stored before the library resizes, because callbacks from within that call clip rows to
    // m_rows.
    m_rows = rows;
    m_columns = columns;
    vterm_set_size(m_pTerminal, rows, columns);
    vterm_screen_flush_damage(m_pScreen);
    AllRowsChanged();
}

TerminalGrid::Cursor TerminalGrid::CursorState() const
{
    const std::lock_guard lock(m_mutex);
    return m_cursor;
}

bool TerminalGrid::ScreenInverse() const
{
    const std::lock_guard lock(m_mutex);
    return m_bScreenInverse;
}

TerminalGrid::MouseMode TerminalGrid::Mouse() const
{
    const std::lock_guard lock(m_mutex);
    return m_mouse;
}

// Returns a copy, so the caller can use it after the lock is released.
std::string TerminalGrid::Title() const
{
    const std::lock_guard lock(m_mutex);
    return m_title;
}

// Keeps one half-open range, with equal ends meaning no change. Changes far apart cover the rows
// between them: 2 to 4 and then 10 to 11 become 2 to 11.
void TerminalGrid::RowsChanged(int first, int last)
{
    first = std::max(first, 0);
    last = std::min(last, m_rows);
    if (first >= last) {
        return;
    }
    if (m_changedFirst == m_changedLast) {
        m_changedFirst = first;
        m_changedLast = last;
    } else {
        m_changedFirst = std::min(m_changedFirst, first);
        m_changedLast = std::max(m_changedLast, last);
    }
}

// Reading clears the range, so a second reader would not see the same changes. The ends are
// clipped again because the screen may have shrunk since they were noted: 0 to 40 on a screen now
// 24 rows high gives 0 to 24.
std::pair<int, int> TerminalGrid::TakeChangedRows()
{
    const std::lock_guard lock(m_mutex);
    const std::pair<int, int> changed(std::min(m_changedFirst, m_rows), std::min(m_changedLast, m_rows));
    m_changedFirst = m_changedLast = 0;
    return changed;
}

TerminalGrid::Cell TerminalGrid::CellAt(int row, int column) const
{
    const std::lock_guard lock(m_mutex);
    return CellLocked(row, column);
}

// One lock covers the whole copy, so size, cursor and cells belong to the same moment; separate
// CellAt calls could have a Feed between them. Cells lie row by row: with 80 columns, row 2,
// column 5 is at index 165.
void TerminalGrid::TakeSnapshot(Snapshot &snapshot) const
{
    const std::lock_guard lock(m_mutex);
    snapshot.rows = m_rows;
    snapshot.columns = m_columns;
    snapshot.cursor = m_cursor;
    snapshot.screenInverse = m_bScreenInverse;
    snapshot.cells.resize(std::size_t(m_rows) * std::size_t(m_columns));
    std::size_t at = 0;
    for (int row = 0; row < m_rows; ++row) {
        for (int column = 0; column < m_columns; ++column) {
            snapshot.cells[at++] = CellLocked(row, column);
        }
    }
}

// Needs the lock held. A place outside the screen gives a default Cell.
TerminalGrid::Cell TerminalGrid::CellLocked(int row, int column) const
{
    Cell cell;
    VTermScreenCell source;
    if (row < 0 || row >= m_rows || column < 0 || column >= m_columns
        || vterm_screen_get_cell(m_pScreen, VTermPos{row, column}, &source) == 0) {
        return cell;
    }
    // The right half of a wide character holds (uint32_t)-1.
    if (source.chars[0] == std::uint32_t(-1)) {
        cell.width = 0;
    } else {
        cell.width = std::uint8_t(source.width);
        // The characters end at a zero or at the full array, so a base character keeps its
        // combining marks and a blank cell has count 0. Cell::chars must have room for
        // VTERM_MAX_CHARS_PER_CELL.
        for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && source.chars[i] != 0; ++i) {
            cell.chars[cell.count++] = char32_t(source.chars[i]);
        }
    }
    cell.style.foreground = ColorOf(source.fg, false);
    cell.style.background = ColorOf(source.bg, true);
    std::uint8_t flags = 0;
    flags |= source.attrs.bold ? TextStyle::Bold : 0;
    flags |= source.attrs.italic ? TextStyle::Italic : 0;
    flags |= source.attrs.underline ? TextStyle::Underline : 0;
    flags |= source.attrs.reverse ? TextStyle::Inverse : 0;
    cell.style.flags = flags;
    return cell;
}

// Both ends are inclusive. From row 1, column 5 to row 3, column 2 takes row 1 from column 5 on,
// all of row 2, and columns 0 to 2 of row 3.
std::string TerminalGrid::TextBetween(int fromRow, int fromColumn, int toRow, int toColumn) const
{
    const std::lock_guard lock(m_mutex);
    std::string text;
    for (int row = std::max(fromRow, 0); row <= std::min(toRow, m_rows - 1); ++row) {
        const int first = row == fromRow ? std::max(fromColumn, 0) : 0;
        const int last = row == toRow ? std::min(toColumn, m_columns - 1) : m_columns - 1;
        std::string line;
        for (int column = first; column <= last; ++column) {
            const Cell cell = CellLocked(row, column);
            // The right half of a wide character, whose text came with the left half.
            if (cell.width == 0) {
                continue;
            }
            if (cell.count == 0) {
                // A blank cell before later text must still take up its column.
                line += ' ';
            }
            for (std::uint8_t i = 0; i < cell.count; ++i) {
                char utf8[4];
                line.append(utf8, EncodeUtf8(cell.chars[i], utf8));
            }
        }
        // On a row of blanks the search gives npos, and npos + 1 is 0, so the whole row is erased.
        line.erase(line.find_last_not_of(' ') + 1);
        // The break goes before every row but the first, so the text does not end in an extra one.
        if (row != std::max(fromRow, 0)) {
            text += '\n';
        }
        text += line;
    }
    return text;
}

// The library chooses the bytes by the modes the program has set and hands them to Output before
// this returns.
void TerminalGrid::SendKey(Key key, unsigned modifiers)
{
    const std::lock_guard lock(m_mutex);
    vterm_keyboard_key(m_pTerminal, VTermKeyOf(key), ModifiersOf(modifiers));
}

void TerminalGrid::SendFunctionKey(int number, unsigned modifiers)
{
    const std::lock_guard lock(m_mutex);
    // Numbers outside 1 to 24 are ignored.
    if (number >= 1 && number <= 24) {
        vterm_keyboard_key(m_pTerminal, VTermKey(VTERM_KEY_FUNCTION(number)), ModifiersOf(modifiers));
    }
}

void TerminalGrid::SendCharacter(char32_t character, unsigned modifiers)
{
    const std::lock_guard lock(m_mutex);
    // xterm sends these Ctrl keys as the control characters they stand
    // for; the library would send them as CSI u sequences, which the line
    // discipline and most programs do not know.
    if ((modifiers & Control) != 0 && (modifiers & Shift) == 0) {
        char control = 0;
        switch (character) {
        case U'i': control = '\t'; break;
        case U'j': control = '\n'; break;
        case U'm': control = '\r'; break;
        case U'[': control = '\x1b'; break;
        default: break;
        }
        // 0 means no match; the key then goes to the library below. With Alt an escape comes
        // first: Ctrl+Alt+j sends "\x1b\n".
        if (control != 0) {
            std::string bytes = (modifiers & Alt) != 0 ? "\x1b" : "";
            bytes += control;
            Callbacks::Output(bytes.data(), bytes.size(), this);
            return;
        }
    }
    vterm_keyboard_unichar(m_pTerminal, std::uint32_t(character), ModifiersOf(modifiers));
}

std::string TerminalGrid::PasteBytes(std::string_view utf8)
{
    // Line ends go as Enter does, as xterm sends them. Escapes are dropped:
    // pasted text that held the end of a bracketed paste could otherwise
    // end it early and have the rest run as typed keys.
    std::string bytes;
    bytes.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const char byte = utf8[i];
        // Skips the first half of "\r\n", whose "\n" then becomes "\r": "a\r\nb" gives "a\rb". A
        // lone "\r" is kept.
        if (byte == '\r' && i + 1 < utf8.size() && utf8[i + 1] == '\n') {
            continue;
        }
        if (byte == '\n') {
            bytes += '\r';
        } else if (byte != '\x1b') {
            bytes += byte;
        }
    }
    return bytes;
}

void TerminalGrid::Paste(std::string_view utf8)
{
    // Converted before locking, as it needs nothing from the grid.
    const std::string bytes = PasteBytes(utf8);
    const std::lock_guard lock(m_mutex);
    // The library writes the paste markers only if the program turned bracketed paste on; the text
    // must go out between the two calls.
    vterm_keyboard_start_paste(m_pTerminal);
    Callbacks::Output(bytes.data(), bytes.size(), this);
    vterm_keyboard_end_paste(m_pTerminal);
}

// The library reports the mouse in its own state's modes; the checks here
// keep it quiet until the program asked (it would report in X10 form).
void TerminalGrid::MouseMove(int row, int column, unsigned modifiers)
{
    const std::lock_guard lock(m_mutex);
    if (m_mouse == MouseMode::None) {
        return;
    }
    // A pointer dragged off the screen is reported at the nearest edge: row 30 of 24 becomes row
    // 23.
    vterm_mouse_move(m_pTerminal, std::clamp(row, 0, m_rows - 1), std::clamp(column, 0, m_columns - 1),
                     ModifiersOf(modifiers));
}

// Takes no position: the library reports the button where the last vterm_mouse_move left the
// pointer, so MouseMove has to come first.
void TerminalGrid::MouseButton(int button, bool pressed, unsigned modifiers)
{
    const std::lock_guard lock(m_mutex);
    if (m_mouse == MouseMode::None) {
        return;
    }
    vterm_mouse_button(m_pTerminal, button, pressed, ModifiersOf(modifiers));
}
