#pragma once

#include <functional>
#include <map>
#include <optional>
#include <vector>

#include <QComboBox>
#include <QList>
#include <QStringList>

#include "platform/SecretMemory.h"
#include "platform/WinTypes.h"
#include "platform/qt/CToolTipCtrl.h"
#include "settings/ConsoleColors.h"
#include "box/CommandRecall.h"
#include "box/HistorySearch.h"
#include "box/KeptHistoryFile.h"

class QAction;
class TabCompleter;
class QKeyEvent;
class QLabel;
class QMenu;
class ICommandListener;

// The command line: an editable drop-down list whose list is the command
// history (the shell's, or that of the program holding the terminal), kept
// sorted without regard to case. It completes what the user types from the
// history, completes file names with Tab, tells its listeners about Enter
// and the function keys, and paints its field and its list in one
// configurable colour pair. The field scrolls and takes a command of any
// length.
//
// The field keeps the keyboard while the list is down, so typing, Enter and
// the function keys work the same with the list open. Ctrl+Up and Ctrl+Down
// recall the commands in the order they ran, Ctrl+R searches them,
// Ctrl+Shift+C and Ctrl+Shift+V copy and paste, the Menu key and Shift+F10
// open the context menu. The terminal's control keys (Ctrl+C without a
// selection of the user's, Ctrl+D in an empty field, Ctrl+Z, Ctrl+\) are
// left to the parent.
class CCommandCombo : public QComboBox
{
    Q_OBJECT

public:
    explicit CCommandCombo(QWidget *parent = nullptr);
    ~CCommandCombo() override;

    // Listeners are called in registration order; one added twice is called
    // twice. They are not owned and must outlive the box's deliveries.
    void AddListener(ICommandListener *listener);

    ColorPair Colors() const;
    void SetColors(const ColorPair &colors);

    // A null record returns the box to the application's default font.
    bool SetLogFont(const LOGFONT *font);
    bool SetToolTipText(const CString &text, bool activate);

    // Whose history the box uses: the shell's (the empty name), or that of
    // the program that holds the terminal, by its command name, so that a
    // prompt's answer is never completed from shell commands nor offered
    // back at the shell's prompt. A program met for the first time starts
    // with an empty history. The list, completion, recording, recall and
    // search all use the current one.
    void SetProgram(const QString &program);
    const QString &Program() const { return m_program; }

    // Adds `entry` to the current history at its sorted place; the field's
    // text stays as it is.
    void AddString(const CString &entry);
    // The current history, sorted.
    QStringList History() const;
    QStringList HistoryOf(const QString &program) const;

    CString GetWindowText() const;
    // Text set by code is not completed.
    void SetWindowText(const CString &text);

    // Called by a listener during OnCommandEntered: the command could not
    // be carried out (too long for the terminal, no session), so it is not
    // recorded in the history.
    void RefuseCommand();

    // Shown after a separator at the end of the field's context menu; not owned.
    void SetExtraContextActions(const QList<QAction *> &actions);
    // The field's context menu as it is shown; the caller owns it.
    QMenu *CreateContextMenu();

    // For a secret the child asks for: the field shows bullets, and Enter
    // delivers to the listeners but records nothing (no history entry, no
    // recall, no completion). Meanwhile the process is not dumpable, and
    // the box's copies of a secret are wiped once it is sent. Leaving the
    // mode clears the field.
    void SetPasswordMode(bool on);
    bool IsPasswordMode() const { return m_bPasswordMode; }

    // Tab completes file and folder names at the shell's prompt (see
    // ShellCompletion.h): `folder` tells the shell's current folder, and
    // without it Tab only moves the focus, as it does with nothing to
    // complete. Shift+Tab always moves the focus.
    void SetCompletionFolder(std::function<QString()> folder);
    // The names offered by the last Tab, while their list is shown.
    QStringList CompletionChoices() const;

    // What the status bar should say about the box, empty for nothing.
    QString StatusText() const;

    // Whether the user wants the commands kept between runs ("Keep History"
    // in the context menu).
    bool IsKeepHistory() const;
    void SetKeepHistory(bool keep);
    // Commands of earlier runs, oldest first: they join the current list
    // and come before this run's commands in the recall order.
    void LoadCommands(const QStringList &commands);
    // The same for each program's history.
    void LoadAllCommands(const ProgramCommands &commands);
    // The commands run in this box with the current history, in order,
    // repeats included.
    QStringList CommandsRun() const { return m_recall.Recorded(); }
    QStringList CommandsRunBy(const QString &program) const;
    ProgramCommands AllCommandsRun() const;

Q_SIGNALS:
    void StatusTextChanged();

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void changeEvent(QEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void NoteKeyDown(const QKeyEvent &event);
    bool HandleSearchKey(QKeyEvent &event);
    bool IsLeftToParent(const QKeyEvent &event) const;
    void DeliverFunctionKey(int key);
    void ShowContextMenu(const QPoint &where);
    void OnEnter();
    // Adds a command that ran to the history of `program`.
    void Record(const QString &program, const QString &command);
    void OnTextEdited(const QString &typed);
    void SelectEntry(int index);
    void Recall(const std::optional<QString> &command);
    void StartSearch();
    void EndSearch(const QString &fieldText);
    void TakeSearchMatch();
    void ShowSearch();
    void ApplyColors();
    // Starts completing the word before the caret; false when there is
    // nothing to complete (Tab then moves the focus).
    bool StartCompletion();
    // Makes `entries` the list, keeping the field as it is.
    void ReplaceList(const QStringList &entries);

    // Completion may run at the next edit (off after Backspace and Delete).
    bool m_bAutoComplete = true;
    // The field's selection is the rest of the completion the box offered,
    // not one the user made.
    bool m_bCompletionSelected = false;
    bool m_bPasswordMode = false;
    // Held in password mode.
    std::optional<wixen::secrets::NotDumpable> m_notDumpable;
    // A listener refused the command being delivered.
    bool m_bCommandRefused = false;
    CToolTipCtrl m_toolTip;
    COLORREF m_textColor;
    COLORREF m_backgroundColor;
    std::vector<ICommandListener *> m_listeners;
    QList<QAction *> m_extraContextActions;
    QAction *m_pKeepHistoryAction = nullptr;
    // The current program's history is the list and m_recall; the others
    // wait here.
    struct ProgramHistory {
        QStringList entries;
        CommandRecall recall;
    };
    QString m_program;
    std::map<QString, ProgramHistory> m_otherHistories;
    CommandRecall m_recall;
    HistorySearch m_search;
    QLabel *m_pSearchLabel = nullptr;

    TabCompleter *m_tabCompleter = nullptr;
};
