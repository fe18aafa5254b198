/*
 * Shows a grid of terminal cells in a Qt widget and turns keys, mouse, wheel, pastes and
 * input-method text into calls on that grid. Output goes from Feed to the worker, which parses it
 * into m_grid; a queued call then runs OnParsed on the widget's thread to send waiting replies,
 * report a new title and mark changed rows dirty. Dirty rows reach the screen through update() and
 * paintEvent, which draws from a snapshot of the cells. Bytes made by the grid on the widget's
 * thread pass through Write, while those made on another thread wait in m_replies under its mutex.
 */
#include "pane/TerminalGridView.h"

#include <algorithm>
#include <cmath>

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QRawFont>
#include <QThread>
#include <QWheelEvent>

#include "pane/GridKeyInput.h"
#include "pane/TerminalPalette.h"

namespace {

// Half a frame of a 60 Hz screen: a key's echo waits at most that long
// behind the last paint, and a flood still costs few paints.
constexpr int kRepaintIntervalMs = 8;
// A wheel notch scrolls three lines, as a pager's arrow keys move one.
constexpr int kLinesPerNotch = 3;
// Qt's angleDelta() counts eighths of a degree, and a common wheel turns 15 degrees a notch: 15 *
// 8 = 120. Finer devices send smaller steps, which wheelEvent adds up.
constexpr int kWheelNotch = 120;

// Gives the button numbers TerminalGrid::MouseButton takes; 0 marks a button that is not reported,
// and callers must test for it.
int MouseButtonNumber(Qt::MouseButton button)
{
    switch (button) {
    case Qt::LeftButton: return 1;
    case Qt::MiddleButton: return 2;
    case Qt::RightButton: return 3;
    default: return 0;
    }
}

// An empty cell becomes a space, so the cells after it in a run keep their columns.
QString CellText(const TerminalGrid::Cell &cell)
{
    if (cell.count == 0) {
        return QStringLiteral(" ");
    }
    return QString::fromUcs4(cell.chars, cell.count);
}

} // namespace

// The 24 by 80 size holds only until FitGrid runs. The worker's callback uses the flag and the
// grid, so the worker must stay the last member: it is built after them and destroyed before them.
TerminalGridView::TerminalGridView(QWidget *parent)
    : QWidget(parent)
    , m_grid(24, 80)
    , m_worker(m_grid, [this] {
        // exchange() returns the old value, so only the first batch posts a call; batches parsed
        // before that call runs share it. Ten batches finished while the event loop is busy cost
        // one OnParsed.
        if (!m_bParsedPosted.exchange(true)) {
            // With the widget as context, Qt runs the lambda on the widget's thread and drops it
            // if the widget is destroyed first.
            QMetaObject::invokeMethod(
                this,
                [this] {
                    // Cleared first: a batch parsed from here on posts again.
                    m_bParsedPosted = false;
                    OnParsed();
                },
                Qt::QueuedConnection);
        }
    })
{
    // The grid calls this with its lock held, so neither this lambda nor m_writer may call back
    // into m_grid.
    m_grid.SetWriter([this](std::string_view bytes) {
        if (QThread::currentThread() == thread()) {
            Write(bytes);
            return;
        }
        // On another thread the answer only waits here; the next OnParsed or Write on the widget's
        // thread sends it.
        const std::lock_guard lock(m_repliesMutex);
        m_replies.append(bytes);
    });
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    // Qt no longer erases the widget before a paint, so paintEvent has to fill its whole rectangle
    // itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Without tracking, Qt sends moves only while a button is held, and a program asking for all
    // mouse motion would miss the rest.
    setMouseTracking(true);
    setCursor(Qt::IBeamCursor);
    m_repaintTimer.setSingleShot(true);
    connect(&m_repaintTimer, &QTimer::timeout, this, &TerminalGridView::RepaintDirtyRows);
}

void TerminalGridView::SetColors(const QColor &text, const QColor &background)
{
    m_text = text;
    m_background = background;
    update();
}

void TerminalGridView::Restart()
{
    // The last program's bytes must be parsed before the grid is cleared, or they would be drawn
    // on the fresh screen.
    m_worker.Flush();
    m_grid.Restart();
    m_bHasSelection = false;
    m_bSelecting = false;
    // OnParsed compares with this, so the next non-empty title is announced even if it repeats the
    // old one.
    m_title.clear();
    FitGrid();
    Changed();
}

void TerminalGridView::Feed(const char *data, std::size_t size)
{
    if (m_worker.Feed(data, size)) {
        OnParsed();
    }
}

void TerminalGridView::Flush()
{
    m_worker.Flush();
}

void TerminalGridView::Drop()
{
    // Discarded before the replies are cleared: bytes still queued could otherwise be parsed after
    // the clear and leave new answers behind.
    m_worker.Discard();
    const std::lock_guard lock(m_repliesMutex);
    m_replies.clear();
}

// Harmless when nothing is new: empty replies, an unchanged title and an empty row range each do
// nothing.
void TerminalGridView::OnParsed()
{
    SendReplies();
    const std::string title = m_grid.Title();
    if (title != m_title) {
        m_title = title;
        emit TitleChanged();
    }
    // Taking the range resets it in the grid, so it must be handed on here or those rows would not
    // be repainted.
    const auto [first, last] = m_grid.TakeChangedRows();
    RowsChanged(first, last);
}

void TerminalGridView::Write(std::string_view bytes)
{
    // Answers the worker made came first.
    SendReplies();
    if (m_writer) {
        m_writer(bytes);
    }
}

void TerminalGridView::SendReplies()
{
    // The replies are swapped out under the lock and written after it is released, so a slow
    // writer does not hold up the worker's next answer. Without a writer they are dropped.
    std::string replies;
    {
        const std::lock_guard lock(m_repliesMutex);
        replies.swap(m_replies);
    }
    if (!replies.empty() && m_writer) {
        m_writer(replies);
    }
}

// Whole pixels, at least 1 each way, because other methods divide by these values.
QSize TerminalGridView::CellSize() const
{
    const QFontMetrics metrics(font());
    return QSize(std::max(metrics.horizontalAdvance(QLatin1Char('M')), 1), std::max(metrics.lineSpacing(), 1));
}

// Width counts columns and height counts rows; a partial cell at the edge is left out. With 8 by
// 17 pixel cells, 805 by 600 pixels hold 100 columns and 35 rows.
QSize TerminalGridView::CellsFor(QSize pixels) const
{
    const QSize cell = CellSize();
    return QSize(std::max(pixels.width() / cell.width(), 1), std::max(pixels.height() / cell.height(), 1));
}

void TerminalGridView::FitGrid()
{
    const QSize cells = CellsFor(size());
    m_grid.Resize(cells.height(), cells.width());
}

void TerminalGridView::RowsChanged(int first, int last)
{
    if (first >= last) {
        return;
    }
    // Equal ends mean no dirty rows, so the new first row replaces the stale 0. Otherwise the
    // ranges merge into one that covers both: [3, 5) and [10, 12) become [3, 12).
    m_dirtyFirst = m_dirtyFirst == m_dirtyLast ? first : std::min(m_dirtyFirst, first);
    m_dirtyLast = std::max(m_dirtyLast, last);
    // The running timer will repaint the range as it has grown by then.
    if (m_repaintTimer.isActive()) {
        return;
    }
    // Measured from the last paintEvent; before the first paint the wait counts as over. A change
    // 3 ms after a paint starts the timer for the remaining 5 ms.
    const qint64 since = m_sinceRepaint.isValid() ? m_sinceRepaint.elapsed() : kRepaintIntervalMs;
    if (since >= kRepaintIntervalMs) {
        RepaintDirtyRows();
    } else {
        m_repaintTimer.start(int(kRepaintIntervalMs - since));
    }
}

void TerminalGridView::RepaintDirtyRows()
{
    const QSize cell = CellSize();
    update(0, m_dirtyFirst * cell.height(), width(), (m_dirtyLast - m_dirtyFirst) * cell.height());
    // update() has taken the area, so the range is emptied; otherwise later changes would keep
    // widening it.
    m_dirtyFirst = m_dirtyLast = 0;
}

void TerminalGridView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    FitGrid();
    // Comes after FitGrid, since Changed marks as many rows as the grid has now.
    Changed();
}

void TerminalGridView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // A new font changes the cell size without a resize event, so the grid is fitted again here.
    if (event->type() == QEvent::FontChange) {
        FitGrid();
        Changed();
    }
}

void TerminalGridView::paintEvent(QPaintEvent *event)
{
    // Started here rather than where a repaint is requested, so paints Qt asks for itself also
    // count towards the pace.
    m_sinceRepaint.start();
    m_grid.TakeSnapshot(m_snapshot);
    const TerminalGrid::Snapshot &grid = m_snapshot;
    QPainter painter(this);
    painter.fillRect(event->rect(), m_background);

    const QFont base = font();
    const QFontMetrics metrics(base);
    const QSize cell = CellSize();
    const int ascent = metrics.ascent();
    // Runs of cells are drawn as one string only where the font's advance
    // is the cell's width; otherwise each glyph is put in its cell.
    const qreal advance = QFontMetricsF(base).horizontalAdvance(QLatin1Char('M'));
    // A fractional advance adds up over a run: 8.4 pixels in 8 pixel cells puts the 41st character
    // 16 pixels too far right.
    const bool runsAlign = std::abs(advance - cell.width()) < 0.01;
    const TerminalGrid::Cursor cursor = grid.cursor;
    const bool showCursor = cursor.visible;
    const QColor paneText = grid.screenInverse ? m_background : m_text;
    const QColor paneBackground = grid.screenInverse ? m_text : m_background;

    QFont styled = base;
    std::uint8_t fontFlags = 0;
    painter.setFont(styled);
    auto useFont = [&](std::uint8_t flags) {
        // Only these three flags affect the font; masking the others avoids a needless setFont
        // when just the inverse flag differs.
        flags &= TextStyle::Bold | TextStyle::Italic | TextStyle::Underline;
        if (flags != fontFlags) {
            styled = base;
            styled.setBold(flags & TextStyle::Bold);
            styled.setItalic(flags & TextStyle::Italic);
            styled.setUnderline(flags & TextStyle::Underline);
            painter.setFont(styled);
            fontFlags = flags;
        }
    };
    // Plain runs go as glyphs put in their cells, without laying the text
    // out again (the costly part of a paint while a program floods): the
    // font's own glyphs, one a cell. Anything else is drawn as text.
    QRawFont rawFonts[4]; // by bold and italic
    QGlyphRun glyphs;
    QList<QPointF> positions;
    // Returns false with nothing drawn when the run cannot go as one glyph per cell, and the
    // caller then draws it as text. Raw fonts are made on first use and kept for this paint: bold
    // adds 1 and italic 2 to the index.
    auto drawGlyphs = [&](const QString &text, int span, std::uint8_t flags, QPoint origin) {
        QRawFont &raw = rawFonts[((flags & TextStyle::Bold) ? 1 : 0) | ((flags & TextStyle::Italic) ? 2 : 0)];
        if (!raw.isValid()) {
            useFont(flags);
            raw = QRawFont::fromFont(styled);
            if (!raw.isValid()) {
                return false;
            }
        }
        const QList<quint32> indexes = raw.glyphIndexesForString(text);
        // A differing count means glyphs and cells do not match one to one, and index 0 is a
        // character the font lacks; drawing as text lets Qt use a fallback font.
        if (indexes.size() != span || indexes.contains(0u)) {
            return false;
        }
        positions.resize(span);
        for (int i = 0; i < span; ++i) {
            // Each glyph starts at its own cell edge, relative to the origin, so rounding cannot
            // accumulate along the run.
            positions[i] = QPointF(i * cell.width(), 0);
        }
        glyphs.setRawFont(raw);
        glyphs.setGlyphIndexes(indexes);
        glyphs.setPositions(positions);
        painter.drawGlyphRun(origin, glyphs);
        return true;
    };

    const int rows = grid.rows;
    const int columns = grid.columns;
    // Only the rows the paint covers.
    const int firstRow = std::clamp(event->rect().top() / cell.height(), 0, rows);
    // bottom() is the last pixel inside, hence the + 1 for an exclusive end. With 17 pixel rows,
    // pixels 34 to 84 give rows 2 to 4 and lastRow 5.
    const int lastRow = std::clamp(event->rect().bottom() / cell.height() + 1, 0, rows);
    for (int row = firstRow; row < lastRow; ++row) {
        const int y = row * cell.height();
        int column = 0;
        while (column < columns) {
            const TerminalGrid::Cell &first = grid.At(row, column);
            // The right half of a wide character was covered when the cell to its left was drawn.
            if (first.width == 0) {
                ++column;
                continue;
            }
            const bool selected = IsSelected(row, column);
            const bool atCursor = showCursor && row == cursor.row && column == cursor.column && hasFocus();
            TextStyle style = first.style;
            // Selection and cursor each invert the cell, so together they cancel out and the
            // cursor stays visible inside a selection.
            if (selected != atCursor) {
                style.flags ^= TextStyle::Inverse;
            }
            const RunColors colors = ResolveRunColors(style, paneText, paneBackground);
            // The run: this cell and those after it in the same look.
            QString text = CellText(first);
            int span = std::max<int>(first.width, 1);
            bool oneCodeEach = first.count <= 1; // no combining marks
            // A wide character and the cursor's cell are runs of their own: one spans two columns,
            // the other has different colours from its neighbours.
            if (first.width == 1 && !atCursor) {
                while (column + span < columns) {
                    // Stored styles are compared, not the flipped copy; requiring the same
                    // selection state makes the flip the same for the whole run.
                    const TerminalGrid::Cell &next = grid.At(row, column + span);
                    if (next.width != 1 || next.style != first.style || IsSelected(row, column + span) != selected
                        || (showCursor && row == cursor.row && column + span == cursor.column && hasFocus())) {
                        break;
                    }
                    text += CellText(next);
                    oneCodeEach = oneCodeEach && next.count <= 1;
                    ++span;
                }
            }
            const QRect area(column * cell.width(), y, span * cell.width(), cell.height());
            if (colors.fillsBackground || selected || atCursor) {
                painter.fillRect(area, colors.background);
            }
            // Blank runs need no text, except underlined ones, whose line must still show.
            if (!text.trimmed().isEmpty() || (style.flags & TextStyle::Underline)) {
                painter.setPen(colors.foreground);
                const QPoint baseline(area.x(), y + ascent);
                const bool plain = first.width == 1 && oneCodeEach && !(style.flags & TextStyle::Underline);
                // Underlined runs are not plain, since the glyph run is given no underline. On the
                // text path useFont runs before the test, because drawGlyphs may have used a
                // cached raw font and left the painter with another one.
                if (plain && drawGlyphs(text, span, style.flags, baseline)) {
                    // drawn
                } else if (useFont(style.flags); runsAlign || span == 1 || first.width == 2) {
                    painter.drawText(baseline, text);
                } else {
                    const QList<uint> codes = text.toUcs4();
                    for (int i = 0; i < codes.size(); ++i) {
                        const char32_t code = char32_t(codes[i]);
                        painter.drawText(QPoint(area.x() + i * cell.width(), y + ascent),
                                         QString::fromUcs4(&code, 1));
                    }
                }
            }
            column += span;
        }
    }
    // Without the keyboard the cursor shows as an outline.
    if (showCursor && !hasFocus() && cursor.row < rows && cursor.column < columns) {
        painter.setPen(paneText);
        // A one pixel pen draws the right and bottom edges just past the given size, so 1 is taken
        // off to keep the outline inside the cell.
        painter.drawRect(cursor.column * cell.width(), cursor.row * cell.height(), cell.width() - 1,
                         cell.height() - 1);
    }
}

bool TerminalGridView::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::ShortcutOverride:
        // Every key is the program's: claiming it here keeps the window's
        // shortcuts (F1, Ctrl+N, Ctrl+O, ...) from taking it first.
        event->accept();
        return true;
    case QEvent::KeyPress:
        // Tab and Shift+Tab are keys for the program, not focus moves.
        keyPressEvent(static_cast<QKeyEvent *>(event));
        return true;
    default:
        return QWidget::event(event);
    }
}

bool TerminalGridView::focusNextPrevChild(bool)
{
    return false;
}

void TerminalGridView::keyPressEvent(QKeyEvent *event)
{
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    // Alt is in the mask so that Ctrl+Shift+Alt+C is not taken as Copy and goes to the grid
    // instead.
    const bool controlShift = (modifiers & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier))
                              == (Qt::ControlModifier | Qt::ShiftModifier);
    if (controlShift && event->key() == Qt::Key_C) {
        Copy();
    } else if (controlShift && event->key() == Qt::Key_V) {
        PasteClipboard();
    } else if (!SendKeyToGrid(m_grid, event->key(), modifiers, event->text())) {
        // event() returns true for key presses in any case, so this flag is what lets Qt pass an
        // unsent key on to the parent widget.
        event->ignore();
        return;
    }
    event->accept();
}

void TerminalGridView::inputMethodEvent(QInputMethodEvent *event)
{
    // toUcs4() joins surrogate pairs, so a character outside the basic plane is sent once. Only
    // committed text is sent; text still being composed is not.
    for (const char32_t character : event->commitString().toUcs4()) {
        m_grid.SendCharacter(character, TerminalGrid::NoModifier);
    }
    event->accept();
}

QVariant TerminalGridView::inputMethodQuery(Qt::InputMethodQuery query) const
{
    // Tells the input method where the cursor is, so it can place its candidate window there.
    if (query == Qt::ImCursorRectangle) {
        const QSize cell = CellSize();
        const TerminalGrid::Cursor cursor = m_grid.CursorState();
        return QRect(cursor.column * cell.width(), cursor.row * cell.height(), cell.width(), cell.height());
    }
    if (query == Qt::ImEnabled) {
        return true;
    }
    return QWidget::inputMethodQuery(query);
}

// Points outside the grid give the nearest edge cell, so a drag may leave the widget. With 8 pixel
// cells and 100 columns, x = 805 gives 100, clamped to column 99.
TerminalGridView::CellPosition TerminalGridView::CellAt(QPoint point) const
{
    const QSize cell = CellSize();
    return {std::clamp(point.y() / cell.height(), 0, m_grid.Rows() - 1),
            std::clamp(point.x() / cell.width(), 0, m_grid.Columns() - 1)};
}

bool TerminalGridView::ReportsMouse(Qt::KeyboardModifiers modifiers) const
{
    // Shift keeps the mouse for selecting, as in xterm.
    return m_grid.Mouse() != TerminalGrid::MouseMode::None && !modifiers.testFlag(Qt::ShiftModifier);
}

// Puts the ends in reading order whichever way the drag went: from (5, 10) up to (3, 40) gives (3,
// 40) first. Both ends are inclusive.
std::pair<TerminalGridView::CellPosition, TerminalGridView::CellPosition> TerminalGridView::SelectionRange() const
{
    const bool anchorFirst =
        m_anchor.row < m_end.row || (m_anchor.row == m_end.row && m_anchor.column <= m_end.column);
    return anchorFirst ? std::pair(m_anchor, m_end) : std::pair(m_end, m_anchor);
}

bool TerminalGridView::IsSelected(int row, int column) const
{
    if (!m_bHasSelection) {
        return false;
    }
    const auto [from, to] = SelectionRange();
    if (row < from.row || row > to.row) {
        return false;
    }
    // The selection follows the text and is not a rectangle. From (3, 40) to (5, 10) it takes row
    // 3 from column 40, all of row 4 and row 5 up to column 10.
    return (row > from.row || column >= from.column) && (row < to.row || column <= to.column);
}

QString TerminalGridView::SelectedText() const
{
    if (!m_bHasSelection) {
        return QString();
    }
    const auto [from, to] = SelectionRange();
    return QString::fromStdString(m_grid.TextBetween(from.row, from.column, to.row, to.column));
}

void TerminalGridView::Copy() const
{
    // Without a selection the clipboard keeps what it had.
    if (m_bHasSelection) {
        QApplication::clipboard()->setText(SelectedText(), QClipboard::Clipboard);
    }
}

void TerminalGridView::PasteClipboard()
{
    const QString text = QApplication::clipboard()->text(QClipboard::Clipboard);
    if (!text.isEmpty()) {
        m_grid.Paste(text.toStdString());
    }
}

void TerminalGridView::mousePressEvent(QMouseEvent *event)
{
    setFocus(Qt::MouseFocusReason);
    const CellPosition at = CellAt(event->position().toPoint());
    if (ReportsMouse(event->modifiers())) {
        m_pressedButton = MouseButtonNumber(event->button());
        if (m_pressedButton != 0) {
            // MouseButton takes no position, so the grid is told the cell first.
            m_grid.MouseMove(at.row, at.column, GridModifiers(event->modifiers()));
            m_grid.MouseButton(m_pressedButton, true, GridModifiers(event->modifiers()));
        }
        return;
    }
    if (event->button() == Qt::LeftButton) {
        m_bSelecting = true;
        // A press only sets the anchor; the selection exists once the pointer reaches another
        // cell, so a plain click clears the old one and selects nothing.
        m_bHasSelection = false;
        m_anchor = at;
        m_end = at;
        update();
    } else if (event->button() == Qt::MiddleButton) {
        const QString text = QApplication::clipboard()->text(QClipboard::Selection);
        if (!text.isEmpty()) {
            m_grid.Paste(text.toStdString());
        }
    }
}

void TerminalGridView::mouseMoveEvent(QMouseEvent *event)
{
    const CellPosition at = CellAt(event->position().toPoint());
    // A drag begun with Shift goes on selecting even if Shift is let go before the button.
    if (ReportsMouse(event->modifiers()) && !m_bSelecting) {
        m_grid.MouseMove(at.row, at.column, GridModifiers(event->modifiers()));
        return;
    }
    if (m_bSelecting && at != m_end) {
        m_end = at;
        m_bHasSelection = true;
        update();
    }
}

void TerminalGridView::mouseReleaseEvent(QMouseEvent *event)
{
    // Tested before mouse reports, so the release that ends a selection is not sent to the
    // program.
    if (m_bSelecting && event->button() == Qt::LeftButton) {
        m_bSelecting = false;
        if (m_bHasSelection) {
            // Goes to the selection clipboard, which the middle button pastes; Copy uses the
            // ordinary one.
            QApplication::clipboard()->setText(SelectedText(), QClipboard::Selection);
        }
        return;
    }
    if (ReportsMouse(event->modifiers()) && MouseButtonNumber(event->button()) != 0) {
        m_grid.MouseButton(MouseButtonNumber(event->button()), false, GridModifiers(event->modifiers()));
        m_pressedButton = 0;
    }
}

void TerminalGridView::wheelEvent(QWheelEvent *event)
{
    // Partial turns are kept for the next event: three steps of 50 make 150, which is one notch
    // with 30 left. Division truncates towards zero, so -150 gives -1 notch and leaves -30.
    m_wheelRemainder += event->angleDelta().y();
    const int notches = m_wheelRemainder / kWheelNotch;
    m_wheelRemainder -= notches * kWheelNotch;
    const unsigned modifiers = GridModifiers(event->modifiers());
    for (int i = 0; i < std::abs(notches); ++i) {
        if (ReportsMouse(event->modifiers())) {
            const CellPosition at = CellAt(event->position().toPoint());
            m_grid.MouseMove(at.row, at.column, modifiers);
            // A wheel turn is sent as a press alone, with no release after it.
            m_grid.MouseButton(notches > 0 ? 4 : 5, true, modifiers);
        } else {
            for (int line = 0; line < kLinesPerNotch; ++line) {
                m_grid.SendKey(notches > 0 ? TerminalGrid::Key::Up : TerminalGrid::Key::Down, 0);
            }
        }
    }
    event->accept();
}

void TerminalGridView::contextMenuEvent(QContextMenuEvent *event)
{
    // The right button is the program's when it takes the mouse; otherwise
    // the pane's menu opens (Interrupt and the rest).
    if (ReportsMouse(event->modifiers())) {
        event->accept();
    } else {
        event->ignore();
    }
}

void TerminalGridView::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    // The cursor is a filled cell with focus and an outline without it, so a focus change needs a
    // repaint.
    update();
}

void TerminalGridView::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    update();
}
