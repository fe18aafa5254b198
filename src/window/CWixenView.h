#pragma once

#include <QAction>
#include <QBrush>
#include <QString>
#include <QTimer>

#include "platform/qt/CView.h"
#include "session/CPaneRedirect.h"
#include "settings/CFontSetting.h"
#include "settings/ConsoleColors.h"
#include "box/CCommandCombo.h"
#include "pane/COutputEdit.h"
#include "box/HistoryKeeper.h"
#include "box/ICommandListener.h"
#include "pane/PaneFindBar.h"
#include "window/FullScreenMode.h"
#include "window/InputWaitWatch.h"
#include "window/TransportChoice.h"

// The console form: the output pane above the command box, tied to one
// session engine. It starts a session on "Cmd" at each initial update and on
// request, sends each entered command to the child (or, for "edit ...", to
// the text editor), and keeps the fonts and colours it shows in the profile.
//
// It also shows what the session is doing: the status bar names a program
// that holds the terminal, and while a program reads a secret the command
// box hides what is typed. Ctrl+C, Ctrl+D, Ctrl+Z and Ctrl+\ that the two
// controls leave alone signal the running program.
class CWixenView : public CView, public ICommandListener
{
public:
    explicit CWixenView(QWidget *parent = nullptr);
    ~CWixenView() override;

    void OnInitialUpdate() override;
    bool HandlesCommand(UINT id) const override;
    void OnCommand(UINT id) override;

    void OnCommandEntered(const CString &command) override;
    void OnFunctionKey(int key) override;

    void OnNewSession();
    void OnColours();

    // The seven colours between the profile and the controls.
    void LoadColors();
    void SaveColors();

    // Places both controls for a client area of cx x cy pixels; does nothing
    // until the first initial update has bound the controls.
    void OnSize(UINT type, int cx, int cy);

    COutputEdit &OutputPane() { return m_outputPane; }
    PaneFindBar &FindBar() { return m_findBar; }
    CCommandCombo &CommandBox() { return m_commandBox; }
    COLORREF FormColor() const { return m_formColor; }

    QString StatusMessage() const override { return m_statusMessage; }

    // The context menus' items for the session.
    QAction &InterruptAction() { return m_interruptAction; }
    QAction &EndOfInputAction() { return m_endOfInputAction; }
    QAction &UseTerminalAction() { return m_useTerminalAction; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void StartSession();
    // The seven colours as the controls and the form hold them.
    ConsoleColors CurrentColors() const;
    void ApplyColors(const ConsoleColors &colors);
    void SetFormColor(COLORREF color);
    void ResizeParentToFit();
    void SetUpSessionActions();
    void SendControlKey(ControlKey key);
    void OnUseTerminalToggled(bool checked);
    void ApplyTerminalSize();
    // Takes the session's state and shows it: the box's password mode, the
    // items' states and the status message.
    void UpdateSessionStatus();

    CPaneRedirect m_redirect;
    int m_nUnit;
    CFontSetting m_consoleFont;
    CFontSetting m_commandFont;
    COLORREF m_formColor;
    QBrush m_formBrush;
    COutputEdit m_outputPane;
    CCommandCombo m_commandBox;
    HistoryKeeper m_historyKeeper;
    // Between the pane and the box while it is open.
    PaneFindBar m_findBar;

    // Set by the first initial update, which binds the controls: before it,
    // sizing leaves them alone and destruction writes no colours, since the
    // controls still hold their construction colours, not the stored ones.
    bool m_bInitialUpdateDone = false;

    TransportChoice m_transportChoice;
    QAction m_interruptAction;
    QAction m_endOfInputAction;
    QAction m_useTerminalAction;
    // Something typed found no session: the status bar says so until the
    // next session starts.
    bool m_bSessionEndNoticed = false;
    // Why the user's last command or key was not sent; cleared by the next
    // edit of the box, command or key.
    QString m_refusal;
    QString m_statusMessage;
    InputWaitWatch m_inputWait;
    // A full-screen program's grid in the pane: keys to the program, box off.
    FullScreenMode m_fullScreen{m_redirect, m_outputPane, m_commandBox};
    // The session's state is taken at this pace, and before each key the
    // box handles, so that a secret is hidden from its first key.
    QTimer m_statusTimer;
};
