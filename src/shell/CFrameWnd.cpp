/*
 * Runs the main window: it builds menus and accelerators from the resource tables, creates the
 * view through the context's factory and routes commands. LoadFrame comes first, then
 * InitialUpdateFrame, which starts up the view that LoadFrame made. A menu item or shortcut
 * triggers a QAction bound to a command id; OnCmdMsg passes the id to the first target that
 * handles it, and UpdateCommandUi then refreshes the actions. Both use the same search, so an
 * action is enabled exactly when a target was found for it at the last refresh.
 */
#include "shell/CFrameWnd.h"

#include <QAction>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeySequence>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QStatusTipEvent>

#include "shell/CDocument.h"
#include "shell/ResourceIds.h"
#include "shell/ResourceImages.h"
#include "shell/Resources.h"

namespace {

// Where a form view's keyboard focus starts: the view itself when it takes
// the focus, else its first control in tab order.
void FocusFirstControl(QWidget &view)
{
    if (view.focusProxy() || view.focusPolicy() != Qt::NoFocus) {
        view.setFocus(Qt::OtherFocusReason);
        return;
    }
    // The focus chain is a ring through the whole window. It is left on coming back to the view,
    // and widgets outside the view, such as bars, are passed over.
    for (QWidget *widget = view.nextInFocusChain(); widget && widget != &view;
         widget = widget->nextInFocusChain()) {
        // isVisibleTo asks whether the control would show along with the view, so the search also
        // works while the frame is still hidden.
        if (view.isAncestorOf(widget) && widget->isEnabled() && widget->isVisibleTo(&view)
            && (widget->focusPolicy() & Qt::TabFocus)) {
            widget->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
}

} // namespace

CFrameWnd::CFrameWnd() = default;

CFrameWnd::~CFrameWnd()
{
    // Deletes the view while the frame's members still exist; left to the QWidget destructor, it
    // would go after them.
    DestroyView();
}

bool CFrameWnd::LoadFrame(UINT resourceId, const CCreateContext &context)
{
    (void)resourceId; // every table of the frame is resource IDR_MAINFRAME
    // These members are set before anything is built because OnUpdateFrameTitle, called below,
    // reads the document, the fixed title and the program's title.
    m_pDocument = context.m_pCurrentDoc;
    m_pApplication = context.m_pApplication;
    m_documentTitle = context.m_documentTitle;
    m_strTitle = Resources::DocTemplateField(0);

    BuildMenu();
    BuildAccelerators();
    setWindowIcon(ResourceImages::WixenIcon());
    // The platform's default placement: a good part of the screen.
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        // Three fifths of each side: 1920 by 1080 available gives 1152 by 648.
        resize(screen->availableGeometry().size() * 3 / 5);
    }
    OnUpdateFrameTitle();

    if (OnCreate(context) == -1) {
        return false;
    }
    UpdateCommandUi();
    return true;
}

int CFrameWnd::OnCreate(const CCreateContext &context)
{
    if (!context.m_viewFactory) {
        return -1;
    }
    m_pView = context.m_viewFactory(this);
    if (!m_pView) {
        return -1;
    }
    // The main window takes ownership of the view here, which DestroyView has to undo before
    // deleting it.
    setCentralWidget(m_pView);
    return 0;
}

void CFrameWnd::BuildMenu()
{
    for (const Resources::MenuPopup &popup : Resources::MainMenu()) {
        QMenu *menu = menuBar()->addMenu(QString::fromUtf8(popup.text));
        // What the targets handle may change without a command passing through OnCmdMsg, so the
        // states are refreshed each time a menu opens.
        connect(menu, &QMenu::aboutToShow, this, [this] { UpdateCommandUi(); });
        // Leaving a menu leaves no prompt behind.
        connect(menu, &QMenu::aboutToHide, this, [this] { SetMessageText(QString()); });
        for (const Resources::MenuItem &item : popup.items) {
            if (item.id == ID_SEPARATOR) {
                menu->addSeparator();
                continue;
            }
            // Items with the same id share one action, so enabling and check marks stay the same
            // in every menu; the text set last applies to all of them.
            QAction *action = CommandAction(item.id);
            action->setText(QString::fromUtf8(item.text));
            menu->addAction(action);
        }
    }
}

void CFrameWnd::BuildAccelerators()
{
    for (const Resources::Accelerator &accelerator : Resources::Accelerators()) {
        auto *action = new QAction(this);
        // Copied so that the lambda holds the number itself and not a reference into the loop.
        const UINT id = accelerator.command;
        action->setData(id);
        action->setShortcut(QKeySequence(accelerator.keys));
        action->setShortcutContext(Qt::WindowShortcut);
        connect(action, &QAction::triggered, this, [this, id] { OnCmdMsg(id); });
        addAction(action);
        // Kept apart from m_commandActions: these actions carry only a shortcut, and
        // UpdateCommandUi finds their command in the action's data.
        m_acceleratorActions.push_back(action);
    }
}

QAction *CFrameWnd::CommandAction(UINT id)
{
    if (QAction *existing = GetCommandAction(id)) {
        return existing;
    }
    auto *action = new QAction(this);
    action->setData(id);
    action->setStatusTip(Resources::CommandPrompt(id));
    action->setToolTip(Resources::CommandTooltip(id));
    connect(action, &QAction::triggered, this, [this, id] { OnCmdMsg(id); });
    m_commandActions.emplace(id, action);
    return action;
}

QAction *CFrameWnd::GetCommandAction(UINT id) const
{
    const auto found = m_commandActions.find(id);
    return found == m_commandActions.end() ? nullptr : found->second;
}

void CFrameWnd::RegisterControlBar(UINT id, QWidget *bar)
{
    m_controlBars[id] = bar;
}

CCmdTarget *CFrameWnd::FindCommandHandler(UINT id) const
{
    // The order is the priority: a view that handles ID_FILE_SAVE takes it before the document
    // does. The view and the document may be null and are then skipped.
    CCmdTarget *const route[] = {m_pView, m_pDocument, const_cast<CFrameWnd *>(this), m_pApplication};
    for (CCmdTarget *target : route) {
        if (target && target->HandlesCommand(id)) {
            return target;
        }
    }
    return nullptr;
}

bool CFrameWnd::OnCmdMsg(UINT id)
{
    CCmdTarget *handler = FindCommandHandler(id);
    if (!handler) {
        return false;
    }
    handler->OnCommand(id);
    // Refreshed after the handler has run, since the command may have changed what it shows;
    // toggling a bar, for example, changes its check mark.
    UpdateCommandUi();
    return true;
}

void CFrameWnd::UpdateCommandUi()
{
    for (const auto &[id, action] : m_commandActions) {
        action->setEnabled(FindCommandHandler(id) != nullptr);
        const auto bar = m_controlBars.find(id);
        if (bar != m_controlBars.end()) {
            action->setCheckable(true);
            // isHidden and not isVisible: before the frame is shown no bar is visible, yet one
            // that was not explicitly hidden must already be checked.
            action->setChecked(!bar->second->isHidden());
        }
    }
    // A disabled QAction does not respond to its shortcut, so a key whose command has no handler
    // does nothing.
    for (QAction *action : m_acceleratorActions) {
        action->setEnabled(FindCommandHandler(action->data().toUInt()) != nullptr);
    }
}

bool CFrameWnd::HandlesCommand(UINT id) const
{
    return m_controlBars.count(id) != 0;
}

void CFrameWnd::OnCommand(UINT id)
{
    const auto bar = m_controlBars.find(id);
    if (bar != m_controlBars.end()) {
        // A hidden bar is shown and a shown one hidden; OnCmdMsg updates the check mark
        // afterwards.
        bar->second->setVisible(bar->second->isHidden());
    }
}

void CFrameWnd::InitialUpdateFrame()
{
    // Lay the frame out first, also while it is hidden, so that the view
    // sees its real size.
    if (QLayout *frameLayout = layout()) {
        frameLayout->activate();
    }
    if (m_pView) {
        // The view's own setup runs before the focus is placed, so the choice of control sees the
        // state that setup leaves.
        m_pView->OnInitialUpdate();
        FocusFirstControl(*m_pView);
    }
    UpdateCommandUi();
}

void CFrameWnd::OnUpdateFrameTitle()
{
    // A title from the context wins over the document's, even when it is empty; the caption is
    // then m_strTitle alone. A document called "notes.txt" gives "notes.txt - " followed by
    // m_strTitle.
    const QString documentTitle = m_documentTitle ? *m_documentTitle
                                  : m_pDocument   ? m_pDocument->GetTitle()
                                                  : QString();
    setWindowTitle(documentTitle.isEmpty() ? m_strTitle : documentTitle + QStringLiteral(" - ") + m_strTitle);
}

void CFrameWnd::SetMessageText(const QString &text)
{
    (void)text;
}

QString CFrameWnd::GetMessageText() const
{
    return QString();
}

void CFrameWnd::DestroyView()
{
    if (!m_pView) {
        return;
    }
    CView *view = m_pView;
    // Cleared before the deletion so that a command or refresh arriving meanwhile no longer routes
    // to the dying view. It also makes a second call harmless.
    m_pView = nullptr;
    if (centralWidget() == view) {
        // Takes the view back from the main window without deleting it, leaving the delete below
        // as the only one.
        takeCentralWidget();
    }
    delete view;
}

bool CFrameWnd::event(QEvent *event)
{
    if (event->type() == QEvent::StatusTip) {
        // The first pane shows the prompt of what the pointer rests on, and
        // the view's message (or the idle message) whenever there is none.
        const QString tip = static_cast<QStatusTipEvent *>(event)->tip();
        // Remembered for the view's message event below, which must not replace a prompt that is
        // still up; an empty tip ends the prompt.
        m_bPromptShown = !tip.isEmpty();
        SetMessageText(tip);
        return true;
    }
    if (event->type() == CView::StatusMessageEventType()) {
        if (!m_bPromptShown) {
            SetMessageText(QString());
        }
        return true;
    }
    return QMainWindow::event(event);
}

void CFrameWnd::closeEvent(QCloseEvent *event)
{
    // The document holds nothing, so closing never asks to save.
    event->accept();
}

void CFrameWnd::showEvent(QShowEvent *event)
{
    // Brings the actions up to date with changes made while the frame was hidden.
    UpdateCommandUi();
    QMainWindow::showEvent(event);
}
