#pragma once

#include <QPointer>
#include <QWidget>

class COutputEdit;
class QCheckBox;
class QLabel;
class QLineEdit;

// The find bar between the pane and the command box: searches the pane as
// the pattern is typed, Enter or F3 shows the next match, Shift+Enter or
// Shift+F3 the previous one, and Escape closes the bar and gives the focus
// back to where it was. "N of M" tells where the shown match stands.
class PaneFindBar : public QWidget
{
    Q_OBJECT

public:
    PaneFindBar(COutputEdit &pane, QWidget *parent);

    // Shows the bar with the pattern selected, ready for typing.
    void Open();
    void Close();

    QLineEdit &PatternField() { return *m_pPattern; }
    QCheckBox &MatchCaseBox() { return *m_pMatchCase; }
    QString StatusText() const;

Q_SIGNALS:
    // After the bar was shown or hidden, so the view lays it out.
    void VisibilityChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void Search();
    bool HandleKey(QKeyEvent *event);

    COutputEdit &m_pane;
    QLineEdit *m_pPattern;
    QCheckBox *m_pMatchCase;
    QLabel *m_pStatus;
    QPointer<QWidget> m_pReturnFocus;
};
