/*
 * Shows a list of names in a popup window and signals the one picked. Showing fills the list,
 * sizes it to the names and places it by the anchor. Keys then either move within the list, pick,
 * close it, or close it and go on to the box.
 */
#include "box/CompletionPopup.h"

#include <algorithm>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QScrollBar>

namespace {
// Enough to pick from; more scroll.
constexpr int kVisibleRows = 12;
} // namespace

CompletionPopup::CompletionPopup(QWidget *box) : QListWidget(nullptr), m_pBox(box)
{
    setWindowFlags(Qt::Popup);
    setFocusPolicy(Qt::StrongFocus);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    connect(this, &QListWidget::itemClicked, this, &CompletionPopup::Pick);
}

void CompletionPopup::ShowNames(const QStringList &names, const QPoint &anchor)
{
    clear();
    addItems(names);
    setCurrentRow(0);
    // The popup has no parent to inherit from, so it takes the box's font each time. This must
    // come before the measuring below, which uses that font.
    setFont(m_pBox->font());
    setPalette(m_pBox->palette());
    int width = 0;
    for (const QString &name : names) {
        width = std::max(width, fontMetrics().horizontalAdvance(name));
    }
    const int rows = std::min<int>(kVisibleRows, int(names.size()));
    // The row hint is -1 for an empty list; the lower bound of 1 keeps the height from going
    // negative.
    const int height = rows * std::max(1, sizeHintForRow(0)) + 2 * frameWidth();
    resize(std::max(width + 4 * fontMetrics().averageCharWidth() + verticalScrollBar()->sizeHint().width(), 120),
           height);
    QPoint place = anchor;
    if (const QScreen *screen = QGuiApplication::screenAt(anchor)) {
        // Above the box when there is no room below it.
        const QRect room = screen->availableGeometry();
        if (place.y() + height > room.bottom()) {
            // The box's height is subtracted too, for an anchor at the box's lower edge: with y
            // 1000, a list of 200 and a box of 30, the list spans 770 to 970 and leaves the box
            // uncovered.
            place.ry() -= height + m_pBox->height();
        }
        // The inner max keeps the upper bound from falling below the lower one when the list is
        // wider than the screen, which std::clamp does not allow.
        place.setX(std::clamp(place.x(), room.left(), std::max(room.left(), room.right() - this->width())));
    }
    move(place);
    show();
    setFocus(Qt::PopupFocusReason);
}

QStringList CompletionPopup::Names() const
{
    QStringList names;
    for (int i = 0; i < count(); ++i) {
        names.append(item(i)->text());
    }
    return names;
}

void CompletionPopup::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End:
        QListWidget::keyPressEvent(event);
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Tab:
        Pick(currentItem());
        return;
    case Qt::Key_Escape:
        hide();
        return;
    default:
        // Typing goes on in the box.
        hide();
        QCoreApplication::sendEvent(m_pBox, event);
        return;
    }
}

void CompletionPopup::Pick(const QListWidgetItem *item)
{
    // Hidden before the signal, so whoever receives the name finds the popup already closed.
    hide();
    if (item != nullptr) {
        Q_EMIT Picked(item->text());
    }
}
