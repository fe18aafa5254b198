#pragma once

#include <QListWidget>

// The names Tab found when there are several: a list below the command
// box that the user picks from with the arrows and Enter (or a click).
// Escape closes it; any other key closes it and goes on to the box.
class CompletionPopup : public QListWidget
{
    Q_OBJECT

public:
    explicit CompletionPopup(QWidget *box);

    // Shows `names` below `anchor` (a point on the screen), the first one current.
    void ShowNames(const QStringList &names, const QPoint &anchor);
    QStringList Names() const;

Q_SIGNALS:
    void Picked(const QString &name);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void Pick(const QListWidgetItem *item);

    QWidget *m_pBox;
};
