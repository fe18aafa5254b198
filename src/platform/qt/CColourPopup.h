#pragma once

#include <QColor>
#include <QFrame>
#include <QRect>

#include "platform/WinTypes.h"

// The colour picker's drop-down: "Automatic", the grid of named colours and
// "More Colours...", drawn in one widget. It opens on the current value's
// cell; the arrow keys (and Tab, Home, End) move, Enter or Space picks,
// Escape or a click elsewhere closes it without a choice. The mouse picks by
// clicking a cell.
class CColourPopup : public QFrame
{
    Q_OBJECT

public:
    explicit CColourPopup(QWidget *owner);

    // Opens below `anchor` (above it when the screen has no room below),
    // with `value` marked and its cell current. `automaticColour` is what
    // the "Automatic" row shows.
    void Open(QWidget &anchor, COLORREF value, const QColor &automaticColour);

    // The cell the keyboard or the mouse is on (ColourPalette numbering).
    int CurrentCell() const { return m_nCurrentCell; }

    // Where `cell` is drawn, in the popup's coordinates.
    QRect CellRect(int cell) const;

    QSize sizeHint() const override;

signals:
    // The user chose `cell`; the popup has closed.
    void CellPicked(int cell);

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    int CellAt(const QPoint &point) const;
    void SetCurrentCell(int cell);
    void Pick(int cell);
    int SwatchSize() const;
    int WideRowHeight() const;

    int m_nCurrentCell = 0;
    int m_nMarkedCell = 0;
    int m_nColumn = 0;
    QColor m_automaticColour;
};
