#pragma once

#include <cstdint>
#include <string_view>

#include <QColor>
#include <QElapsedTimer>
#include <QFont>
#include <QPoint>
#include <QTimer>
#include <QWidget>

#include "pane/TerminalGrid.h"

// The full-screen program's grid as the pane shows it: the cells drawn with
// the pane's font and colours, the cursor, and every key, paste, click and
// wheel turn sent to the program while the grid has the keyboard. The
// window's shortcuts do not fire meanwhile (the grid claims each key before
// they can); Ctrl+Shift+C copies the selected cells and Ctrl+Shift+V pastes.
// Without mouse reports asked for, a drag selects cells and the wheel sends
// the arrow keys (xterm's alternate scroll), so a pager scrolls.
class TerminalGridView : public QWidget
{
    Q_OBJECT

public:
    explicit TerminalGridView(QWidget *parent = nullptr);

    TerminalGrid &Grid() { return m_grid; }
    const TerminalGrid &Grid() const { return m_grid; }

    // Where the program's input goes (the terminal's master).
    void SetWriter(TerminalGrid::Writer writer) { m_grid.SetWriter(std::move(writer)); }
    // The pane's text and background colours.
    void SetColors(const QColor &text, const QColor &background);
    // A fresh grid for a program that has just switched to it.
    void Restart();
    void Feed(const char *data, std::size_t size);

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
    void Changed();
    CellPosition CellAt(QPoint point) const;
    bool ReportsMouse(Qt::KeyboardModifiers modifiers) const;
    bool IsSelected(int row, int column) const;
    // The selection's first and last cells in reading order.
    std::pair<CellPosition, CellPosition> SelectionRange() const;

    TerminalGrid m_grid;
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
};
