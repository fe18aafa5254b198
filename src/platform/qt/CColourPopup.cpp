/*
 * Lays out, paints and tracks a popup whose cells are rectangles computed on demand rather than
 * child widgets. Open sets the marked cell, the current cell and the remembered column, then
 * sizes, places and shows the popup. Keys and the mouse both move through SetCurrentCell and
 * choose through Pick, which hides the popup before it emits CellPicked. Painting, tooltips and
 * hit testing take their geometry from CellRect, so they agree on where a cell lies.
 */
#include "platform/qt/CColourPopup.h"

#include <algorithm>

#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QToolTip>

#include "platform/qt/ColourPalette.h"
#include "platform/qt/SystemColors.h"

namespace {

constexpr int kMargin = 4;
constexpr int kGap = 3;

} // namespace

CColourPopup::CColourPopup(QWidget *owner)
    : QFrame(owner, Qt::Popup)
{
    setFrameStyle(QFrame::StyledPanel | QFrame::Raised);
    // Without tracking, Qt sends move events only while a button is held, and hovering would not
    // move the current cell.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(tr("Colours"));
}

int CColourPopup::SwatchSize() const
{
    // The cells grow with the font, as the dialogs around them do.
    return fontMetrics().height() + 2;
}

int CColourPopup::WideRowHeight() const
{
    return fontMetrics().height() + 8;
}

QSize CColourPopup::sizeHint() const
{
    const int swatch = SwatchSize();
    const int gridWidth = ColourPalette::kColumns * swatch + (ColourPalette::kColumns - 1) * kGap;
    const int textWidth = fontMetrics().horizontalAdvance(QString::fromLatin1(ColourPalette::kMoreColoursText))
        + 2 * kMargin;
    const int width = std::max(gridWidth, textWidth) + 2 * (kMargin + frameWidth());
    // Two wide rows and five swatch rows need six gaps between them, hence kRows + 1. With a font
    // height of 16 a swatch is 18 and a wide row 24, which gives 48 + 90 + 18 = 156 pixels before
    // margins and frame. CellRect must add up the same way.
    const int height = 2 * WideRowHeight() + ColourPalette::kRows * swatch
        + (ColourPalette::kRows + 1) * kGap + 2 * (kMargin + frameWidth());
    return QSize(width, height);
}

// Derives each rectangle from the widget's current width and font, so nothing has to be refreshed
// after a resize.
QRect CColourPopup::CellRect(int cell) const
{
    const int left = frameWidth() + kMargin;
    const int top = frameWidth() + kMargin;
    const int innerWidth = width() - 2 * left;
    const int swatch = SwatchSize();
    if (cell == ColourPalette::kAutomaticCell) {
        return QRect(left, top, innerWidth, WideRowHeight());
    }
    const int gridTop = top + WideRowHeight() + kGap;
    if (cell == ColourPalette::kMoreColoursCell) {
        // Each grid row is counted together with the gap below it, so this already includes the
        // gap above the bottom row.
        return QRect(left, gridTop + ColourPalette::kRows * (swatch + kGap), innerWidth, WideRowHeight());
    }
    // The grid is centred when the wide rows' text makes the popup wider.
    const int gridWidth = ColourPalette::kColumns * swatch + (ColourPalette::kColumns - 1) * kGap;
    const int gridLeft = left + (innerWidth - gridWidth) / 2;
    const int index = cell - ColourPalette::kFirstColourCell;
    const int row = index / ColourPalette::kColumns;
    const int column = index % ColourPalette::kColumns;
    // Cell 12 has index 11, so it is row 1, column 3. With 18-pixel swatches it starts 63 pixels
    // right of gridLeft and 21 below gridTop.
    return QRect(gridLeft + column * (swatch + kGap), gridTop + row * (swatch + kGap), swatch, swatch);
}

// Returns -1 for a point in a margin or a gap. Callers have to check for that before they use the
// result as a cell.
int CColourPopup::CellAt(const QPoint &point) const
{
    for (int cell = 0; cell < ColourPalette::kCellCount; ++cell) {
        if (CellRect(cell).contains(point)) {
            return cell;
        }
    }
    return -1;
}

void CColourPopup::Open(QWidget &anchor, COLORREF value, const QColor &automaticColour)
{
    m_automaticColour = automaticColour;
    m_nMarkedCell = ColourPalette::CellOfColour(value);
    // The two wide rows have no grid column, so an automatic or unlisted value starts the
    // remembered column at 0.
    m_nColumn = ColourPalette::IsColourCell(m_nMarkedCell) ? ColourPalette::ColumnOfCell(m_nMarkedCell) : 0;
    SetCurrentCell(m_nMarkedCell);

    // The size must be set before the position is worked out, because the code below reads width()
    // and height().
    resize(sizeHint());
    QPoint position = anchor.mapToGlobal(QPoint(0, anchor.height()));
    if (const QScreen *screen = anchor.screen()) {
        const QRect available = screen->availableGeometry();
        // QRect::bottom() is the last row inside the rectangle, so + 1 gives the edge. With an
        // edge at 1080, a popup 200 high that would start at 900 ends at 1100 and is moved above
        // the anchor instead.
        if (position.y() + height() > available.bottom() + 1) {
            position.setY(anchor.mapToGlobal(QPoint(0, 0)).y() - height());
        }
        // The inner max keeps the upper bound from falling below the lower one when the popup is
        // wider than the screen; std::clamp is undefined for reversed bounds.
        position.setX(std::clamp(position.x(), available.left(), std::max(available.left(), available.right() + 1 - width())));
        // Moving above the anchor can push the popup past the top edge, so the top is pinned last
        // and wins over the bottom.
        position.setY(std::max(position.y(), available.top()));
    }
    move(position);
    show();
    setFocus(Qt::PopupFocusReason);
}

// Both input paths come through here, which keeps the remembered column, the accessible
// description and the painted highlight in step with the current cell.
void CColourPopup::SetCurrentCell(int cell)
{
    m_nCurrentCell = cell;
    if (ColourPalette::IsColourCell(cell)) {
        // Only colour cells update the column. Going up from cell 12 leads to 4 and then to
        // "Automatic", and Down from there returns to 4 because column 3 was kept.
        m_nColumn = ColourPalette::ColumnOfCell(cell);
        setAccessibleDescription(QString::fromLatin1(ColourPalette::ColourOfCell(cell).name));
    } else {
        setAccessibleDescription(QString::fromLatin1(cell == ColourPalette::kAutomaticCell
                                                         ? ColourPalette::kAutomaticText
                                                         : ColourPalette::kMoreColoursText));
    }
    update();
}

void CColourPopup::Pick(int cell)
{
    // Hiding comes first so that whatever is connected to CellPicked, such as code that opens a
    // dialog, runs with the popup already closed.
    hide();
    emit CellPicked(cell);
}

bool CColourPopup::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        // Each colour tells its name; the two wide rows carry their text.
        auto *help = static_cast<QHelpEvent *>(event);
        const int cell = CellAt(help->pos());
        if (ColourPalette::IsColourCell(cell)) {
            // The cell's rectangle limits the tip: Qt hides it once the pointer leaves that area,
            // so one colour's name does not linger over the next.
            QToolTip::showText(help->globalPos(), QString::fromLatin1(ColourPalette::ColourOfCell(cell).name),
                               this, CellRect(cell));
        } else {
            QToolTip::hideText();
        }
        return true;
    }
    return QFrame::event(event);
}

void CColourPopup::keyPressEvent(QKeyEvent *event)
{
    using ColourPalette::Move;
    // Neighbour stops at both ends, so a step always yields a valid cell.
    const auto step = [this](Move move) {
        SetCurrentCell(ColourPalette::Neighbour(m_nCurrentCell, move, m_nColumn));
    };
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Backtab:
        step(Move::Left);
        break;
    case Qt::Key_Right:
    case Qt::Key_Tab:
        step(Move::Right);
        break;
    case Qt::Key_Up:
        step(Move::Up);
        break;
    case Qt::Key_Down:
        step(Move::Down);
        break;
    case Qt::Key_Home:
        step(Move::First);
        break;
    case Qt::Key_End:
        step(Move::Last);
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        // A held key that opened the drop-down must not also pick in it.
        if (!event->isAutoRepeat()) {
            Pick(m_nCurrentCell);
        }
        break;
    case Qt::Key_Escape:
        hide();
        break;
    default:
        // Returning here skips the accept() below, so the base class decides whether an unhandled
        // key counts as consumed.
        QFrame::keyPressEvent(event);
        return;
    }
    event->accept();
}

void CColourPopup::mouseMoveEvent(QMouseEvent *event)
{
    const int cell = CellAt(event->position().toPoint());
    // In a gap the last cell stays current, and movement within one cell causes no repaint.
    if (cell >= 0 && cell != m_nCurrentCell) {
        SetCurrentCell(cell);
    }
    QFrame::mouseMoveEvent(event);
}

void CColourPopup::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QFrame::mouseReleaseEvent(event);
        return;
    }
    const int cell = CellAt(event->position().toPoint());
    // A release between cells picks nothing and leaves the popup open.
    if (cell >= 0) {
        Pick(cell);
    }
    event->accept();
}

void CColourPopup::paintEvent(QPaintEvent *event)
{
    QFrame::paintEvent(event);
    QPainter painter(this);
    const QPalette &colours = palette();

    for (int cell = 0; cell < ColourPalette::kCellCount; ++cell) {
        const QRect rect = CellRect(cell);
        // The highlight is tested first, so a cell that is both current and marked shows only the
        // highlight. It reaches 2 pixels beyond the cell, which fits in the 3-pixel gap and does
        // not touch the neighbours.
        if (cell == m_nCurrentCell) {
            painter.fillRect(rect.adjusted(-2, -2, 2, 2), colours.color(QPalette::Highlight));
        } else if (cell == m_nMarkedCell) {
            painter.setPen(colours.color(QPalette::WindowText));
            // A one-pixel pen draws the right and bottom lines one pixel outside the given
            // rectangle, so 1 here covers the same extent as the highlight's 2. The swatch borders
            // below use -1 for the same reason.
            painter.drawRect(rect.adjusted(-2, -2, 1, 1));
        }
        const QColor textColour = colours.color(cell == m_nCurrentCell ? QPalette::HighlightedText
                                                                        : QPalette::WindowText);
        if (ColourPalette::IsColourCell(cell)) {
            painter.fillRect(rect, QColorFromColorRef(ColourPalette::ColourOfCell(cell).colour, QPalette::Base));
            painter.setPen(colours.color(QPalette::Shadow));
            painter.drawRect(rect.adjusted(0, 0, -1, -1));
            continue;
        }
        painter.setPen(textColour);
        if (cell == ColourPalette::kAutomaticCell) {
            const int swatch = SwatchSize();
            const QRect sample(rect.left() + kMargin, rect.center().y() - swatch / 2, swatch, swatch);
            painter.fillRect(sample, m_automaticColour);
            painter.setPen(colours.color(QPalette::Shadow));
            painter.drawRect(sample.adjusted(0, 0, -1, -1));
            painter.setPen(textColour);
            // The text is centred in the space right of the sample, not in the whole row. An
            // 18-pixel swatch moves the left edge by 26 pixels, a margin on each side of the
            // sample.
            painter.drawText(rect.adjusted(swatch + 2 * kMargin, 0, 0, 0), Qt::AlignCenter,
                             QString::fromLatin1(ColourPalette::kAutomaticText));
        } else {
            painter.drawText(rect, Qt::AlignCenter, QString::fromLatin1(ColourPalette::kMoreColoursText));
        }
    }
}
