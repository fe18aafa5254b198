#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QAbstractScrollArea>
#include <QByteArray>
#include <QFont>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QTimer>

#include "output/OutputSearch.h"
#include "output/OutputStore.h"
#include "platform/PaneWindow.h"
#include "platform/WinTypes.h"
#include "platform/qt/CToolTipCtrl.h"
#include "platform/qt/XPrimarySelection.h"
#include "settings/ConsoleColors.h"
#include "pane/PaneAnnouncer.h"
#include "pane/PaneFind.h"
#include "pane/PaneIntake.h"
#include "pane/PanePainter.h"
#include "pane/PanePosition.h"
#include "pane/PaneScreens.h"
#include "pane/PaneScreenLayout.h"
#include "pane/PaneSelection.h"
#include "pane/PaneSelector.h"
#include "pane/PaneTranscript.h"
#include "pane/RowPosition.h"

class QAction;
class OutputSaveCommand;
class PaneCopyCommand;

// The console's output pane: read-only for the user (select and copy work;
// typing, paste and delete do not), lines wrap at the right edge, a vertical
// scroll bar and none across. It shows one colour pair while it has the
// keyboard focus and another while it has not.
//
// The widget wires parts that each have one concern: the text
// (PaneTranscript: the store's lines, then the open line), the intake
// (PaneIntake: the reader's bounded buffer, drained in time-boxed batches
// into the text), the layout on screen (PaneScreenLayout: wrapped lines,
// the top row, following the end), the painting (PanePainter), the
// selection (PaneSelector) and Find (PaneFind). It turns events into their
// calls and keeps the scroll bar, the colours and the terminal's size in
// cells. Only the lines on screen are laid out and painted, so what the
// pane holds costs nothing per line to show. The scroll bar has one step per
// line: its value is the top line's index.
//
// The pane is created hidden; the view shows it when it first lays it out.
class COutputEdit : public QAbstractScrollArea, public CPaneWindow
{
    Q_OBJECT

public:
    explicit COutputEdit(QWidget *parent = nullptr);
    ~COutputEdit() override;

    PaneColors Colors() const { return m_colors; }
    void SetColors(const PaneColors &colors);

    // A null record returns the pane to the application's default font.
    // The zoom of this window applies to it.
    bool SetLogFont(const LOGFONT *font);
    // Zoom for this window only (Ctrl+plus, Ctrl+minus, Ctrl+0): the font a
    // step larger or smaller, or back at the size it was set to. The
    // terminal's size in cells follows.
    void ZoomIn();
    void ZoomOut();
    void ResetZoom();
    bool SetToolTipText(const CString &text, bool activate);

    // How the pane's text is kept: its blocks and how much of it stays in
    // memory before older blocks go to the spill file. Empties the pane.
    void SetStoreLimits(const OutputStore::Limits &limits);
    // Bytes of the text held in memory now.
    std::size_t ResidentBytes() const { return m_transcript.ResidentBytes(); }

    // Replaces the pane's text ("" empties it), and with it the output that
    // the reader handed over but that is not drawn yet; output that arrives
    // afterwards shows after the new text.
    void SetWindowText(const CString &text);
    // The pane's text as UTF-8: every completed line followed by "\n", then
    // the open line.
    CString GetWindowText() const;
    // The lines of that text (the open line counts, even when empty), and
    // one of them without its line end.
    std::uint64_t LineCount() const;
    QString LineText(std::uint64_t index) const;

    // CPaneWindow: callable from any thread. From the user-interface thread
    // the text is shown at once, after what is still buffered.
    bool AppendText(const char *text, const StopSignal *stop) override;
    bool AppendBlock(std::vector<char> &block, std::size_t size, const StopSignal *stop) override;
    // One line of the program's own at the end of the pane, after what is
    // buffered; an open line of the child's is ended first.
    void AppendNotice(const QString &line);
    // Shows at once what the reader has buffered so far.
    void ShowBufferedOutput();

    // The viewport in character cells of the pane's font (at least 1x1).
    QSize TerminalSize() const;
    // Shown after a separator at the end of the context menu.
    void SetExtraContextActions(const QList<QAction *> &actions);

    bool HasSelectedText() const;
    QString SelectedText() const;
    // The text from `from` to `to`, "\n" between lines.
    QString TextBetween(PanePosition from, PanePosition to) const;
    // The same as UTF-8 when it is at most `limit` bytes; nothing when it
    // is longer (it is not made whole, then).
    std::optional<QByteArray> TextBetweenAtMost(PanePosition from, PanePosition to, qsizetype limit) const;
    // Changes whenever the pane's text is replaced or cleared.
    std::uint64_t TextGeneration() const;
    PaneSelection Selection() const { return m_selector.Selection(); }
    void Select(PanePosition anchor, PanePosition cursor);
    void SelectAll();
    void Copy();

    // Whether the last line is kept at the bottom as output arrives.
    bool IsFollowingEnd() const { return m_layout.IsFollowingEnd(); }
    // The line whose first row is at the top of the pane, or whose row is.
    RowPosition TopRow() const;
    // The screen rectangle of `position` in viewport coordinates, empty when
    // it is not on screen.
    QRect PositionRect(PanePosition position) const;
    // The place in the text nearest to `point` of the viewport.
    PanePosition PositionAtPoint(QPoint point) const;
    // The lines on screen, from the top.
    std::vector<std::uint64_t> LinesOnScreen() const;
    // The laid-out segments of lines on screen, from the top (valid until
    // the pane changes).
    std::vector<LinePlacement> SegmentsOnScreen() const { return m_layout.VisibleLines(); }
    // Whether the rows of a long line are still being counted (the pane
    // shows it meanwhile).
    bool IsCountingRows() const { return m_layout.IsCounting(); }

    // Searching: every match on screen is highlighted and the current one is
    // selected. An empty pattern ends the search.
    void Find(const QString &pattern, MatchCase matchCase);
    void FindNext();
    void FindPrevious();
    void EndFind();
    // "N of M", "N of M so far", "No matches", or empty without a search.
    QString FindStatus() const;
    bool IsSearchComplete() const;
    std::optional<TextMatch> CurrentMatch() const { return m_find.CurrentMatch(); }

    // The transcript's screen and the full-screen grid laid over it while a
    // program has the alternate screen.
    PaneScreens &Screens() { return m_screens; }

    // Asks for a file and saves the pane's text there (see OutputSaveCommand).
    void SaveOutputAs();
    // Where the file chooser opens: the folder `folder` gives when asked.
    void SetSaveFolder(std::function<QString()> folder);
    bool IsSaving() const;

Q_SIGNALS:
    void TerminalSizeChanged();
    // Ctrl+F or the context menu's Find.
    void FindRequested();
    void FindStatusChanged();

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void ApplyColors();
    void LookChanged();
    // Hands the layout the pane's font, width and colours.
    void UpdateLook();
    const ColorPair &Pair() const;

    void ScrollTo(RowPosition top);
    void ScrollRows(std::int64_t rows);
    void ScrollToEnd();
    void EnsureVisible(PanePosition position);
    void SyncScrollBar();
    void SyncScrollBar(RowPosition endTop, RowPosition topRow);
    void OnScrollBarMoved(int value);
    void MoveCursor(PanePosition position, PaneSelector::Extend extend);
    void SelectionChanged();
    void UpdateTerminalSize();
    void ShowMatch(const TextMatch &match);

    // After output was added: notices, following the end, search, repaint.
    void OutputAdded();

    void ApplyZoom();
    // The context menu at `globalPos`; from a key, where the keyboard's
    // place in the text is shown (else the pane's top left corner).
    void ShowContextMenu(QPoint globalPos);
    QPoint KeyboardMenuPoint() const;

    CToolTipCtrl m_toolTip;
    QFont m_setFont; // as SetLogFont set it, before the zoom
    int m_zoomSteps = 0;
    bool m_bFocused = false;
    PaneColors m_colors;
    QSize m_terminalSize;
    QList<QAction *> m_extraActions;
    bool m_bSyncingScrollBar = false;
    // Brings the scroll bar up to a paint of new output a frame later (see
    // paintEvent).
    QTimer m_scrollBarTimer;
    int m_wheelRemainder = 0;

    // The text comes first and goes last: every other part reads it.
    PaneTranscript m_transcript;
    PaneScreenLayout m_layout;
    QTimer m_rowCount; // counts the rows of long lines in steps between events
    PaneSelector m_selector;
    PanePainter m_painter;
    PaneFind m_find;
    PaneAnnouncer m_announcer;
    std::unique_ptr<OutputSaveCommand> m_pSave;
    std::unique_ptr<PaneCopyCommand> m_pCopy;
    // The X11 primary selection's owner; null off X11.
    std::unique_ptr<XPrimarySelection> m_pPrimary;
    std::function<QString()> m_saveFolder;
    PaneScreens m_screens;
    // Goes first, so a reader waiting for room gives up before anything
    // it would feed is gone.
    PaneIntake m_intake;
};
