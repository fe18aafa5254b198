#pragma once

#include <functional>
#include <map>
#include <optional>
#include <vector>

#include <QMainWindow>

#include "platform/qt/CView.h"

class CDocument;
class QAction;

// What the template hands a new frame: its document, how to make its view,
// and the application, which is the last stop of every command's route.
struct CCreateContext {
    std::function<CView *(QWidget *parent)> m_viewFactory;
    CDocument *m_pCurrentDoc = nullptr;
    CCmdTarget *m_pApplication = nullptr;
    // Shown in place of the document's title in the caption (-T).
    std::optional<QString> m_documentTitle;
};

// The framework's main frame: the menu and the accelerator keys built from
// the resource tables, the caption, the routing of commands and the enabling
// of the menu items, buttons and keys that send them.
//
// A command goes to the first of view, document, frame and application that
// handles it. One that nobody handles is shown disabled, and its keys are left
// to the widget that has the focus (so Ctrl+C still copies in a text field).
class CFrameWnd : public QMainWindow, public CCmdTarget
{
public:
    CFrameWnd();
    ~CFrameWnd() override;

    // Builds the frame of resource `resourceId`: menu, accelerator keys, icon
    // and title, then runs OnCreate, which creates the view. False when
    // creation failed; the frame is then to be destroyed.
    bool LoadFrame(UINT resourceId, const CCreateContext &context);

    CView *GetActiveView() const { return m_pView; }
    CDocument *GetActiveDocument() const { return m_pDocument; }

    // The target that command `id` goes to, or none.
    CCmdTarget *FindCommandHandler(UINT id) const;
    // Sends command `id` along the route; false when nobody handles it.
    bool OnCmdMsg(UINT id);
    // Brings enabled states and check marks up to date. Runs before a menu
    // opens and after every command.
    void UpdateCommandUi();

    // Gives the view its initial update (new or re-opened document).
    void InitialUpdateFrame();
    // Sets the caption: the document's title (or the one the command line
    // gave in its place), " - ", the window title.
    void OnUpdateFrameTitle();

    // The action that menu items and toolbar buttons of command `id` share;
    // none where neither shows the command.
    QAction *GetCommandAction(UINT id) const;
    // The actions of the accelerator keys, one per row of the table.
    const std::vector<QAction *> &GetAcceleratorActions() const { return m_acceleratorActions; }

    // The status bar's first pane, where prompts show; an empty text shows
    // the view's status message instead, or the idle message without one.
    virtual void SetMessageText(const QString &text);
    virtual QString GetMessageText() const;

    // The frame's own commands: View > Toolbar and View > Status Bar.
    bool HandlesCommand(UINT id) const override;
    void OnCommand(UINT id) override;

    // Destroys the view, so that it is gone (and has saved what it keeps)
    // before the frame goes on to destroy itself.
    void DestroyView();

protected:
    // Creates the view as the frame's client widget; -1 on failure.
    virtual int OnCreate(const CCreateContext &context);

    // The action of command `id`, made on first use, that sends it.
    QAction *CommandAction(UINT id);
    // A control bar toggled by the View command of the same id.
    void RegisterControlBar(UINT id, QWidget *bar);

    bool event(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void BuildMenu();
    void BuildAccelerators();

    CView *m_pView = nullptr;
    CDocument *m_pDocument = nullptr;
    CCmdTarget *m_pApplication = nullptr;
    QString m_strTitle;
    std::optional<QString> m_documentTitle;
    // A prompt is showing: a change of the view's message waits until it goes.
    bool m_bPromptShown = false;
    std::map<UINT, QAction *> m_commandActions;
    std::vector<QAction *> m_acceleratorActions;
    std::map<UINT, QWidget *> m_controlBars;
};
