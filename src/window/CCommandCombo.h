#pragma once

#include <vector>

#include <QComboBox>
#include <QFont>
#include <QList>
#include <QStringList>

#include "platform/WinTypes.h"
#include "platform/qt/CToolTipCtrl.h"

class QAction;
class QKeyEvent;
class ICommandListener;

// The command line: an editable drop-down list whose list is the command
// history, kept sorted without regard to case. It completes what the user
// types from the history, tells its listeners about Enter and the function
// keys, and paints its field and its list in one configurable colour pair.
// The field scrolls, so a command may be longer than the box is wide.
class CCommandCombo : public QComboBox
{
    Q_OBJECT

public:
    explicit CCommandCombo(QWidget *parent = nullptr);
    ~CCommandCombo() override;

    // Listeners are called in registration order; one added twice is called
    // twice. They are not owned and must outlive the box's deliveries.
    void AddListener(ICommandListener *listener);

    bool GetTextColor(COLORREF *color) const;
    bool GetBackgroundColor(COLORREF *color) const;
    bool SetTextColor(COLORREF color);
    bool SetBackgroundColor(COLORREF color);

    // A null record returns the box to the application's default font.
    bool SetLogFont(const LOGFONT *font);
    bool SetToolTipText(const CString &text, bool activate);

    // Adds `entry` to the history at its sorted place; the field's text
    // stays as it is.
    void AddString(const CString &entry);
    QStringList History() const;

    CString GetWindowText() const;
    // Text set by code is not completed.
    void SetWindowText(const CString &text);

    // Shown after a separator at the end of the field's context menu; not owned.
    void SetExtraContextActions(const QList<QAction *> &actions);

    // For a secret the running program asks for: the field shows bullets,
    // and Enter delivers to the listeners but records nothing (no history
    // entry, no recall, no completion). Leaving the mode clears the field.
    void SetPasswordMode(bool on);
    bool IsPasswordMode() const;

    // What the box wants the status bar to say; empty for nothing.
    QString StatusText() const;
    Q_SIGNAL void StatusTextChanged();

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void OnKeyDown(const QKeyEvent &event);
    void OnEnter();
    void OnTextEdited(const QString &typed);
    void ApplyColors();
    void ShowFieldContextMenu(const QPoint &position);
    // True for a key that the box leaves to its parent: the signalling keys,
    // except Ctrl+C with a selection and Ctrl+D in a field that holds text.
    bool LeavesToParent(const QKeyEvent &event) const;

    // Completion may run at the next edit (off after Backspace and Delete).
    BOOL m_bAutoComplete = TRUE;
    CToolTipCtrl m_toolTip;
    QFont m_font;
    COLORREF m_textColor;
    COLORREF m_backgroundColor;
    std::vector<ICommandListener *> m_listeners;
    QList<QAction *> m_extraContextActions;
};
