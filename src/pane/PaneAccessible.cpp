/*
 * Presents the output pane to Qt's accessibility layer as plain text. Install registers a factory,
 * through which Qt creates this object for a pane. The text methods build a fresh ScreenText for
 * the call and use it to convert between character offsets and pane positions, so nothing is
 * cached here and an offset fits only the screen it was computed from. Changes to the selection or
 * cursor go through the pane's Select.
 */
#include "pane/PaneAccessible.h"

#include <algorithm>

#include "pane/COutputEdit.h"
#include "pane/ScreenText.h"

namespace {

// Qt also offers the names of base classes, so a class derived from COutputEdit is matched too.
// Null leaves the object to other factories.
QAccessibleInterface *CreatePaneAccessible(const QString &className, QObject *object)
{
    if (className == QLatin1String("COutputEdit")) {
        if (auto *pane = qobject_cast<COutputEdit *>(object)) {
            return new PaneAccessible(pane);
        }
    }
    return nullptr;
}

} // namespace

PaneAccessible::PaneAccessible(COutputEdit *pane)
    : QAccessibleWidget(pane, QAccessible::EditableText)
{
}

void PaneAccessible::Install()
{
    static const bool installed = [] {
        QAccessible::installFactory(&CreatePaneAccessible);
        return true;
    }();
    (void)installed;
}

void *PaneAccessible::interface_cast(QAccessible::InterfaceType type)
{
    // The text interface is a second base, so its address differs from this; the cast must happen
    // before the pointer becomes void.
    if (type == QAccessible::TextInterface) {
        return static_cast<QAccessibleTextInterface *>(this);
    }
    return QAccessibleWidget::interface_cast(type);
}

QAccessible::State PaneAccessible::state() const
{
    QAccessible::State state = QAccessibleWidget::state();
    // The role is EditableText, so this state is what tells a reader that the text cannot be
    // changed.
    state.readOnly = true;
    state.multiLine = true;
    state.selectableText = true;
    return state;
}

QString PaneAccessible::text(QAccessible::Text type) const
{
    if (type == QAccessible::Value) {
        return ScreenText(*Pane()).Text();
    }
    return QAccessibleWidget::text(type);
}

void PaneAccessible::selection(int selectionIndex, int *startOffset, int *endOffset) const
{
    *startOffset = *endOffset = 0;
    if (selectionIndex != 0 || !Pane()->HasSelectedText()) {
        return;
    }
    const ScreenText screen(*Pane());
    const PaneSelection selection = Pane()->Selection();
    *startOffset = screen.OffsetOf(selection.Start());
    *endOffset = screen.OffsetOf(selection.End());
}

int PaneAccessible::selectionCount() const
{
    int start = 0;
    int end = 0;
    selection(0, &start, &end);
    // A selection whose ends map to the same screen offset counts as none.
    return end > start ? 1 : 0;
}

void PaneAccessible::addSelection(int startOffset, int endOffset)
{
    setSelection(0, startOffset, endOffset);
}

void PaneAccessible::removeSelection(int selectionIndex)
{
    if (selectionIndex == 0) {
        // Collapses the selection onto its cursor, so the cursor stays where it was.
        const PanePosition cursor = Pane()->Selection().Cursor();
        Pane()->Select(cursor, cursor);
    }
}

void PaneAccessible::setSelection(int selectionIndex, int startOffset, int endOffset)
{
    if (selectionIndex != 0) {
        return;
    }
    const ScreenText screen(*Pane());
    Pane()->Select(screen.PositionOf(startOffset), screen.PositionOf(endOffset));
}

int PaneAccessible::cursorPosition() const
{
    return ScreenText(*Pane()).OffsetOf(Pane()->Selection().Cursor());
}

void PaneAccessible::setCursorPosition(int position)
{
    const PanePosition at = ScreenText(*Pane()).PositionOf(position);
    Pane()->Select(at, at);
}

QString PaneAccessible::text(int startOffset, int endOffset) const
{
    const QString text = ScreenText(*Pane()).Text();
    const int start = std::clamp(startOffset, 0, int(text.size()));
    // Start is the lower bound, so a reversed range gives an empty string: with 10 characters, 8
    // to 3 becomes 8 to 8.
    const int end = std::clamp(endOffset, start, int(text.size()));
    return text.mid(start, end - start);
}

int PaneAccessible::characterCount() const
{
    return int(ScreenText(*Pane()).Text().size());
}

QRect PaneAccessible::characterRect(int offset) const
{
    const ScreenText screen(*Pane());
    const PanePosition at = screen.PositionOf(offset);
    const QRect start = Pane()->PositionRect(at);
    if (start.isNull()) {
        return QRect();
    }
    const QRect end = Pane()->PositionRect(screen.PositionOf(offset + 1));
    // Width is the distance to the next position: x 40 and 48 give 8, and equal x gives 1. When
    // the next position is on another row or has no rectangle, the position's own width is used.
    const int width = end.isNull() || end.y() != start.y() ? start.width() : std::max(end.x() - start.x(), 1);
    const QPoint origin = Pane()->viewport()->mapToGlobal(QPoint(0, 0));
    return QRect(start.topLeft() + origin, QSize(width, start.height()));
}

int PaneAccessible::offsetAtPoint(const QPoint &point) const
{
    const QPoint local = Pane()->viewport()->mapFromGlobal(point);
    if (!Pane()->viewport()->rect().contains(local)) {
        return -1;
    }
    return ScreenText(*Pane()).OffsetOf(Pane()->PositionAtPoint(local));
}

void PaneAccessible::scrollToSubstring(int startIndex, int endIndex)
{
    (void)endIndex;
    // Everything the text offers is on screen already.
    (void)startIndex;
}

QString PaneAccessible::attributes(int offset, int *startOffset, int *endOffset) const
{
    *startOffset = *endOffset = offset;
    return QString();
}

COutputEdit *PaneAccessible::Pane() const
{
    return static_cast<COutputEdit *>(widget());
}
