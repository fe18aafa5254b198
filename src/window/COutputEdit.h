#pragma once

#include <cstddef>
#include <vector>

#include <QElapsedTimer>
#include <QFont>
#include <QPlainTextEdit>
#include <QPoint>

#include "platform/BoundedByteQueue.h"
#include "platform/PaneWindow.h"
#include "platform/WinTypes.h"
#include "platform/qt/CToolTipCtrl.h"
#include "window/OutputDocument.h"
#include "window/Utf8LineDecoder.h"

// The console's output pane: read-only for the user (select and copy work;
// typing, paste and delete do not), lines wrap at the right edge, a vertical
// scroll bar and none across. It shows one colour pair while it has the
// keyboard focus and another while it has not.
//
// The child's output arrives through AppendText from the reader thread. It
// goes into a bounded buffer that the user-interface thread empties in
// time-boxed batches, each inserted at the end of the pane in one step, so
// typing stays responsive while output floods in. The pane's text is never
// trimmed. Its document groups several lines into one block (see
// OutputDocument.h), so read the text through GetWindowText, not through the
// document's blocks; copying and triple-click selection hide the grouping.
//
// The pane is created hidden; the view shows it when it first lays it out.
class COutputEdit : public QPlainTextEdit, public CPaneWindow
{
    Q_OBJECT

public:
    explicit COutputEdit(QWidget *parent = nullptr);
    ~COutputEdit() override;

    bool GetBackgroundColor(COLORREF *color) const;
    bool GetTextColor(COLORREF *color) const;
    bool GetFocusBackgroundColor(COLORREF *color) const;
    bool GetFocusTextColor(COLORREF *color) const;
    bool SetBackgroundColor(COLORREF color);
    bool SetTextColor(COLORREF color);
    bool SetFocusBackgroundColor(COLORREF color);
    bool SetFocusTextColor(COLORREF color);

    // A null record returns the pane to the application's default font.
    bool SetLogFont(const LOGFONT *font);
    bool SetToolTipText(const CString &text, bool activate);

    // Replaces the pane's text ("" empties it), and with it the output that
    // the reader handed over but that is not drawn yet; output that arrives
    // afterwards shows after the new text.
    void SetWindowText(const CString &text);
    // The pane's text as UTF-8, each line end as "\n".
    CString GetWindowText() const;

    // Adds `line`, a notice of the program's own, on a line of its own at
    // the end of the pane, after the output still buffered. UI thread only.
    void AppendNotice(const QString &line);

    // CPaneWindow: callable from any thread. From the user-interface thread
    // the text is inserted at once, after what is still buffered.
    bool AppendText(const char *text, HANDLE stopEvent) override;

protected:
    bool event(QEvent *event) override;
    QMimeData *createMimeDataFromSelection() const override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void changeEvent(QEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    bool OnUiThread() const;
    void ApplyColors();
    void DrainBatch();
    enum class BufferedOutput { Show, Discard };
    // Takes what the reader has buffered so far, shown at the end or dropped.
    void TakeBuffered(BufferedOutput what);
    void InsertAtEnd(const QString &text);
    void ScrollToEnd();

    CToolTipCtrl m_toolTip;
    bool m_bFocused = false;
    QFont m_font;
    COLORREF m_focusTextColor;
    COLORREF m_focusBackgroundColor;
    COLORREF m_textColor;
    COLORREF m_backgroundColor;

    OutputBlockState m_blockState;
    // The last double click, to tell a triple click (which selects a line).
    QElapsedTimer m_doubleClickTime;
    QPoint m_doubleClickPoint;
    Qt::HANDLE m_uiThreadId;
    Utf8LineDecoder m_decoder;
    std::vector<char> m_readBuffer;
    // The measured cost of inserting one byte, which sizes each insertion
    // to what fits in the batch's time box.
    double m_nsPerByte;
    BoundedByteQueue m_queue;
};
