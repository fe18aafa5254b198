/*
 * Tells a view's window about a changed status message by sending it an event of a type registered
 * once per process.
 */
#include "platform/qt/CView.h"

#include <QCoreApplication>
#include <QEvent>

QEvent::Type CView::StatusMessageEventType()
{
    static const QEvent::Type type = QEvent::Type(QEvent::registerEventType());
    return type;
}

void CView::StatusMessageChanged()
{
    // A view without a parent is its own window and has no frame to notify.
    if (QWidget *frame = window(); frame && frame != this) {
        QEvent changed(StatusMessageEventType());
        QCoreApplication::sendEvent(frame, &changed);
    }
}
