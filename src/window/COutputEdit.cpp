#include "window/COutputEdit.h"

#include <algorithm>
#include <cstring>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFocusEvent>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocument>
#include <QThread>

#include "platform/qt/FontConversion.h"
#include "platform/qt/SystemColors.h"

namespace {

// How long one batch may keep the user-interface thread busy. Between
// batches the event loop handles input and painting.
constexpr qint64 kBatchTimeBoxMs = 12;

// The size of one insertion adapts between these bounds: larger insertions
// cost less per line, smaller ones keep a batch inside its time box.
constexpr std::size_t kMinInsertBytes = 4 * 1024;
constexpr std::size_t kMaxInsertBytes = 512 * 1024;
constexpr std::size_t kInitialInsertBytes = 64 * 1024;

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
    , m_nBatchBytes(kInitialInsertBytes)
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
    m_toolTip.SetText(QString::fromStdString(text));
    m_toolTip.Activate(activate);
    return true;
}

void COutputEdit::SetWindowText(const CString &text)
{
    Utf8LineDecoder decoder;
    setPlainText(decoder.Decode(text.data(), text.size()));
    document()->setUndoRedoEnabled(false);
}

CString COutputEdit::GetWindowText() const
{
    QString text = document()->toRawText();
    text.replace(QChar::ParagraphSeparator, u'\n');
    return text.toStdString();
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
        DrainBuffered();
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
    while (batch.elapsed() < kBatchTimeBoxMs) {
        const std::size_t taken = m_queue.Read(m_readBuffer.data(), m_nBatchBytes);
        if (taken == 0) {
            break;
        }
        QElapsedTimer insertion;
        insertion.start();
        InsertAtEnd(m_decoder.Decode(m_readBuffer.data(), taken));
        inserted = true;
        // Grow the insertion while it is cheap, shrink it when one insertion
        // would take a large part of the time box.
        const qint64 spent = insertion.elapsed();
        if (spent * 4 < kBatchTimeBoxMs && taken == m_nBatchBytes) {
            m_nBatchBytes = std::min(m_nBatchBytes * 2, kMaxInsertBytes);
        } else if (spent * 2 > kBatchTimeBoxMs) {
            m_nBatchBytes = std::max(m_nBatchBytes / 2, kMinInsertBytes);
        }
    }
    if (inserted) {
        ScrollToEnd();
    }
    m_queue.EndDrain();
}

void COutputEdit::DrainBuffered()
{
    // Only what is buffered now: a busy reader must not keep this going.
    std::size_t left = m_queue.Size();
    while (left > 0) {
        const std::size_t taken = m_queue.Read(m_readBuffer.data(), std::min(left, m_readBuffer.size()));
        if (taken == 0) {
            break;
        }
        InsertAtEnd(m_decoder.Decode(m_readBuffer.data(), taken));
        left -= taken;
    }
}

void COutputEdit::InsertAtEnd(const QString &text)
{
    if (text.isEmpty()) {
        return;
    }
    QTextCursor end(document());
    end.movePosition(QTextCursor::End);
    end.insertText(text);
}

void COutputEdit::ScrollToEnd()
{
    // As the platform's edit control is told: selection to the end, caret
    // into view.
    moveCursor(QTextCursor::End);
    ensureCursorVisible();
}
