#include "window/COutputEdit.h"

#include <algorithm>
#include <cstring>

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFocusEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QTextCursor>
#include <QTextDocument>
#include <QThread>

#include "platform/qt/FontConversion.h"
#include "platform/qt/SystemColors.h"
#include "window/OutputDocument.h"

namespace {

// How long one batch may keep the user-interface thread busy. Between
// batches the event loop handles input and repaints the pane; a longer box
// means fewer repaints per line, a shorter one a livelier window.
constexpr qint64 kBatchTimeBoxNs = 15'000'000;

// One insertion takes what its measured cost lets fit in the time that is
// left of the box, within these bounds.
constexpr std::size_t kMinInsertBytes = 4 * 1024;
constexpr std::size_t kMaxInsertBytes = 512 * 1024;
// A first guess of the insertion cost, before anything was measured.
constexpr double kInitialNsPerByte = 100.0;

QEvent::Type DrainEventType()
{
    static const QEvent::Type type = QEvent::Type(QEvent::registerEventType());
    return type;
}

} // namespace

COutputEdit::COutputEdit(QWidget *parent)
    : QPlainTextEdit(parent)
    , m_toolTip(this)
    , m_uiThreadId(QThread::currentThreadId())
    , m_readBuffer(kMaxInsertBytes)
    , m_nsPerByte(kInitialNsPerByte)
    , m_queue([this] { QCoreApplication::postEvent(this, new QEvent(DrainEventType())); })
{
    // Both pairs start as the system's window colours, read once each.
    m_backgroundColor = m_focusBackgroundColor = GetSysColor(COLOR_WINDOW);
    m_textColor = m_focusTextColor = GetSysColor(COLOR_WINDOWTEXT);

    setReadOnly(true);
    // Read-only still lets the user select with mouse and keyboard, and copy.
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // Nothing can be undone in a read-only pane; an undo stack would only
    // grow with every batch of output.
    document()->setUndoRedoEnabled(false);
    setMaximumBlockCount(0);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setFocusPolicy(Qt::StrongFocus);
    setTabChangesFocus(true);
    ApplyColors();
    hide();
}

COutputEdit::~COutputEdit()
{
    // A reader still waiting for room gives up instead of waiting on a pane
    // that is going away.
    m_queue.Close();
}

bool COutputEdit::GetBackgroundColor(COLORREF *color) const
{
    *color = m_backgroundColor;
    return true;
}

bool COutputEdit::GetTextColor(COLORREF *color) const
{
    *color = m_textColor;
    return true;
}

bool COutputEdit::GetFocusBackgroundColor(COLORREF *color) const
{
    *color = m_focusBackgroundColor;
    return true;
}

bool COutputEdit::GetFocusTextColor(COLORREF *color) const
{
    *color = m_focusTextColor;
    return true;
}

bool COutputEdit::SetBackgroundColor(COLORREF color)
{
    m_backgroundColor = color;
    ApplyColors();
    return true;
}

bool COutputEdit::SetTextColor(COLORREF color)
{
    m_textColor = color;
    ApplyColors();
    return true;
}

bool COutputEdit::SetFocusBackgroundColor(COLORREF color)
{
    m_focusBackgroundColor = color;
    ApplyColors();
    return true;
}

bool COutputEdit::SetFocusTextColor(COLORREF color)
{
    m_focusTextColor = color;
    ApplyColors();
    return true;
}

bool COutputEdit::SetLogFont(const LOGFONT *font)
{
    m_font = font != nullptr ? QFontFromLogFont(*font) : QFont();
    setFont(m_font);
    return true;
}

bool COutputEdit::SetToolTipText(const CString &text, bool activate)
{
    m_toolTip.Update(QString::fromStdString(text), activate);
    return true;
}

void COutputEdit::SetWindowText(const CString &text)
{
    // Output handed over before this moment counts as shown, as it would be
    // had it been inserted at once: the new text replaces it. Only what
    // arrives from now on follows.
    TakeBuffered(BufferedOutput::Discard);
    m_decoder = Utf8LineDecoder();
    clear();
    document()->setUndoRedoEnabled(false);
    m_blockState = {};
    Utf8LineDecoder decoder;
    InsertAtEnd(decoder.Decode(text.data(), text.size()));
}

CString COutputEdit::GetWindowText() const
{
    return OutputText(*document()).toStdString();
}

void COutputEdit::AppendNotice(const QString &line)
{
    TakeBuffered(BufferedOutput::Show);
    const int end = document()->characterCount() - 1;
    const bool atLineStart = end <= 0 || OutputText(*document(), end - 1, end) == QStringLiteral("\n");
    InsertAtEnd((atLineStart ? QString() : QStringLiteral("\n")) + line + QStringLiteral("\n"));
    ScrollToEnd();
}

bool COutputEdit::AppendText(const char *text, HANDLE stopEvent)
{
    if (text == nullptr) {
        return true;
    }
    const std::size_t size = std::strlen(text);
    if (OnUiThread()) {
        // Waiting for room here would wait for this very thread. What is
        // buffered came first, so it goes in first.
        TakeBuffered(BufferedOutput::Show);
        InsertAtEnd(m_decoder.Decode(text, size));
        ScrollToEnd();
        return true;
    }
    return m_queue.Write(text, size, stopEvent);
}

bool COutputEdit::event(QEvent *event)
{
    if (event->type() == DrainEventType()) {
        DrainBatch();
        return true;
    }
    return QPlainTextEdit::event(event);
}

void COutputEdit::changeEvent(QEvent *event)
{
    QPlainTextEdit::changeEvent(event);
    if (event->type() == QEvent::ApplicationPaletteChange) {
        // The automatic colour follows the desktop's palette.
        ApplyColors();
    }
}

QMimeData *COutputEdit::createMimeDataFromSelection() const
{
    // The text as the child wrote it, without the document's grouping.
    const QTextCursor cursor = textCursor();
    auto *data = new QMimeData;
    data->setText(OutputText(*document(), cursor.selectionStart(), cursor.selectionEnd()));
    return data;
}

void COutputEdit::mouseDoubleClickEvent(QMouseEvent *event)
{
    QPlainTextEdit::mouseDoubleClickEvent(event);
    if (event->button() == Qt::LeftButton) {
        m_doubleClickTime.start();
        m_doubleClickPoint = event->position().toPoint();
    }
}

void COutputEdit::mousePressEvent(QMouseEvent *event)
{
    const bool tripleClick = event->button() == Qt::LeftButton && m_doubleClickTime.isValid()
        && m_doubleClickTime.elapsed() < QApplication::doubleClickInterval()
        && (event->position().toPoint() - m_doubleClickPoint).manhattanLength() < QApplication::startDragDistance();
    m_doubleClickTime.invalidate();
    QPlainTextEdit::mousePressEvent(event);
    if (tripleClick) {
        // Qt selects the whole block; a block may hold several lines.
        const OutputLineBounds line = OutputLineAt(*document(), cursorForPosition(event->position().toPoint()).position());
        QTextCursor selection(document());
        selection.setPosition(line.start);
        selection.setPosition(line.end, QTextCursor::KeepAnchor);
        setTextCursor(selection);
    }
}

void COutputEdit::focusInEvent(QFocusEvent *event)
{
    m_bFocused = true;
    ApplyColors();
    QPlainTextEdit::focusInEvent(event);
}

void COutputEdit::focusOutEvent(QFocusEvent *event)
{
    // A context menu opened over the pane does not take the focus away from
    // it for the user, so the pair stays.
    if (event->reason() != Qt::PopupFocusReason) {
        m_bFocused = false;
        ApplyColors();
    }
    QPlainTextEdit::focusOutEvent(event);
}

bool COutputEdit::OnUiThread() const
{
    return QThread::currentThreadId() == m_uiThreadId;
}

void COutputEdit::ApplyColors()
{
    const COLORREF background = m_bFocused ? m_focusBackgroundColor : m_backgroundColor;
    const COLORREF text = m_bFocused ? m_focusTextColor : m_textColor;
    QPalette colors = palette();
    colors.setColor(QPalette::Base, QColorFromColorRef(background, QPalette::Base));
    colors.setColor(QPalette::Text, QColorFromColorRef(text, QPalette::Text));
    setPalette(colors);
    // Repaint all of the pane even when the shown pair did not change.
    viewport()->update();
}

void COutputEdit::DrainBatch()
{
    m_queue.BeginDrain();
    QElapsedTimer batch;
    batch.start();
    bool inserted = false;
    for (;;) {
        const qint64 leftNs = kBatchTimeBoxNs - batch.nsecsElapsed();
        if (leftNs <= 0) {
            break;
        }
        const std::size_t fitting = std::size_t(double(leftNs) / m_nsPerByte);
        const std::size_t taken =
            m_queue.Read(m_readBuffer.data(), std::clamp(fitting, kMinInsertBytes, kMaxInsertBytes));
        if (taken == 0) {
            break;
        }
        const qint64 start = batch.nsecsElapsed();
        InsertAtEnd(m_decoder.Decode(m_readBuffer.data(), taken));
        inserted = true;
        // The cost per byte grows slowly with the document; a moving average
        // follows it without jumping at one slow insertion.
        const double nsPerByte = double(batch.nsecsElapsed() - start) / double(taken);
        m_nsPerByte = 0.75 * m_nsPerByte + 0.25 * nsPerByte;
    }
    if (inserted) {
        ScrollToEnd();
    }
    m_queue.EndDrain();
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
            InsertAtEnd(m_decoder.Decode(m_readBuffer.data(), taken));
        }
        left -= taken;
    }
}

void COutputEdit::InsertAtEnd(const QString &text)
{
    AppendOutput(*document(), text, m_blockState);
}

void COutputEdit::ScrollToEnd()
{
    // As the platform's edit control is told: selection to the end, caret
    // into view.
    moveCursor(QTextCursor::End);
    ensureCursorVisible();
}
