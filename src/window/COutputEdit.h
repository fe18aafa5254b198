#pragma once

#include <cstddef>
#include <vector>

#include <QFont>
#include <QPlainTextEdit>

#include "platform/BoundedByteQueue.h"
#include "platform/PaneWindow.h"
#include "platform/WinTypes.h"
#include "platform/qt/CToolTipCtrl.h"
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
// trimmed.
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

    // Replaces the pane's text ("" empties it). Output still on its way
    // from the reader is not discarded: it shows after the new text.
    void SetWindowText(const CString &text);
    // The pane's text as UTF-8, each line end as "\n".
    CString GetWindowText() const;

    // CPaneWindow: callable from any thread. From the user-interface thread
    // the text is inserted at once, after what is still buffered.
    bool AppendText(const char *text, HANDLE stopEvent) override;

protected:
    bool event(QEvent *event) override;
    void changeEvent(QEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    bool OnUiThread() const;
    void ApplyColors();
    void DrainBatch();
    void DrainBuffered();
    void InsertAtEnd(const QString &text);
    void ScrollToEnd();

    CToolTipCtrl m_toolTip;
    bool m_bFocused = false;
    QFont m_font;
    COLORREF m_focusTextColor;
    COLORREF m_focusBackgroundColor;
    COLORREF m_textColor;
    COLORREF m_backgroundColor;

    Qt::HANDLE m_uiThreadId;
    Utf8LineDecoder m_decoder;
    std::vector<char> m_readBuffer;
    // Bytes taken for one insertion; adapts so that one insertion stays
    // well inside the time box.
    std::size_t m_nBatchBytes;
    BoundedByteQueue m_queue;
};
