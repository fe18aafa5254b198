#pragma once

#include <QPointer>
#include <QString>

class QWidget;

// A control's tooltip: one text for the whole of its owner widget, shown on
// hover only while the tip is active. Deactivating keeps the text, so a later
// Activate(true) shows it again without setting it anew.
class CToolTipCtrl
{
public:
    explicit CToolTipCtrl(QWidget *owner);

    void SetText(const QString &text);
    void Activate(bool active);
    // Both at once, as a control's SetToolTipText does.
    void Update(const QString &text, bool active);

    QString Text() const { return m_text; }
    bool IsActive() const { return m_bActive; }

private:
    void Apply();

    QPointer<QWidget> m_pOwner;
    QString m_text;
    bool m_bActive = true;
};
