#include "pane/COutputEdit.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QEvent>
#include <QFocusEvent>
#include <QFontInfo>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>
#include <QWheelEvent>

#include "platform/qt/FontConversion.h"
#include "platform/qt/SystemColors.h"
#include "pane/LineText.h"
#include "pane/OutputSaveCommand.h"
#include "pane/PaneCopyCommand.h"
#include "pane/PaneAccessible.h"
#include "pane/PanePrimarySelection.h"
#include "pane/PaneSelectionReader.h"
#include "pane/ScreenText.h"
#include "pane/SelectionText.h"

namespace {

// Rows one notch of the mouse wheel scrolls.
constexpr int kWheelRows = 3;
// What may wait for the full-screen grid: about a millisecond of its work.
constexpr std::size_t kFullScreenBacklog = 32 * 1024;
// How long after a paint the scroll bar follows it: a frame of a 60 Hz
// screen, so a stream still moves it at every frame.
constexpr int kScrollBarLagMs = 16;
// How far the zoom goes, and the sizes it keeps to.
constexpr int kMaxZoomSteps = 30;
constexpr int kMinZoomPixels = 4;
constexpr int kMaxZoomPixels = 400;

// Ctrl+Shift+C: copy, in a terminal window's way.
bool IsTerminalCopy(const QKeyEvent &key)
{
    return key.key() == Qt::Key_C && (key.modifiers() & ~Qt::KeypadModifier) == (Qt::ControlModifier | Qt::ShiftModifier);
}

// Shift+F10 opens the context menu, as the Menu key does (Qt turns that one
// into a context menu event of its own).
bool IsContextMenuKey(const QKeyEvent &key)
{
    return key.key() == Qt::Key_F10 && (key.modifiers() & ~Qt::KeypadModifier) == Qt::ShiftModifier;
}

} // namespace

COutputEdit::COutputEdit(QWidget *parent)
    : QAbstractScrollArea(parent)
    , m_toolTip(this)
    , m_layout(m_transcript)
    , m_selector(m_transcript)
    , m_painter(*viewport())
    , m_find(m_transcript)
    , m_announcer(m_transcript, [this] { return int(ScreenText(*this).Text().size()); })
    , m_screens(m_transcript, *viewport())
    , m_intake([this](const char *data, std::size_t size) { m_screens.Feed(data, size); }, [this] { OutputAdded(); },
               [this] { m_painter.OutputPaused(); })
{
    // Both pairs start as the system's window colours, read once each.
    const COLORREF background = GetSysColor(COLOR_WINDOW);
    const COLORREF text = GetSysColor(COLOR_WINDOWTEXT);
    m_colors = {{text, background}, {text, background}};

    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setCursor(Qt::IBeamCursor);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    verticalScrollBar()->setSingleStep(1);
    m_rowCount.setSingleShot(true);
    m_rowCount.setInterval(0);
    connect(&m_rowCount, &QTimer::timeout, this, [this] {
        if (m_layout.CountRows(std::chrono::milliseconds(4))) {
            SyncScrollBar();
            viewport()->update();
        }
        if (m_layout.IsCounting()) {
            m_rowCount.start();
        }
    });
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &COutputEdit::OnScrollBarMoved);
    m_scrollBarTimer.setSingleShot(true);
    m_scrollBarTimer.setTimerType(Qt::PreciseTimer);
    m_scrollBarTimer.setInterval(kScrollBarLagMs);
    connect(&m_scrollBarTimer, &QTimer::timeout, this, [this] { SyncScrollBar(); });

    connect(&m_find, &PaneFind::MatchShown, this, &COutputEdit::ShowMatch);
    connect(&m_find, &PaneFind::HighlightsChanged, this, [this] { m_painter.ScheduleRepaint(); });
    connect(&m_find, &PaneFind::StatusChanged, this, &COutputEdit::FindStatusChanged);
    connect(&m_announcer, &PaneAnnouncer::Inserted, this, [this](int position, const QString &text) {
        QAccessibleEvent changed(this, QAccessible::VisibleDataChanged);
        QAccessible::updateAccessibility(&changed);
        QAccessibleTextInsertEvent inserted(this, position, text);
        QAccessible::updateAccessibility(&inserted);
    });

    // The grid takes the keyboard whenever the pane would.
    // The grid takes the bytes at a tenth of the transcript's pace, so less
    // output waits for it: a key's echo comes soon even while it floods.
    connect(&m_screens, &PaneScreens::FullScreenChanged, this, [this](bool fullScreen) {
        setFocusProxy(fullScreen ? &m_screens.Grid() : nullptr);
        m_intake.SetBacklogLimit(fullScreen ? kFullScreenBacklog : BoundedByteQueue::kDefaultCapacity);
    });

    PaneAccessible::Install();
    ApplyColors();
    UpdateTerminalSize();
    m_pPrimary = XPrimarySelection::Create();
    hide();
}

COutputEdit::~COutputEdit() = default;

void COutputEdit::SetColors(const PaneColors &colors)
{
    m_colors = colors;
    ApplyColors();
}

bool COutputEdit::SetLogFont(const LOGFONT *font)
{
    m_setFont = font != nullptr ? QFontFromLogFont(*font) : QFont();
    ApplyZoom();
    return true;
}

void COutputEdit::ZoomIn()
{
    if (m_zoomSteps < kMaxZoomSteps) {
        ++m_zoomSteps;
        ApplyZoom();
    }
}

void COutputEdit::ZoomOut()
{
    if (m_zoomSteps > -kMaxZoomSteps) {
        --m_zoomSteps;
        ApplyZoom();
    }
}

void COutputEdit::ResetZoom()
{
    m_zoomSteps = 0;
    ApplyZoom();
}

void COutputEdit::ApplyZoom()
{
    QFont zoomed = m_setFont;
    if (m_zoomSteps != 0) {
        int pixels = m_setFont.pixelSize() > 0 ? m_setFont.pixelSize() : QFontInfo(m_setFont).pixelSize();
        // A tenth larger or smaller a step, and at least a pixel.
        for (int step = 0; step < std::abs(m_zoomSteps); ++step) {
            pixels = m_zoomSteps > 0 ? std::max(pixels + 1, int(std::lround(pixels * 1.1)))
                                     : std::min(pixels - 1, int(std::lround(pixels / 1.1)));
        }
        zoomed.setPixelSize(std::clamp(pixels, kMinZoomPixels, kMaxZoomPixels));
    }
    setFont(zoomed);
    LookChanged();
}

bool COutputEdit::SetToolTipText(const CString &text, bool activate)
{
    m_toolTip.Update(QString::fromStdString(text), activate);
    return true;
}

void COutputEdit::SetStoreLimits(const OutputStore::Limits &limits)
{
    // These read the store that is replaced.
    m_pCopy.reset();
    m_pSave.reset();
    m_pPrimary = XPrimarySelection::Create();
    m_find.Drop();
    m_transcript.Replace(limits);
    SetWindowText("");
}

void COutputEdit::SetWindowText(const CString &text)
{
    // Output handed over before this moment counts as shown, as it would be
    // had it been shown at once: the new text replaces it. Only what arrives
    // from now on follows.
    m_intake.TakeBuffered(PaneIntake::BufferedOutput::Discard);
    m_screens.Reset();
    m_transcript.Clear();
    m_layout.Reset();
    m_selector.Clear();
    m_transcript.Feed(text.data(), text.size());
    m_find.TextReplaced();
    m_announcer.TextReplaced();
    OutputAdded();
    ScrollToEnd();
}

CString COutputEdit::GetWindowText() const
{
    return m_transcript.AllText();
}

std::uint64_t COutputEdit::LineCount() const
{
    return m_transcript.LineCount();
}

QString COutputEdit::LineText(std::uint64_t index) const
{
    if (index >= LineCount()) {
        return QString();
    }
    return ::LineText(m_transcript.Line(index).text).Text();
}

bool COutputEdit::AppendBlock(std::vector<char> &block, std::size_t size, const StopSignal *stop)
{
    return m_intake.WriteBlock(block, size, stop);
}

bool COutputEdit::AppendText(const char *text, const StopSignal *stop)
{
    if (text == nullptr) {
        return true;
    }
    return m_intake.Write(text, std::strlen(text), stop);
}

void COutputEdit::AppendNotice(const QString &line)
{
    m_intake.TakeBuffered(PaneIntake::BufferedOutput::Show);
    m_transcript.AppendNotice(line.toStdString());
    OutputAdded();
}

void COutputEdit::ShowBufferedOutput()
{
    m_intake.TakeBuffered(PaneIntake::BufferedOutput::Show);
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
    return m_selector.HasSelectedText();
}

QString COutputEdit::SelectedText() const
{
    return QString::fromStdString(m_selector.SelectedUtf8());
}

QString COutputEdit::TextBetween(PanePosition from, PanePosition to) const
{
    return QString::fromStdString(m_transcript.Utf8Between(from, to));
}

std::optional<QByteArray> COutputEdit::TextBetweenAtMost(PanePosition from, PanePosition to, qsizetype limit) const
{
    SelectionText between(m_transcript, from, to);
    if (between.Size() > std::uint64_t(limit)) {
        return std::nullopt;
    }
    QByteArray text;
    text.reserve(qsizetype(between.Size()));
    while (!between.Step(std::chrono::milliseconds(50), text)) {
        if (between.Lost()) {
            return std::nullopt;
        }
    }
    return text;
}

std::uint64_t COutputEdit::TextGeneration() const
{
    return m_transcript.Generation();
}

void COutputEdit::Select(PanePosition anchor, PanePosition cursor)
{
    m_selector.Select(anchor, cursor);
    EnsureVisible(cursor);
    SelectionChanged();
}

void COutputEdit::SelectAll()
{
    m_selector.SelectAll();
    SelectionChanged();
}

void COutputEdit::Copy()
{
    if (!HasSelectedText()) {
        return;
    }
    if (!m_pCopy) {
        m_pCopy = std::make_unique<PaneCopyCommand>(m_transcript, this);
    }
    m_pCopy->Copy(m_selector.Selection().Start(), m_selector.Selection().End());
}

RowPosition COutputEdit::TopRow() const
{
    return m_layout.TopRow();
}

QRect COutputEdit::PositionRect(PanePosition position) const
{
    return m_layout.PositionRect(position);
}

PanePosition COutputEdit::PositionAtPoint(QPoint point) const
{
    return m_layout.PositionAtPoint(point);
}

std::vector<std::uint64_t> COutputEdit::LinesOnScreen() const
{
    return m_layout.LinesOnScreen();
}

void COutputEdit::Find(const QString &pattern, MatchCase matchCase)
{
    if (pattern.isEmpty()) {
        EndFind();
        return;
    }
    m_find.Find(pattern, matchCase, {TopRow().line, 0});
}

void COutputEdit::FindNext()
{
    m_find.FindNext();
}

void COutputEdit::FindPrevious()
{
    m_find.FindPrevious();
}

void COutputEdit::EndFind()
{
    m_find.End();
    viewport()->update();
}

QString COutputEdit::FindStatus() const
{
    return m_find.Status();
}

bool COutputEdit::IsSearchComplete() const
{
    return m_find.IsComplete();
}

void COutputEdit::SaveOutputAs()
{
    if (!m_pSave) {
        m_pSave = std::make_unique<OutputSaveCommand>(m_transcript.Store(), m_transcript.Decoder(), this);
    }
    m_pSave->SetFolder(m_saveFolder);
    m_pSave->Run();
}

void COutputEdit::SetSaveFolder(std::function<QString()> folder)
{
    m_saveFolder = std::move(folder);
}

bool COutputEdit::IsSaving() const
{
    return m_pSave && m_pSave->IsRunning();
}

bool COutputEdit::event(QEvent *event)
{
    if (event->type() == QEvent::ShortcutOverride) {
        // Copy and select all are the pane's own while it has the focus,
        // whatever shortcuts the window holds; Ctrl+C without a selection is
        // left to them.
        auto *key = static_cast<QKeyEvent *>(event);
        if ((key->matches(QKeySequence::Copy) && HasSelectedText()) || key->matches(QKeySequence::SelectAll)
            || IsTerminalCopy(*key) || IsContextMenuKey(*key)) {
            event->accept();
            return true;
        }
    }
    return QAbstractScrollArea::event(event);
}

void COutputEdit::paintEvent(QPaintEvent *event)
{
    const ScreenFrame frame = m_layout.Frame();
    // The scroll bar takes longer to paint than the text (a styled bar of the
    // pane's height), and its paint would come next: output that follows at
    // once (a program's answer after the terminal's echo of the command, the
    // prompt) would wait for it. It follows a frame later instead; the
    // user's own scrolling moves it at once.
    if (!m_scrollBarTimer.isActive()) {
        m_scrollBarTimer.start();
    }
    const ColorPair &pair = Pair();
    const std::vector<LinePlacement> &lines = frame.lines;
    PaneMarks marks;
    if (!lines.empty()) {
        const LaidOutLine &last = *lines.back().layout;
        marks.matches = m_find.MatchesIn({lines.front().line, lines.front().layout->byteStart},
                                         {lines.back().line, last.byteStart + last.text.ByteLength() + 1});
    }
    marks.current = m_find.CurrentMatch();
    marks.selection = m_selector.Selection();
    marks.highlight = palette().color(QPalette::Highlight);
    marks.highlightedText = palette().color(QPalette::HighlightedText);
    QPainter painter(viewport());
    m_painter.Paint(painter, event->rect(), QColorFromColorRef(pair.background, QPalette::Base),
                    QColorFromColorRef(pair.text, QPalette::Text), lines, m_layout.LineSpacing(), marks);
    if (m_layout.IsCounting() && !m_rowCount.isActive()) {
        m_rowCount.start(); // after the frame: it shows at once
    }
}

void COutputEdit::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    m_screens.FitToViewport();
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
    if (IsTerminalCopy(*event)) {
        // Ctrl+Shift+C, as in a terminal window: it copies, and never
        // interrupts.
        Copy();
        return;
    }
    if (IsContextMenuKey(*event)) {
        ShowContextMenu(KeyboardMenuPoint());
        return;
    }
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
    const PaneSelector::Extend extend = modifiers.testFlag(Qt::ShiftModifier) ? PaneSelector::Extend::ExtendSelection
                                                                               : PaneSelector::Extend::MoveOnly;
    const bool extending = extend == PaneSelector::Extend::ExtendSelection;
    const bool control = modifiers.testFlag(Qt::ControlModifier);
    if (modifiers & ~(Qt::ShiftModifier | Qt::ControlModifier)) {
        event->ignore();
        return;
    }
    const int page = std::max(m_layout.ViewportRows() - 1, 1);
    using Step = PaneSelector::Step;
    // Without Shift the keys that move by lines or pages scroll; with it
    // they move the selection's free end.
    switch (event->key()) {
    case Qt::Key_PageUp:
    case Qt::Key_PageDown: {
        const bool up = event->key() == Qt::Key_PageUp;
        if (extending) {
            MoveCursor(m_selector.Stepped(up ? Step::PageAbove : Step::PageBelow, page), extend);
        } else {
            ScrollRows(up ? -page : page);
        }
        return;
    }
    case Qt::Key_Home:
    case Qt::Key_End: {
        const bool toEnd = event->key() == Qt::Key_End;
        if (!control) {
            MoveCursor(m_selector.Stepped(toEnd ? Step::LineEnd : Step::LineStart, page), extend);
        } else if (extending) {
            MoveCursor(m_selector.Stepped(toEnd ? Step::TextEnd : Step::TextStart, page), extend);
        } else if (toEnd) {
            ScrollToEnd();
        } else {
            ScrollTo({});
        }
        return;
    }
    case Qt::Key_Up:
    case Qt::Key_Down: {
        const bool up = event->key() == Qt::Key_Up;
        if (extending) {
            MoveCursor(m_selector.Stepped(up ? Step::LineAbove : Step::LineBelow, page), extend);
        } else {
            ScrollRows(up ? -1 : 1);
        }
        return;
    }
    case Qt::Key_Left:
    case Qt::Key_Right:
        MoveCursor(m_selector.Stepped(event->key() == Qt::Key_Left ? Step::PreviousCharacter : Step::NextCharacter, page),
                   extend);
        return;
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
    m_selector.Press(PositionAtPoint(point), point,
                     event->modifiers().testFlag(Qt::ShiftModifier) ? PaneSelector::Extend::ExtendSelection
                                                                    : PaneSelector::Extend::MoveOnly);
    viewport()->update();
}

void COutputEdit::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_selector.IsMouseSelecting() || !(event->buttons() & Qt::LeftButton)) {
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
    m_selector.Drag(PositionAtPoint(point));
    viewport()->update();
}

void COutputEdit::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && m_selector.Release()) {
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
    const QPoint point = event->position().toPoint();
    m_selector.DoubleClick(PositionAtPoint(point), point);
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
    // From the Menu key the menu opens where the keyboard is, not where the
    // mouse pointer happens to be.
    ShowContextMenu(event->reason() == QContextMenuEvent::Keyboard ? KeyboardMenuPoint() : event->globalPos());
}

QPoint COutputEdit::KeyboardMenuPoint() const
{
    const QRect cursor = PositionRect(m_selector.Selection().Cursor());
    const QPoint at = cursor.isNull() || !viewport()->rect().contains(cursor.bottomLeft())
        ? QPoint(0, 0)
        : cursor.bottomLeft();
    return viewport()->mapToGlobal(at);
}

void COutputEdit::ShowContextMenu(QPoint globalPos)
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
    menu.addAction(QStringLiteral("&Save Output As..."), this, &COutputEdit::SaveOutputAs);
    if (!m_extraActions.isEmpty()) {
        menu.addSeparator();
        menu.addActions(m_extraActions);
    }
    menu.exec(globalPos);
}

void COutputEdit::scrollContentsBy(int dx, int dy)
{
    // The scroll bar's moves are taken by OnScrollBarMoved, and setting its
    // value from the text must not repaint the pane once more.
    (void)dx;
    (void)dy;
}

const ColorPair &COutputEdit::Pair() const
{
    return m_bFocused ? m_colors.focused : m_colors.normal;
}

void COutputEdit::ApplyColors()
{
    const ColorPair &pair = Pair();
    QPalette colors = palette();
    colors.setColor(QPalette::Base, QColorFromColorRef(pair.background, QPalette::Base));
    colors.setColor(QPalette::Text, QColorFromColorRef(pair.text, QPalette::Text));
    setPalette(colors);
    // The grid has the keyboard whenever it shows.
    m_screens.Grid().SetColors(QColorFromColorRef(m_colors.focused.text, QPalette::Text),
                               QColorFromColorRef(m_colors.focused.background, QPalette::Base));
    // Inverse runs of the default colours take the pair, so every layout
    // is made anew; repaint all of the pane even when the pair is the same.
    UpdateLook();
    viewport()->update();
}

void COutputEdit::LookChanged()
{
    UpdateLook();
    UpdateTerminalSize();
    SyncScrollBar();
    viewport()->update();
}

void COutputEdit::UpdateLook()
{
    const ColorPair &pair = Pair();
    LineLook look;
    look.font = font();
    look.width = viewport()->width();
    look.lineSpacing = QFontMetrics(font()).lineSpacing();
    look.text = QColorFromColorRef(pair.text, QPalette::Text);
    look.background = QColorFromColorRef(pair.background, QPalette::Base);
    m_layout.SetLook(look, viewport()->height());
}

void COutputEdit::ScrollTo(RowPosition top)
{
    const RowPosition before = TopRow();
    m_layout.ScrollTo(top);
    const RowPosition endTop = m_layout.EndTop();
    const RowPosition after = m_layout.TopRow(endTop);
    SyncScrollBar(endTop, after);
    // What is on screen already moves, and only the rows that come in are
    // laid out and painted.
    const int rows = m_layout.ViewportRows();
    if (const std::optional<int> moved = m_layout.RowDistance(before, after, rows - 1)) {
        if (*moved != 0) {
            viewport()->scroll(0, -*moved * m_layout.LineSpacing());
        }
        return;
    }
    viewport()->update();
}

void COutputEdit::ScrollRows(std::int64_t rows)
{
    ScrollTo(m_layout.MovedBy(TopRow(), rows));
}

void COutputEdit::ScrollToEnd()
{
    m_layout.FollowEnd();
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
    ScrollTo(m_layout.MovedBy(m_layout.RowOf(position), -m_layout.ViewportRows() / 3));
}

void COutputEdit::SyncScrollBar()
{
    const RowPosition endTop = m_layout.EndTop();
    SyncScrollBar(endTop, m_layout.TopRow(endTop));
}

void COutputEdit::SyncScrollBar(RowPosition endTop, RowPosition topRow)
{
    // The scroll bar counts lines; past what an int holds it is scaled.
    const std::uint64_t maximum = endTop.line;
    const std::uint64_t top = topRow.line;
    const double scale = maximum > std::uint64_t(INT_MAX) ? double(INT_MAX) / double(maximum) : 1.0;
    QScrollBar *bar = verticalScrollBar();
    m_bSyncingScrollBar = true;
    bar->setRange(0, int(double(maximum) * scale));
    bar->setPageStep(std::max(m_layout.ViewportRows(), 1));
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
    const std::uint64_t maximum = m_layout.EndTop().line;
    const double scale = maximum > std::uint64_t(INT_MAX) ? double(maximum) / double(INT_MAX) : 1.0;
    ScrollTo({std::uint64_t(double(value) * scale), 0});
}

void COutputEdit::MoveCursor(PanePosition position, PaneSelector::Extend extend)
{
    m_selector.MoveCursor(position, extend);
    EnsureVisible(position);
    SelectionChanged();
}

void COutputEdit::SelectionChanged()
{
    // The X11 primary selection holds what was last selected: streamed by
    // an owner of its own on X11, else through Qt's clipboard.
    QClipboard *clipboard = QApplication::clipboard();
    if (HasSelectedText() && m_pPrimary) {
        const PaneSelection &selection = m_selector.Selection();
        m_pPrimary->Offer(PaneSelectionReader::Source(m_transcript, selection.Start(), selection.End()));
    } else if (HasSelectedText() && clipboard->supportsSelection()) {
        const PaneSelection &selection = m_selector.Selection();
        clipboard->setMimeData(new PanePrimarySelection(*this, selection.Start(), selection.End(), TextGeneration()),
                               QClipboard::Selection);
    }
    viewport()->update();
}

void COutputEdit::UpdateTerminalSize()
{
    const QFontMetrics metrics(font());
    const int cellWidth = std::max(metrics.horizontalAdvance(QLatin1Char('M')), 1);
    const QSize size(std::max(viewport()->width() / cellWidth, 1), m_layout.ViewportRows());
    m_transcript.SetScreenSize(size.width(), size.height());
    if (size != m_terminalSize) {
        const bool known = m_terminalSize.isValid();
        m_terminalSize = size;
        if (known) {
            emit TerminalSizeChanged();
        }
    }
}

void COutputEdit::ShowMatch(const TextMatch &match)
{
    m_selector.Select({match.line, match.start}, {match.line, match.start + match.length});
    EnsureVisible({match.line, match.start});
    viewport()->update();
}

void COutputEdit::OutputAdded()
{
    if (m_transcript.AddStoreNotices()) {
        // The oldest lines were dropped and the rest moved up.
        m_layout.Reset();
        m_selector.Clear();
        m_find.TextReplaced();
    }
    // Every append shows the end, except while the user is selecting with
    // the mouse or looking at a match, which would be yanked away.
    if (!m_selector.IsMouseSelecting() && !m_find.HoldsMatch()) {
        m_layout.FollowEnd();
    }
    m_selector.FollowEnd();
    m_find.OutputAdded();
    m_painter.OutputArrived();
    m_announcer.OutputAdded();
}
