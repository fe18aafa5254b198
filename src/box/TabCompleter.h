#pragma once

#include <functional>

#include <QObject>
#include <QString>
#include <QStringList>

#include "box/ShellCompletion.h"

class CompletionPopup;
class QLineEdit;
class QTimer;
class QWidget;

// Tab in the command box's field: reads the names for the word before the
// caret in the background (ShellCompletion.h), completes the field when
// they come, and offers several in a list. Gives up after a while, with a
// word for the status bar.
class TabCompleter : public QObject
{
    Q_OBJECT

public:
    // `box` is the widget the list shows below and that typing in the list
    // goes back to; `field` the line being completed.
    TabCompleter(QWidget &box, QLineEdit &field);

    // Tells the shell's current folder; without one nothing completes.
    void SetFolder(std::function<QString()> folder);
    bool HasFolder() const { return bool(m_folder); }

    // Starts completing the word before the caret; false when there is
    // nothing to complete (an empty field, a blank before the caret, no
    // folder).
    bool Start();

    // The names offered, while their list is shown.
    QStringList Choices() const;
    // What the status bar should say about the last Tab; empty for nothing.
    const QString &Notice() const { return m_notice; }
    void ClearNotice() { SetNotice(QString()); }

Q_SIGNALS:
    void NoticeChanged();
    // The folders were read and no name begins with the word: Tab is then
    // what it is without completion.
    void NothingFound();

private:
    void OnCandidates(unsigned generation, const CompletionCandidates &candidates);
    void Apply(const CompletionEdit &edit);
    void SetNotice(const QString &notice);

    QWidget &m_box;
    QLineEdit &m_field;
    std::function<QString()> m_folder;
    // The request under way: its number, and the line and word it is for.
    unsigned m_nGeneration = 0;
    bool m_bPending = false;
    QString m_strLine;
    int m_nCursor = 0;
    ShellWord m_word;
    CompletionPopup *m_pPopup = nullptr;
    QTimer *m_pTimeout = nullptr;
    QString m_notice;
};
