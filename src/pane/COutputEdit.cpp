#include "pane/COutputEdit.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QEvent>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>
#include <QThread>
#include <QWheelEvent>

#include "platform/qt/FontConversion.h"
#include "platform/qt/SystemColors.h"
#include "pane/FindStatusText.h"
#include "pane/OutputSaveCommand.h"
#include "pane/PaneAccessible.h"
#include "pane/PanePrimarySelection.h"

namespace {

// How long one batch may keep the user-interface thread busy. Between
// batches the event loop handles input, timers and repaints, so this bounds
// how late a key or a timer can be while output floods in.
constexpr qint64 kBatchTimeBoxNs = 3'000'000;
// What one step of a batch takes from the buffer.
constexpr std::size_t kReadChunk = 64 * 1024;
// A search slice between two turns of the event loop.
constexpr std::chrono::nanoseconds kSearchSlice = std::chrono::milliseconds(3);
// At most one repaint per frame of a 60 Hz screen.
constexpr qint64 kFrameMs = 16;
// Rows one notch of the mouse wheel scrolls.
constexpr int kWheelRows = 3;

QEvent::Type DrainEventType()
{
    static const QEvent::Type type = QEvent::Type(QEvent::registerEventType());
    return type;
}

QColor MatchColor()
{
    return QColor(255, 225, 90);
}

QColor CurrentMatchColor()
{
    return QColor(255, 150, 50);
}

} // namespace

COutputEdit::COutputEdit(QWidget *parent)
    : QAbstractScrollArea(parent)
    , m_toolTip(this)
    , m_uiThreadId(QThread::currentThreadId())
    , m_readBuffer(kReadChunk)
    , m_queue([this] { QCoreApplication::postEvent(this, new QEvent(DrainEventType())); })
{
    // Both pairs start as the system's window colours, read once each.
    const COLORREF background = GetSysColor(COLOR_WINDOW);
    const COLORREF text = GetSysColor(COLOR_WINDOWTEXT);
    m_colors = {{text, background}, {text, background}};

    m_pStore = std::make_unique<OutputStore>();
    m_pDecoder = std::make_unique<TerminalDecoder>(*m_pStore);

    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setCursor(Qt::IBeamCursor);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    verticalScrollBar()->setSingleStep(1);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &COutputEdit::OnScrollBarMoved);

    // Qt's loop delivers posted events ahead of timers that have fallen due,
    // so a flood that posted every batch could hold a due timer back for
    // several batches. A batch that follows one cut short by its time box
    // therefore runs from this zero timer, taking its turn among the other
    // timers in the order they fell due; output that trickles in is drained
    // at once, without the timer's cost for every small read.
    m_drainTimer.setSingleShot(true);
    m_drainTimer.setInterval(0);
    m_drainTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_drainTimer, &QTimer::timeout, this, &COutputEdit::DrainBatch);
    m_searchTimer.setInterval(0);
    connect(&m_searchTimer, &QTimer::timeout, this, &COutputEdit::StepSearch);
    m_repaintTimer.setSingleShot(true);
    connect(&m_repaintTimer, &QTimer::timeout, this, [this] { viewport()->update(); });
    m_sinceRepaint.start();

    PaneAccessible::Install();
    ApplyColors();
    UpdateTerminalSize();
    hide();
}

COutputEdit::~COutputEdit()
{
    // A reader still waiting for room gives up instead of waiting on a pane
    // that is going away.
    m_queue.Close();
    // The save and the search read the store; they go first.
    m_pSave.reset();
    m_pSearch.reset();
}

void COutputEdit::SetColors(const PaneColors &colors)
{
    m_colors = colors;
    ApplyColors();
}

bool COutputEdit::SetLogFont(const LOGFONT *font)
{
    m_font = font != nullptr ? QFontFromLogFont(*font) : QFont();
    setFont(m_font);
    LookChanged();
    return true;
}

bool COutputEdit::SetToolTipText(const CString &text, bool activate)
{
    m_toolTip.Update(QString::fromStdString(text), activate);
    return true;
}

void COutputEdit::SetStoreLimits(const OutputStore::Limits &limits)
{
    // Both read the store that is replaced.
    m_pSave.reset();
    m_pSearch.reset();
    m_currentMatch.reset();
    m_pDecoder.reset();
    m_pStore = std::make_unique<OutputStore>(limits);
    m_pDecoder = std::make_unique<TerminalDecoder>(*m_pStore);
    SetWindowText("");
}

void COutputEdit::SetWindowText(const CString &text)
{
    // Output handed over before this moment counts as shown, as it would be
    // had it been shown at once: the new text replaces it. Only what arrives
    // from now on follows.
    TakeBuffered(BufferedOutput::Discard);
    // A save in progress notices the clearing and reports it.
    m_pStore->Clear();
    m_pDecoder->Reset();
    m_layouts.Clear();
    m_openSegments.clear();
    m_selection.Clear();
    m_currentMatch.reset();
    m_top = {};
    m_pDecoder->Feed(text.data(), text.size());
    if (m_pSearch) {
        StartSearch();
    }
    OutputAdded();
    ScrollToEnd();
}

CString COutputEdit::GetWindowText() const
{
    CString text;
    text.reserve(std::size_t(m_pStore->TextBytes()) + m_pDecoder->OpenLine().text.size());
    m_pStore->VisitLineTexts(0, [&](std::uint64_t, std::string_view line) {
        text.append(line);
        text.push_back('\n');
        return true;
    });
    text += m_pDecoder->OpenLine().text;
    return text;
}

std::uint64_t COutputEdit::LineCount() const
{
    return m_pStore->LineCount() + 1;
}

QString COutputEdit::LineText(std::uint64_t index) const
{
    if (index >= LineCount()) {
        return QString();
    }
    return ::LineText(LineAt(index).text).Text();
}

bool COutputEdit::AppendText(const char *text, const StopSignal *stop)
{
    if (text == nullptr) {
        return true;
    }
    const std::size_t size = std::strlen(text);
    if (OnUiThread()) {
        // Waiting for room here would wait for this very thread. What is
        // buffered came first, so it goes in first.
        TakeBuffered(BufferedOutput::Show);
        m_pDecoder->Feed(text, size);
        OutputAdded();
        return true;
    }
    return m_queue.Write(text, size, stop);
}

void COutputEdit::AppendNotice(const QString &line)
{
    TakeBuffered(BufferedOutput::Show);
    AddNoticeLine(line.toStdString());
    OutputAdded();
}

QSize COutputEdit::TerminalSize() const
{
    return m_terminalSize;
}

void COutputEdit::SetExtraContextActions(const QList<QAction *> &actions)
{
    m_extraActions = actions;
}

bool COutputEdit::HasSelectedText() const
{
    return !m_selection.IsEmpty();
}

QString COutputEdit::SelectedText() const
{
    if (m_selection.IsEmpty()) {
        return QString();
    }
    return TextBetween(m_selection.Start(), m_selection.End());
}

QString COutputEdit::TextBetween(PanePosition from, PanePosition to) const
{
    return QString::fromStdString(Utf8Between(from, to));
}

std::uint64_t COutputEdit::TextGeneration() const
{
    return m_pStore->Generation();
}

void COutputEdit::Select(PanePosition anchor, PanePosition cursor)
{
    m_selection.Select(anchor, cursor);
    EnsureVisible(cursor);
    SelectionChanged();
}

void COutputEdit::SelectAll()
{
    m_selection.Select({0, 0}, EndPosition());
    SelectionChanged();
}

void COutputEdit::Copy()
{
    if (HasSelectedText()) {
        QApplication::clipboard()->setText(SelectedText());
    }
}

RowPosition COutputEdit::TopRow() const
{
    const RowPosition end = EndTop();
    return m_bAtEnd || end < m_top ? end : m_top;
}

QRect COutputEdit::PositionRect(PanePosition position) const
{
    for (const Placement &placement : VisibleLines()) {
        const LaidOutLine &line = *placement.layout;
        const std::uint32_t end = line.byteStart + line.text.ByteLength();
        if (placement.line != position.line || position.column < line.byteStart || position.column > end
            || (position.column == end && !placement.lastSegment)) {
            continue;
        }
        const int row = line.RowOf(position.column);
        const QTextLine textLine = line.layout.lineAt(row);
        const int x = textLine.isValid() ? int(textLine.cursorToX(line.IndexOf(position.column))) : 0;
        return QRect(x, placement.y + row * LineSpacing(), 1, LineSpacing());
    }
    return QRect();
}

std::vector<std::uint64_t> COutputEdit::LinesOnScreen() const
{
    std::vector<std::uint64_t> lines;
    for (const Placement &placement : VisibleLines()) {
        if (lines.empty() || lines.back() != placement.line) {
            lines.push_back(placement.line);
        }
    }
    return lines;
}

void COutputEdit::Find(const QString &pattern, MatchCase matchCase)
{
    const bool wasSearching = m_pSearch != nullptr;
    m_findPattern = pattern;
    m_findCase = matchCase;
    if (pattern.isEmpty()) {
        EndFind();
        return;
    }
    // Typing on keeps the search where its current match is; a new search
    // starts at the top of what is on screen.
    if (m_currentMatch) {
        m_findOrigin = {m_currentMatch->line, m_currentMatch->start};
    } else if (!wasSearching) {
        m_findOrigin = {TopRow().line, 0};
    }
    StartSearch();
}

void COutputEdit::FindNext()
{
    if (!m_pSearch) {
        return;
    }
    const std::optional<TextMatch> next = m_currentMatch
        ? m_pSearch->Next(m_currentMatch->line, m_currentMatch->start + 1)
        : m_pSearch->Next(m_findOrigin.line, m_findOrigin.column);
    if (next) {
        ShowMatch(*next);
    }
}

void COutputEdit::FindPrevious()
{
    if (!m_pSearch) {
        return;
    }
    const std::optional<TextMatch> previous = m_currentMatch
        ? m_pSearch->Previous(m_currentMatch->line, m_currentMatch->start)
        : m_pSearch->Previous(m_findOrigin.line, m_findOrigin.column);
    if (previous) {
        ShowMatch(*previous);
    }
}

void COutputEdit::EndFind()
{
    m_searchTimer.stop();
    m_pSearch.reset();
    m_currentMatch.reset();
    viewport()->update();
    emit FindStatusChanged();
}

QString COutputEdit::FindStatus() const
{
    if (!m_pSearch) {
        return QString();
    }
    return FindStatusText(true, m_currentMatch ? m_pSearch->OrdinalOf(*m_currentMatch) : 0,
                          m_pSearch->MatchCount(), m_pSearch->Complete());
}

bool COutputEdit::IsSearchComplete() const
{
    return m_pSearch && m_pSearch->Complete();
}

void COutputEdit::SaveOutputAs()
{
    if (!m_pSave) {
        m_pSave = std::make_unique<OutputSaveCommand>(*m_pStore, *m_pDecoder, this);
    }
    m_pSave->Run();
}

bool COutputEdit::IsSaving() const
{
    return m_pSave && m_pSave->IsRunning();
}

bool COutputEdit::event(QEvent *event)
{
    if (event->type() == DrainEventType()) {
        if (m_bLastBatchCutShort) {
            m_drainTimer.start();
        } else {
            DrainBatch();
        }
        return true;
    }
    if (event->type() == QEvent::ShortcutOverride) {
        // Copy and select all are the pane's own while it has the focus,
        // whatever shortcuts the window holds; Ctrl+C without a selection is
        // left to them.
        auto *key = static_cast<QKeyEvent *>(event);
        if ((key->matches(QKeySequence::Copy) && HasSelectedText()) || key->matches(QKeySequence::SelectAll)) {
            event->accept();
            return true;
        }
    }
    return QAbstractScrollArea::event(event);
}

void COutputEdit::paintEvent(QPaintEvent *event)
{
    m_sinceRepaint.restart();
    SyncScrollBar();
    const bool focused = m_bFocused;
    const ColorPair &pair = focused ? m_colors.focused : m_colors.normal;
    QPainter painter(viewport());
    painter.fillRect(event->rect(), QColorFromColorRef(pair.background, QPalette::Base));
    painter.setPen(QColorFromColorRef(pair.text, QPalette::Text));

    const std::vector<Placement> lines = VisibleLines();
    if (lines.empty()) {
        return;
    }
    std::vector<TextMatch> matches;
    if (m_pSearch) {
        matches = m_pSearch->MatchesIn(lines.front().line, lines.back().line - lines.front().line + 1);
    }
    const QPalette colors = palette();
    for (const Placement &placement : lines) {
        const LaidOutLine &line = *placement.layout;
        QList<QTextLayout::FormatRange> marks;
        for (const TextMatch &match : matches) {
            if (match.line != placement.line) {
                continue;
            }
            QTextLayout::FormatRange range;
            range.start = line.IndexOf(match.start);
            range.length = line.IndexOf(match.start + match.length) - range.start;
            if (range.length <= 0) {
                continue;
            }
            const bool current = m_currentMatch && m_currentMatch->line == match.line
                && m_currentMatch->start == match.start;
            range.format.setBackground(current ? CurrentMatchColor() : MatchColor());
            range.format.setForeground(QColor(Qt::black));
            marks.append(range);
        }
        const PaneSelection::Range selected = m_selection.InLine(placement.line, UINT32_MAX);
        if (selected.end > selected.start && line.IndexOf(selected.end) > line.IndexOf(selected.start)) {
            QTextLayout::FormatRange range;
            range.start = line.IndexOf(selected.start);
            range.length = line.IndexOf(selected.end) - range.start;
            range.format.setBackground(colors.color(QPalette::Highlight));
            range.format.setForeground(colors.color(QPalette::HighlightedText));
            marks.append(range);
        }
        line.layout.draw(&painter, QPointF(0, placement.y), marks);
    }
}

void COutputEdit::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    LookChanged();
}

void COutputEdit::changeEvent(QEvent *event)
{
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::ApplicationPaletteChange) {
        // The automatic colour follows the desktop's palette.
        ApplyColors();
    } else if (event->type() == QEvent::FontChange) {
        LookChanged();
    }
}

void COutputEdit::focusInEvent(QFocusEvent *event)
{
    m_bFocused = true;
    ApplyColors();
    QAbstractScrollArea::focusInEvent(event);
}

void COutputEdit::focusOutEvent(QFocusEvent *event)
{
    // A context menu opened over the pane does not take the focus away from
    // it for the user, so the pair stays.
    if (event->reason() != Qt::PopupFocusReason) {
        m_bFocused = false;
        ApplyColors();
    }
    QAbstractScrollArea::focusOutEvent(event);
}

void COutputEdit::keyPressEvent(QKeyEvent *event)
{
    if (event->matches(QKeySequence::Copy) || (event->key() == Qt::Key_Insert && event->modifiers() == Qt::ControlModifier)) {
        if (!HasSelectedText()) {
            // Ctrl+C without a selection belongs to the view (it interrupts).
            event->ignore();
            return;
        }
        Copy();
        return;
    }
    if (event->matches(QKeySequence::SelectAll)) {
        SelectAll();
        return;
    }
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    const bool extend = modifiers.testFlag(Qt::ShiftModifier);
    const bool control = modifiers.testFlag(Qt::ControlModifier);
    if (modifiers & ~(Qt::ShiftModifier | Qt::ControlModifier)) {
        event->ignore();
        return;
    }
    const PanePosition cursor = m_selection.Cursor();
    const int page = std::max(ViewportRows() - 1, 1);
    switch (event->key()) {
    case Qt::Key_PageUp:
    case Qt::Key_PageDown: {
        const int sign = event->key() == Qt::Key_PageUp ? -1 : 1;
        if (extend) {
            const std::uint64_t last = LineCount() - 1;
            const std::uint64_t line = sign < 0 ? cursor.line - std::min<std::uint64_t>(cursor.line, page)
                                                : std::min(last, cursor.line + page);
            MoveCursor({line, std::min(cursor.column, LineLength(line))}, true);
        } else {
            ScrollRows(std::int64_t(sign) * page);
        }
        return;
    }
    case Qt::Key_Home:
    case Qt::Key_End: {
        const bool toEnd = event->key() == Qt::Key_End;
        if (control) {
            if (extend) {
                MoveCursor(toEnd ? EndPosition() : PanePosition{}, true);
            } else if (toEnd) {
                ScrollToEnd();
            } else {
                ScrollTo({});
            }
        } else {
            MoveCursor({cursor.line, toEnd ? LineLength(cursor.line) : 0}, extend);
        }
        return;
    }
    case Qt::Key_Up:
    case Qt::Key_Down: {
        const bool up = event->key() == Qt::Key_Up;
        if (extend) {
            if ((up && cursor.line == 0) || (!up && cursor.line + 1 >= LineCount())) {
                MoveCursor(up ? PanePosition{} : EndPosition(), true);
                return;
            }
            const std::uint64_t line = up ? cursor.line - 1 : cursor.line + 1;
            const ::LineText text(LineAt(line).text);
            MoveCursor({line, text.ByteOfIndex(text.IndexOfByte(cursor.column))}, true);
        } else {
            ScrollRows(up ? -1 : 1);
        }
        return;
    }
    case Qt::Key_Left:
    case Qt::Key_Right: {
        const bool left = event->key() == Qt::Key_Left;
        const ::LineText text(LineAt(cursor.line).text);
        PanePosition to = cursor;
        if (left) {
            if (cursor.column > 0) {
                to.column = text.PreviousCharacter(cursor.column);
            } else if (cursor.line > 0) {
                to = {cursor.line - 1, LineLength(cursor.line - 1)};
            }
        } else if (cursor.column < text.ByteLength()) {
            to.column = text.NextCharacter(cursor.column);
        } else if (cursor.line + 1 < LineCount()) {
            to = {cursor.line + 1, 0};
        }
        MoveCursor(to, extend);
        return;
    }
    default:
        break;
    }
    // Everything else (typing, paste, delete, Ctrl+D, Ctrl+Z, Ctrl+\) is not
    // the pane's: the text cannot change, and the view may want the key.
    event->ignore();
}

void COutputEdit::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    const QPoint point = event->position().toPoint();
    const bool tripleClick = m_doubleClickTime.isValid()
        && m_doubleClickTime.elapsed() < QApplication::doubleClickInterval()
        && (point - m_doubleClickPoint).manhattanLength() < QApplication::startDragDistance();
    m_doubleClickTime.invalidate();
    const PanePosition at = PositionAtPoint(point);
    m_bMouseSelecting = true;
    if (tripleClick) {
        m_selectUnit = SelectUnit::Line;
        m_selection.Select({at.line, 0}, {at.line, LineLength(at.line)});
    } else if (event->modifiers().testFlag(Qt::ShiftModifier)) {
        m_selectUnit = SelectUnit::Character;
        m_selection.ExtendTo(at);
    } else {
        m_selectUnit = SelectUnit::Character;
        m_selection.StartAt(at);
    }
    m_unitStart = m_selection.Start();
    m_unitEnd = m_selection.End();
    viewport()->update();
}

void COutputEdit::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_bMouseSelecting || !(event->buttons() & Qt::LeftButton)) {
        QAbstractScrollArea::mouseMoveEvent(event);
        return;
    }
    const QPoint point = event->position().toPoint();
    // Dragging past the top or the bottom scrolls on.
    if (point.y() < 0) {
        ScrollRows(-1);
    } else if (point.y() >= viewport()->height()) {
        ScrollRows(1);
    }
    PanePosition at = PositionAtPoint(point);
    if (m_selectUnit == SelectUnit::Character) {
        m_selection.ExtendTo(at);
    } else {
        // A selection begun by a double or triple click grows by whole words
        // or lines and keeps the one it began with.
        const bool before = at < m_unitStart;
        if (m_selectUnit == SelectUnit::Word) {
            const auto [start, end] = ::LineText(LineAt(at.line).text).WordAt(at.column);
            at.column = before ? start : end;
        } else {
            at.column = before ? 0 : LineLength(at.line);
        }
        if (before) {
            m_selection.Select(m_unitEnd, at);
        } else {
            m_selection.Select(m_unitStart, std::max(at, m_unitEnd));
        }
    }
    viewport()->update();
}

void COutputEdit::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && m_bMouseSelecting) {
        m_bMouseSelecting = false;
        SelectionChanged();
        return;
    }
    QAbstractScrollArea::mouseReleaseEvent(event);
}

void COutputEdit::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mouseDoubleClickEvent(event);
        return;
    }
    const PanePosition at = PositionAtPoint(event->position().toPoint());
    const ::LineText text(LineAt(at.line).text);
    const auto [start, end] = text.WordAt(at.column);
    m_selection.Select({at.line, start}, {at.line, end});
    m_unitStart = m_selection.Start();
    m_unitEnd = m_selection.End();
    m_selectUnit = SelectUnit::Word;
    m_bMouseSelecting = true;
    m_doubleClickTime.start();
    m_doubleClickPoint = event->position().toPoint();
    viewport()->update();
}

void COutputEdit::wheelEvent(QWheelEvent *event)
{
    // 120 units are one notch; high-resolution wheels send parts of one.
    m_wheelRemainder += event->angleDelta().y();
    const int notches = m_wheelRemainder / 120;
    m_wheelRemainder -= notches * 120;
    if (notches != 0) {
        ScrollRows(-std::int64_t(notches) * kWheelRows);
    }
    event->accept();
}

void COutputEdit::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu menu(this);
    QAction *copy = menu.addAction(QStringLiteral("&Copy"), this, &COutputEdit::Copy);
    copy->setShortcut(QKeySequence::Copy);
    copy->setEnabled(HasSelectedText());
    QAction *selectAll = menu.addAction(QStringLiteral("Select &All"), this, &COutputEdit::SelectAll);
    selectAll->setShortcut(QKeySequence::SelectAll);
    menu.addSeparator();
    QAction *find = menu.addAction(QStringLiteral("&Find..."), this, &COutputEdit::FindRequested);
    find->setShortcut(QKeySequence::Find);
    menu.addAction(QStringLiteral("Save Output &As..."), this, &COutputEdit::SaveOutputAs);
    if (!m_extraActions.isEmpty()) {
        menu.addSeparator();
        menu.addActions(m_extraActions);
    }
    menu.exec(event->globalPos());
}

void COutputEdit::scrollContentsBy(int dx, int dy)
{
    // The scroll bar's moves are taken by OnScrollBarMoved, and setting its
    // value from the text must not repaint the pane once more.
    (void)dx;
    (void)dy;
}

bool COutputEdit::OnUiThread() const
{
    return QThread::currentThreadId() == m_uiThreadId;
}

void COutputEdit::ApplyColors()
{
    const ColorPair &pair = m_bFocused ? m_colors.focused : m_colors.normal;
    QPalette colors = palette();
    colors.setColor(QPalette::Base, QColorFromColorRef(pair.background, QPalette::Base));
    colors.setColor(QPalette::Text, QColorFromColorRef(pair.text, QPalette::Text));
    setPalette(colors);
    // Inverse runs of the default colours take the pair, so every layout
    // is made anew; repaint all of the pane even when the pair is the same.
    m_layouts.Clear();
    m_openSegments.clear();
    viewport()->update();
}

void COutputEdit::LookChanged()
{
    m_layouts.Clear();
    m_openSegments.clear();
    UpdateTerminalSize();
    SyncScrollBar();
    viewport()->update();
}

LineLook COutputEdit::Look() const
{
    const ColorPair &pair = m_bFocused ? m_colors.focused : m_colors.normal;
    LineLook look;
    look.font = font();
    look.width = std::max(viewport()->width(), 1);
    look.lineSpacing = LineSpacing();
    look.text = QColorFromColorRef(pair.text, QPalette::Text);
    look.background = QColorFromColorRef(pair.background, QPalette::Base);
    return look;
}

StyledLine COutputEdit::LineAt(std::uint64_t index) const
{
    if (index < m_pStore->LineCount()) {
        return m_pStore->Line(index);
    }
    return m_pDecoder->OpenLine();
}

std::string COutputEdit::Utf8Between(PanePosition from, PanePosition to) const
{
    std::string text;
    const std::uint64_t stored = m_pStore->LineCount();
    const auto take = [&](std::uint64_t index, std::string_view line) {
        const std::size_t start = index == from.line ? std::min<std::size_t>(from.column, line.size()) : 0;
        const std::size_t end = index == to.line ? std::min<std::size_t>(to.column, line.size()) : line.size();
        if (end > start) {
            text.append(line.substr(start, end - start));
        }
        if (index != to.line) {
            text.push_back('\n');
        }
        return index < to.line;
    };
    if (from.line < stored) {
        m_pStore->VisitLineTexts(from.line, take);
    }
    if (to.line >= stored) {
        take(stored, m_pDecoder->OpenLine().text);
    }
    return text;
}

const LaidOutLine &COutputEdit::Layout(std::uint64_t line, std::uint32_t segment) const
{
    if (line >= m_pStore->LineCount()) {
        const StyledLine &open = m_pDecoder->OpenLine();
        m_openSegments.resize(SegmentCount(open.text));
        segment = std::min<std::uint32_t>(segment, std::uint32_t(m_openSegments.size()) - 1);
        OpenSegment &kept = m_openSegments[segment];
        const auto [start, end] = SegmentBytes(open.text, segment);
        const std::string_view text = std::string_view(open.text).substr(start, end - start);
        if (!kept.layout || kept.source.text != text || kept.source.spans != open.spans) {
            kept.source.text.assign(text);
            kept.source.spans = open.spans;
            kept.layout = LayOutSegment(open, segment, Look());
        }
        return *kept.layout;
    }
    if (const LaidOutLine *cached = m_layouts.Find({line, segment})) {
        return *cached;
    }
    return m_layouts.Insert({line, segment}, LayOutSegment(m_pStore->Line(line), segment, Look()));
}

std::uint32_t COutputEdit::SegmentsOf(std::uint64_t line) const
{
    if (line >= m_pStore->LineCount()) {
        return SegmentCount(m_pDecoder->OpenLine().text);
    }
    if (const LaidOutLine *first = m_layouts.Find({line, 0}); first && first->text.ByteLength() < kSegmentBytes) {
        return 1; // a short line already laid out
    }
    return SegmentCount(m_pStore->Line(line).text);
}

RowLayout COutputEdit::Rows() const
{
    return {[this](std::uint64_t line) { return SegmentsOf(line); },
            [this](std::uint64_t line, std::uint32_t segment) { return Layout(line, segment).rows; }};
}

int COutputEdit::LineSpacing() const
{
    return std::max(QFontMetrics(font()).lineSpacing(), 1);
}

int COutputEdit::ViewportRows() const
{
    return std::max(viewport()->height() / LineSpacing(), 1);
}

RowPosition COutputEdit::EndTop() const
{
    return EndTopRow(LineCount(), ViewportRows(), Rows());
}

std::vector<COutputEdit::Placement> COutputEdit::VisibleLines() const
{
    std::vector<Placement> lines;
    const RowPosition top = TopRow();
    const int spacing = LineSpacing();
    const int height = viewport()->height();
    int y = -top.row * spacing;
    std::uint32_t segment = top.segment;
    for (std::uint64_t line = top.line; line < LineCount() && y < height; ++line) {
        const std::uint32_t segments = SegmentsOf(line);
        for (; segment < segments && y < height; ++segment) {
            const LaidOutLine &layout = Layout(line, segment);
            lines.push_back({line, segment, segment + 1 == segments, y, &layout});
            y += layout.rows * spacing;
        }
        segment = 0;
    }
    return lines;
}

PanePosition COutputEdit::PositionAtPoint(QPoint point) const
{
    const std::vector<Placement> lines = VisibleLines();
    if (lines.empty()) {
        return {};
    }
    if (point.y() < lines.front().y) {
        return {lines.front().line, 0};
    }
    const int spacing = LineSpacing();
    for (const Placement &placement : lines) {
        if (point.y() < placement.y + placement.layout->rows * spacing) {
            return {placement.line, placement.layout->ByteAt(point.x(), point.y() - placement.y, spacing)};
        }
    }
    const Placement &last = lines.back();
    return {last.line, last.layout->byteStart + last.layout->text.ByteLength()};
}

PanePosition COutputEdit::EndPosition() const
{
    return {LineCount() - 1, std::uint32_t(m_pDecoder->OpenLine().text.size())};
}

std::uint32_t COutputEdit::LineLength(std::uint64_t line) const
{
    if (line >= m_pStore->LineCount()) {
        return std::uint32_t(m_pDecoder->OpenLine().text.size());
    }
    return std::uint32_t(m_pStore->Line(line).text.size());
}

void COutputEdit::ScrollTo(RowPosition top)
{
    const RowPosition end = EndTop();
    m_bAtEnd = !(top < end);
    m_top = m_bAtEnd ? end : top;
    SyncScrollBar();
    viewport()->update();
}

void COutputEdit::ScrollRows(std::int64_t rows)
{
    ScrollTo(MoveByRows(TopRow(), rows, LineCount(), Rows()));
}

void COutputEdit::ScrollToEnd()
{
    m_bAtEnd = true;
    SyncScrollBar();
    viewport()->update();
}

void COutputEdit::EnsureVisible(PanePosition position)
{
    const QRect shown = PositionRect(position);
    if (!shown.isNull() && shown.top() >= 0 && shown.bottom() < viewport()->height()) {
        return;
    }
    // Off screen: the row goes a third of the way down the pane.
    const std::uint32_t segment = SegmentOf(LineAt(position.line).text, position.column);
    const RowPosition row{position.line, segment, Layout(position.line, segment).RowOf(position.column)};
    ScrollTo(MoveByRows(row, -ViewportRows() / 3, LineCount(), Rows()));
}

void COutputEdit::SyncScrollBar()
{
    // The scroll bar counts lines; past what an int holds it is scaled.
    const std::uint64_t maximum = EndTop().line;
    const std::uint64_t top = TopRow().line;
    const double scale = maximum > std::uint64_t(INT_MAX) ? double(INT_MAX) / double(maximum) : 1.0;
    QScrollBar *bar = verticalScrollBar();
    m_bSyncingScrollBar = true;
    bar->setRange(0, int(double(maximum) * scale));
    bar->setPageStep(std::max(ViewportRows(), 1));
    bar->setValue(int(double(top) * scale));
    m_bSyncingScrollBar = false;
}

void COutputEdit::OnScrollBarMoved(int value)
{
    if (m_bSyncingScrollBar) {
        return;
    }
    QScrollBar *bar = verticalScrollBar();
    if (value >= bar->maximum()) {
        ScrollToEnd();
        return;
    }
    const std::uint64_t maximum = EndTop().line;
    const double scale = maximum > std::uint64_t(INT_MAX) ? double(maximum) / double(INT_MAX) : 1.0;
    ScrollTo({std::uint64_t(double(value) * scale), 0});
}

void COutputEdit::MoveCursor(PanePosition position, bool extend)
{
    if (extend) {
        m_selection.ExtendTo(position);
    } else {
        m_selection.StartAt(position);
    }
    EnsureVisible(position);
    SelectionChanged();
}

void COutputEdit::SelectionChanged()
{
    // The X11 primary selection holds what was last selected.
    QClipboard *clipboard = QApplication::clipboard();
    if (HasSelectedText() && clipboard->supportsSelection()) {
        clipboard->setMimeData(
            new PanePrimarySelection(*this, m_selection.Start(), m_selection.End(), TextGeneration()),
            QClipboard::Selection);
    }
    viewport()->update();
}

void COutputEdit::UpdateTerminalSize()
{
    const QFontMetrics metrics(font());
    const int cellWidth = std::max(metrics.horizontalAdvance(QLatin1Char('M')), 1);
    const QSize size(std::max(viewport()->width() / cellWidth, 1), std::max(viewport()->height() / LineSpacing(), 1));
    if (size != m_terminalSize) {
        const bool known = m_terminalSize.isValid();
        m_terminalSize = size;
        if (known) {
            emit TerminalSizeChanged();
        }
    }
}

void COutputEdit::DrainBatch()
{
    m_queue.BeginDrain();
    QElapsedTimer batch;
    batch.start();
    bool fed = false;
    m_bLastBatchCutShort = true;
    while (batch.nsecsElapsed() < kBatchTimeBoxNs) {
        const std::size_t taken = m_queue.Read(m_readBuffer.data(), m_readBuffer.size());
        if (taken == 0) {
            m_bLastBatchCutShort = false;
            break;
        }
        m_pDecoder->Feed(m_readBuffer.data(), taken);
        fed = true;
    }
    m_queue.EndDrain();
    if (fed) {
        OutputAdded();
    }
}

void COutputEdit::TakeBuffered(BufferedOutput what)
{
    // Only what is buffered now: a busy reader must not keep this going, and
    // its later text is kept.
    std::size_t left = m_queue.Size();
    while (left > 0) {
        const std::size_t taken = m_queue.Read(m_readBuffer.data(), std::min(left, m_readBuffer.size()));
        if (taken == 0) {
            break;
        }
        if (what == BufferedOutput::Show) {
            m_pDecoder->Feed(m_readBuffer.data(), taken);
        }
        left -= taken;
    }
}

void COutputEdit::AddNoticeLine(const std::string &line)
{
    if (!m_pDecoder->OpenLine().text.empty()) {
        m_pDecoder->Feed("\n", 1);
    }
    StyledLine notice;
    notice.text = line;
    m_pStore->AppendLine(notice);
}

void COutputEdit::OutputAdded()
{
    if (const std::optional<std::string> notice = m_pStore->TakeSpillNotice()) {
        AddNoticeLine(*notice);
    }
    // Every append shows the end, except while the user is selecting with
    // the mouse or looking at a match, which would be yanked away.
    if (!m_bMouseSelecting && !(m_pSearch && m_currentMatch)) {
        m_bAtEnd = true;
    }
    // Without a selection the keyboard's place follows the end too, so Shift
    // and the keys select from where the output stands.
    if (m_selection.IsEmpty() && !m_bMouseSelecting) {
        m_selection.StartAt(EndPosition());
    }
    if (m_pSearch && !m_searchTimer.isActive()) {
        m_searchTimer.start();
    }
    ScheduleRepaint();
    if (QAccessible::isActive()) {
        QAccessibleEvent changed(this, QAccessible::VisibleDataChanged);
        QAccessible::updateAccessibility(&changed);
    }
}

void COutputEdit::ScheduleRepaint()
{
    if (m_repaintTimer.isActive()) {
        return;
    }
    const qint64 wait = kFrameMs - m_sinceRepaint.elapsed();
    if (wait <= 0) {
        viewport()->update();
    } else {
        m_repaintTimer.start(int(wait));
    }
}

void COutputEdit::StartSearch()
{
    m_currentMatch.reset();
    m_pSearch = std::make_unique<OutputSearch>(*m_pStore, *m_pDecoder, m_findPattern.toStdString(), m_findCase);
    StepSearch();
}

void COutputEdit::StepSearch()
{
    if (!m_pSearch) {
        m_searchTimer.stop();
        return;
    }
    const bool complete = m_pSearch->Step(kSearchSlice);
    if (complete) {
        m_searchTimer.stop();
    } else if (!m_searchTimer.isActive()) {
        m_searchTimer.start();
    }
    if (!m_currentMatch) {
        if (const std::optional<TextMatch> first = m_pSearch->Next(m_findOrigin.line, m_findOrigin.column)) {
            ShowMatch(*first);
            return;
        }
    }
    // The highlights on screen may have grown; once a frame is enough.
    ScheduleRepaint();
    emit FindStatusChanged();
}

void COutputEdit::ShowMatch(const TextMatch &match)
{
    m_currentMatch = match;
    m_selection.Select({match.line, match.start}, {match.line, match.start + match.length});
    EnsureVisible({match.line, match.start});
    viewport()->update();
    emit FindStatusChanged();
}
