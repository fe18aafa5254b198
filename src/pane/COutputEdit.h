#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QAbstractScrollArea>
#include <QElapsedTimer>
#include <QFont>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QTimer>

#include "output/OutputSearch.h"
#include "output/OutputStore.h"
#include "output/TerminalDecoder.h"
#include "platform/BoundedByteQueue.h"
#include "platform/PaneWindow.h"
#include "platform/WinTypes.h"
#include "platform/qt/CToolTipCtrl.h"
#include "settings/ConsoleColors.h"
#include "pane/PaneLineLayout.h"
#include "pane/PanePosition.h"
#include "pane/PaneSelection.h"
#include "pane/RowPosition.h"

class QAction;
class OutputSaveCommand;

// The console's output pane: read-only for the user (select and copy work;
// typing, paste and delete do not), lines wrap at the right edge, a vertical
// scroll bar and none across. It shows one colour pair while it has the
// keyboard focus and another while it has not.
//
// The child's output arrives through AppendText from the reader thread. It
// goes into a bounded buffer that the user-interface thread empties in
// time-boxed batches into the terminal decoder, which hands completed lines
// to the store; the line the cursor is on (the open line) shows last. The
// pane lays out and paints only the lines on screen, so what it holds costs
// nothing per line to show. The scroll bar has one step per line: its value
// is the top line's index.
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
    bool SetLogFont(const LOGFONT *font);
    bool SetToolTipText(const CString &text, bool activate);

    // How the pane's text is kept: its blocks and how much of it stays in
    // memory before older blocks go to the spill file. Empties the pane.
    void SetStoreLimits(const OutputStore::Limits &limits);
    // Bytes of the text held in memory now.
    std::size_t ResidentBytes() const { return m_pStore->ResidentBytes(); }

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
    // One line of the program's own at the end of the pane, after what is
    // buffered; an open line of the child's is ended first.
    void AppendNotice(const QString &line);

    // The viewport in character cells of the pane's font (at least 1x1).
    QSize TerminalSize() const;
    // Shown after a separator at the end of the context menu.
    void SetExtraContextActions(const QList<QAction *> &actions);

    bool HasSelectedText() const;
    QString SelectedText() const;
    // The text from `from` to `to`, "\n" between lines.
    QString TextBetween(PanePosition from, PanePosition to) const;
    // Changes whenever the pane's text is replaced or cleared.
    std::uint64_t TextGeneration() const;
    PaneSelection Selection() const { return m_selection; }
    void Select(PanePosition anchor, PanePosition cursor);
    void SelectAll();
    void Copy();

    // Whether the last line is kept at the bottom as output arrives.
    bool IsFollowingEnd() const { return m_bAtEnd; }
    // The line whose first row is at the top of the pane, or whose row is.
    RowPosition TopRow() const;
    // The screen rectangle of `position` in viewport coordinates, empty when
    // it is not on screen.
    QRect PositionRect(PanePosition position) const;
    // The place in the text nearest to `point` of the viewport.
    PanePosition PositionAtPoint(QPoint point) const;
    // The lines on screen, from the top.
    std::vector<std::uint64_t> LinesOnScreen() const;

    // Searching: every match on screen is highlighted and the current one is
    // selected. An empty pattern ends the search.
    void Find(const QString &pattern, MatchCase matchCase);
    void FindNext();
    void FindPrevious();
    void EndFind();
    // "N of M", "N of M so far", "No matches", or empty without a search.
    QString FindStatus() const;
    bool IsSearchComplete() const;
    std::optional<TextMatch> CurrentMatch() const { return m_currentMatch; }

    // Asks for a file and saves the pane's text there (see OutputSaveCommand).
    void SaveOutputAs();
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
    // A segment of a line on screen: its layout and the y of its first row.
    struct Placement {
        std::uint64_t line = 0;
        std::uint32_t segment = 0;
        bool lastSegment = true;
        int y = 0;
        const LaidOutLine *layout = nullptr;
    };
    // A segment of the open line as it was laid out, kept while it stays
    // the same: a long line that grows is laid out again only at its end.
    struct OpenSegment {
        StyledLine source;
        std::unique_ptr<LaidOutLine> layout;
    };

    bool OnUiThread() const;
    void ApplyColors();
    void LookChanged();
    LineLook Look() const;
    StyledLine LineAt(std::uint64_t index) const;
    std::string Utf8Between(PanePosition from, PanePosition to) const;
    const LaidOutLine &Layout(std::uint64_t line, std::uint32_t segment) const;
    std::uint32_t SegmentsOf(std::uint64_t line) const;
    RowLayout Rows() const;
    int LineSpacing() const;
    int ViewportRows() const;
    RowPosition EndTop() const;
    std::vector<Placement> VisibleLines() const;
    PanePosition EndPosition() const;
    std::uint32_t LineLength(std::uint64_t line) const;

    void ScrollTo(RowPosition top);
    void ScrollRows(std::int64_t rows);
    void ScrollToEnd();
    void EnsureVisible(PanePosition position);
    void SyncScrollBar();
    void OnScrollBarMoved(int value);
    void MoveCursor(PanePosition position, bool extend);
    void SelectionChanged();
    void UpdateTerminalSize();

    void DrainBatch();
    enum class BufferedOutput { Show, Discard };
    // Takes what the reader has buffered so far, shown at the end or dropped.
    void TakeBuffered(BufferedOutput what);
    void AddNoticeLine(const std::string &line);
    // After output was added: notices, following the end, search, repaint.
    void OutputAdded();
    void ScheduleRepaint();

    void StartSearch();
    void StepSearch();
    void ShowMatch(const TextMatch &match);

    CToolTipCtrl m_toolTip;
    bool m_bFocused = false;
    QFont m_font;
    PaneColors m_colors;

    std::unique_ptr<OutputStore> m_pStore;
    std::unique_ptr<TerminalDecoder> m_pDecoder;

    mutable LineLayoutCache m_layouts;
    // The open line changes with every batch, so its layout is kept apart.
    mutable std::vector<OpenSegment> m_openSegments;

    RowPosition m_top;
    bool m_bAtEnd = true;
    bool m_bSyncingScrollBar = false;
    int m_wheelRemainder = 0;

    PaneSelection m_selection;
    bool m_bMouseSelecting = false;
    enum class SelectUnit { Character, Word, Line };
    SelectUnit m_selectUnit = SelectUnit::Character;
    // The word or line the double or triple click selected.
    PanePosition m_unitStart;
    PanePosition m_unitEnd;
    // The last double click, to tell a triple click (which selects a line).
    QElapsedTimer m_doubleClickTime;
    QPoint m_doubleClickPoint;

    QSize m_terminalSize;
    QList<QAction *> m_extraActions;

    std::unique_ptr<OutputSearch> m_pSearch;
    QString m_findPattern;
    MatchCase m_findCase = MatchCase::Insensitive;
    PanePosition m_findOrigin;
    std::optional<TextMatch> m_currentMatch;
    QTimer m_searchTimer;

    std::unique_ptr<OutputSaveCommand> m_pSave;

    QElapsedTimer m_sinceRepaint;
    QTimer m_repaintTimer;

    Qt::HANDLE m_uiThreadId;
    QTimer m_drainTimer; // runs the next batch of buffered output
    bool m_bLastBatchCutShort = false; // its time box ended it, output was left
    std::vector<char> m_readBuffer;
    BoundedByteQueue m_queue;
};
