#pragma once

#include <QBrush>

#include "platform/qt/CView.h"
#include "session/CPaneRedirect.h"
#include "settings/CFontSetting.h"
#include "settings/ConsoleColors.h"
#include "window/CCommandCombo.h"
#include "window/COutputEdit.h"
#include "window/HistoryKeeper.h"
#include "window/ICommandListener.h"
#include "window/PaneFindBar.h"

// The console form: the output pane above the command box, tied to one
// session engine. It starts a session on "Cmd" at each initial update and on
// request, sends each entered command to the child (or, for "edit ...", to
// the text editor), and keeps the fonts and colours it shows in the profile.
class CWixenView : public CView, public ICommandListener
{
public:
    explicit CWixenView(QWidget *parent = nullptr);
    ~CWixenView() override;

    void OnInitialUpdate() override;
    QString StatusMessage() const override;
    bool HandlesCommand(UINT id) const override;
    void OnCommand(UINT id) override;

    void OnCommandEntered(const CString &command) override;
    void OnFunctionKey(UINT virtualKey) override;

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

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void StartSession();
    // The seven colours as the controls and the form hold them.
    ConsoleColors CurrentColors() const;
    void ApplyColors(const ConsoleColors &colors);
    void SetFormColor(COLORREF color);
    void ResizeParentToFit();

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
};
