#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

#include <QColor>
#include <QElapsedTimer>
#include <QFont>
#include <QPoint>
#include <QTimer>
#include <QWidget>

#include "pane/TerminalGrid.h"
#include "pane/TerminalGridWorker.h"

// The full-screen program's grid as the pane shows it: the cells drawn with
// the pane's font and colours, the cursor, and every key, paste, click and
// wheel turn sent to the program while the grid has the keyboard. The
// window's shortcuts do not fire meanwhile (the grid claims each key before
// they can); Ctrl+Shift+C copies the selected cells and Ctrl+Shift+V pastes.
// Without mouse reports asked for, a drag selects cells and the wheel sends
// the arrow keys (xterm's alternate scroll), so a pager scrolls.
//
// The program's bytes are parsed on a worker thread (TerminalGridWorker);
// the widget paints a snapshot of the cells, only the rows that changed, at
// most at the screen's pace. Answers the parsing makes (to status requests)
// reach the writer on the widget's thread, in order with the keys.
class TerminalGridView : public QWidget
{
    Q_OBJECT

public:
    explicit TerminalGridView(QWidget *parent = nullptr);

    TerminalGrid &Grid() { return m_grid; }
    const TerminalGrid &Grid() const { return m_grid; }

    // Where the program's input goes (the terminal's master); called on the
    // widget's thread only.
    void SetWriter(TerminalGrid::Writer writer) { m_writer = std::move(writer); }
    // The pane's text and background colours.
    void SetColors(const QColor &text, const QColor &background);
    // A fresh grid for a program that has just switched to it, after what
    // was fed for the last one.
    void Restart();
    // Hands the bytes to the worker; waits while it has too many unparsed.
    void Feed(const char *data, std::size_t size);
    // Returns once the grid holds everything fed so far.
    void Flush();
    // A new session: what the worker has not parsed yet, and the answers
    // not sent yet, are dropped.
    void Drop();

    // The size in cells that `pixels` hold in the widget's font.
    QSize CellsFor(QSize pixels) const;
    QSize CellSize() const;
    // The selected cells' text, empty without a selection.
    QString SelectedText() const;
    void Copy() const;
    void PasteClipboard();

Q_SIGNALS:
    // The program's own window title changed.
    void TitleChanged();

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    bool focusNextPrevChild(bool next) override;

private:
    struct CellPosition {
        int row = 0;
        int column = 0;
        friend bool operator==(const CellPosition &, const CellPosition &) = default;
    };

    void FitGrid();
    // After the worker parsed a batch (posted to the widget's thread).
    void OnParsed();
    void Write(std::string_view bytes);
    void SendReplies();
    // Repaints `rows` ([first, last)) soon, at the screen's pace.
    void RowsChanged(int first, int last);
    void RepaintDirtyRows();
    void Changed() { RowsChanged(0, m_grid.Rows()); }
    CellPosition CellAt(QPoint point) const;
    bool ReportsMouse(Qt::KeyboardModifiers modifiers) const;
    bool IsSelected(int row, int column) const;
    // The selection's first and last cells in reading order.
    std::pair<CellPosition, CellPosition> SelectionRange() const;

    TerminalGrid m_grid;
    TerminalGrid::Writer m_writer;
    TerminalGrid::Snapshot m_snapshot; // what the last paint drew, its storage kept
    // Answers made on the worker's thread, waiting for the widget's.
    std::mutex m_repliesMutex;
    std::string m_replies;
    std::atomic<bool> m_bParsedPosted{false};
    int m_dirtyFirst = 0; // rows waiting for the repaint timer, [first, last)
    int m_dirtyLast = 0;
    QColor m_text;
    QColor m_background;
    // Painting follows the output at most at the screen's pace; the first
    // change after a quiet spell is painted at once (a key's echo).
    QElapsedTimer m_sinceRepaint;
    QTimer m_repaintTimer;
    std::string m_title;

    bool m_bSelecting = false;
    bool m_bHasSelection = false;
    CellPosition m_anchor;
    CellPosition m_end;
    int m_wheelRemainder = 0;
    int m_pressedButton = 0;
    // Last: it parses into the grid and calls back into the widget until it is gone.
    TerminalGridWorker m_worker;
};
