#pragma once

#include <span>
#include <vector>

#include <QStatusBar>

#include "platform/WinTypes.h"

class QLabel;

// The status bar: panes made from an indicator list. The pane of
// ID_SEPARATOR stretches and shows messages; each other pane shows its
// indicator's string while that indicator is on. The lock-key panes (CAP, NUM,
// SCRL) follow the keyboard, checked whenever a lock key goes down or up and
// whenever the application becomes active.
class CStatusBar : public QStatusBar
{
public:
    explicit CStatusBar(QWidget *parent = nullptr);
    ~CStatusBar() override;

    // Makes one pane per id. False, with no pane made, when an indicator has
    // no string.
    bool SetIndicators(std::span<const UINT> ids);

    int GetCount() const { return int(m_panes.size()); }
    UINT GetItemID(int index) const;
    QString GetPaneText(int index) const;
    void SetPaneText(int index, const QString &text);

    // Shows the lock-key panes as the keyboard has them now; where the
    // platform cannot tell, they stay empty.
    void UpdateLockKeyPanes();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    int IndexOf(UINT id) const;

    std::vector<UINT> m_ids;
    std::vector<QLabel *> m_panes;
};
