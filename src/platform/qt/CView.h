#pragma once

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
};
