#pragma once

#include <QEvent>
#include <QString>
#include <QWidget>

#include "platform/WinTypes.h"

// The small part of the document/view framework that the view classes build
// on; the template, frame and document that drive it live in the shell.

// Something that commands can be routed to. A command that no target in the
// route handles is shown disabled and its keys do nothing.
class CCmdTarget
{
public:
    virtual ~CCmdTarget() = default;

    // True when this target handles command `id`.
    virtual bool HandlesCommand(UINT id) const
    {
        (void)id;
        return false;
    }

    // Carries out command `id`; called only when HandlesCommand(id) is true.
    virtual void OnCommand(UINT id) { (void)id; }
};

// A view: the frame's client widget, which the framework gives its initial
// update when the document is (re-)initialised.
class CView : public QWidget, public CCmdTarget
{
public:
    using QWidget::QWidget;

    virtual void OnInitialUpdate() {}

    // What the status bar's message pane shows while no prompt is shown (a
    // menu item's or a toolbar button's); empty for the idle message.
    virtual QString StatusMessage() const { return QString(); }

    // The event that StatusMessageChanged() sends to the view's window.
    static QEvent::Type StatusMessageEventType();

protected:
    // Tells the frame that StatusMessage() changed, so it shows the new one
    // unless a prompt is showing.
    void StatusMessageChanged();
};
