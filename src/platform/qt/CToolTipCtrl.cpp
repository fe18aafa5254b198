#include "platform/qt/CToolTipCtrl.h"

#include <QWidget>

CToolTipCtrl::CToolTipCtrl(QWidget *owner)
    : m_pOwner(owner)
{
}

void CToolTipCtrl::SetText(const QString &text)
{
    m_text = text;
    Apply();
}

void CToolTipCtrl::Activate(bool active)
{
    m_bActive = active;
    Apply();
}

void CToolTipCtrl::Update(const QString &text, bool active)
{
    m_text = text;
    m_bActive = active;
    Apply();
}

// The owner's own tooltip is what Qt shows on hover, over the owner and over
// its child widgets (the combo box's edit field, the pane's viewport), and it
// always covers the owner's current size.
void CToolTipCtrl::Apply()
{
    if (m_pOwner) {
        m_pOwner->setToolTip(m_bActive ? m_text : QString());
    }
}
