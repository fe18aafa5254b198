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
// always covers the owner's current size. Its text is also what a screen
// reader says the control is, whether the tip shows on hover or not.
void CToolTipCtrl::Apply()
{
    if (m_pOwner) {
        m_pOwner->setToolTip(m_bActive ? m_text : QString());
        m_pOwner->setAccessibleName(m_text);
        m_pOwner->setAccessibleDescription(m_text);
    }
}
