#include "window/CWixenView.h"

#include <algorithm>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QShortcut>

#include "platform/Profile.h"
#include "platform/SystemShell.h"
#include "platform/WinExec.h"
#include "platform/qt/DialogUnits.h"
#include "platform/qt/EditorFailureNotice.h"
#include "platform/qt/FontConversion.h"
#include "platform/qt/SystemColors.h"
#include "settings/CColorDlg.h"
#include "settings/ConsoleColors.h"
#include "window/CommandDispatch.h"
#include "window/CommandIds.h"
#include "box/KeptHistoryFile.h"
#include "window/OutputBudget.h"
#include "window/ControlKeys.h"
#include "window/SessionStatusText.h"
#include "window/TerminalLine.h"
#include "window/ViewLayout.h"

namespace {
// Form 101: the view's size in dialog units, the largest the initial update
// lets the frame make it.
constexpr int FormWidthUnits = 321;
constexpr int FormHeightUnits = 209;

// How often the session's state is taken for the status bar and the box.
constexpr int kStatusIntervalMs = 100;

const QString kSessionEnded = QStringLiteral("The session has ended: F1 starts a new one");
} // namespace

CWixenView::CWixenView(QWidget *parent)
    : CView(parent)
    , m_nUnit(18)
    , m_consoleFont("Fonts", "Console")
    , m_commandFont("Fonts", "Command")
    , m_formColor(GetSysColor(COLOR_BTNFACE))
    , m_formBrush(QColorFromColorRef(m_formColor, QPalette::Button))
    , m_outputPane(this)
    , m_commandBox(this)
    , m_historyKeeper(m_commandBox, KeptHistoryPath())
    , m_findBar(m_outputPane, this)
{
    OutputStore::Limits limits;
    limits.residentBudget = ReadOutputBudget();
    m_outputPane.SetStoreLimits(limits);
    // The template's order, which is also the tab order: box, then pane. The
    // pane stays hidden until the layout first places it.
    m_commandBox.setObjectName("1001");
    m_outputPane.setObjectName("1000");
    setTabOrder(&m_commandBox, &m_outputPane);
    m_outputPane.hide();
    // Ctrl+F in the pane or the box opens the find bar.
    auto *find = new QShortcut(QKeySequence::Find, this, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
    connect(find, &QShortcut::activated, &m_findBar, &PaneFindBar::Open);
    connect(&m_outputPane, &COutputEdit::FindRequested, &m_findBar, &PaneFindBar::Open);
    // Ctrl+plus (or Ctrl+=), Ctrl+minus and Ctrl+0 zoom the pane's font.
    const auto zoom = [this](const QList<QKeySequence> &keys, void (COutputEdit::*apply)()) {
        for (const QKeySequence &key : keys) {
            auto *shortcut = new QShortcut(key, this, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
            connect(shortcut, &QShortcut::activated, &m_outputPane, apply);
        }
    };
    zoom({QKeySequence(Qt::CTRL | Qt::Key_Plus), QKeySequence(Qt::CTRL | Qt::Key_Equal)}, &COutputEdit::ZoomIn);
    zoom({QKeySequence(Qt::CTRL | Qt::Key_Minus)}, &COutputEdit::ZoomOut);
    zoom({QKeySequence(Qt::CTRL | Qt::Key_0)}, &COutputEdit::ResetZoom);
    connect(&m_findBar, &PaneFindBar::VisibilityChanged, this, [this] { OnSize(0, width(), height()); });
    setAttribute(Qt::WA_OpaquePaintEvent);
    SetUpSessionActions();
}

void CWixenView::SetUpSessionActions()
{
    // The keys show in the menus; the keys themselves come through
    // keyPressEvent, so the items register no shortcut that could take a
    // key from the controls.
    m_interruptAction.setText(QStringLiteral("Interrupt\tCtrl+C"));
    m_endOfInputAction.setText(QStringLiteral("Send End of Input\tCtrl+D"));
    m_useTerminalAction.setText(QStringLiteral("Use a Terminal"));
    m_useTerminalAction.setCheckable(true);
    connect(&m_interruptAction, &QAction::triggered, this, [this] { SendControlKey(ControlKey::Interrupt); });
    connect(&m_endOfInputAction, &QAction::triggered, this, [this] { SendControlKey(ControlKey::EndOfInput); });
    connect(&m_useTerminalAction, &QAction::triggered, this, &CWixenView::OnUseTerminalToggled);
    m_outputPane.SetExtraContextActions({&m_interruptAction, &m_endOfInputAction, &m_useTerminalAction});
    m_commandBox.SetExtraContextActions({&m_interruptAction, &m_endOfInputAction});
    // Tab completes names where the shell stands, as `edit` opens them there.
    m_commandBox.SetCompletionFolder([this] { return QString::fromStdString(m_redirect.GetChildWorkingDirectory()); });
    m_outputPane.SetSaveFolder([this] { return QString::fromStdString(m_redirect.GetChildWorkingDirectory()); });

    connect(&m_outputPane, &COutputEdit::TerminalSizeChanged, this, &CWixenView::ApplyTerminalSize);
    connect(&m_commandBox, &CCommandCombo::StatusTextChanged, this, &CWixenView::UpdateSessionStatus);
    connect(m_commandBox.lineEdit(), &QLineEdit::textEdited, this, [this] {
        if (!m_refusal.isEmpty()) {
            m_refusal.clear();
            UpdateSessionStatus();
        }
    });
    m_commandBox.installEventFilter(this);
    connect(&m_statusTimer, &QTimer::timeout, this, &CWixenView::UpdateSessionStatus);
    connect(&m_fullScreen, &FullScreenMode::Changed, this, &CWixenView::UpdateSessionStatus);
    m_statusTimer.setInterval(kStatusIntervalMs);
}

CWixenView::~CWixenView()
{
    m_historyKeeper.Finish();
    m_statusTimer.stop();
    m_commandBox.removeEventFilter(this);
    m_consoleFont.Save();
    m_commandFont.Save();
    if (m_bInitialUpdateDone) {
        SaveColors();
    }
    // The reader thread must be gone before the pane it writes into.
    m_redirect.Close();
}

void CWixenView::OnInitialUpdate()
{
    const bool firstUpdate = !m_bInitialUpdateDone;
    m_bInitialUpdateDone = true; // the controls are bound from here on
    ResizeParentToFit();
    OnSize(0, width(), height());

    LoadColors();

    m_consoleFont.Load();
    const LOGFONT consoleFont = DrawnLogFont(m_consoleFont.GetLogFont());
    m_outputPane.SetLogFont(&consoleFont);
    m_outputPane.SetToolTipText("Console output window", true);
    m_outputPane.viewport()->repaint();

    m_commandFont.Load();
    const LOGFONT commandFont = DrawnLogFont(m_commandFont.GetLogFont());
    m_commandBox.SetLogFont(&commandFont);
    m_commandBox.SetToolTipText("Select from list or type your own", true);

    if (firstUpdate) {
        m_commandBox.AddString("dir");
        m_commandBox.AddListener(this);
        m_historyKeeper.Start();
        m_commandBox.setFocus();
    }

    StartSession();
}

bool CWixenView::HandlesCommand(UINT id) const
{
    return id == ID_CONSOLE_NEW || id == ID_VIEW_COLOURS;
}

void CWixenView::OnCommand(UINT id)
{
    if (id == ID_CONSOLE_NEW) {
        OnNewSession();
    } else if (id == ID_VIEW_COLOURS) {
        OnColours();
    }
}

void CWixenView::StartSession()
{
    m_redirect.m_pPane = &m_outputPane;
    // Cleared before the old session stops, so that what its reader still
    // delivers while stopping shows at the top of the cleared pane.
    m_outputPane.SetWindowText("");
    m_redirect.Close();

    m_transportChoice = ReadTransportChoice();
    if (!m_transportChoice.ignoredVariable.empty()) {
        m_outputPane.AppendNotice(QStringLiteral("%1=\"%2\" is neither 0 nor 1, so it is ignored")
                                      .arg(QLatin1String(kTerminalVariable),
                                           QString::fromStdString(m_transportChoice.ignoredVariable)));
    }
    m_useTerminalAction.setChecked(m_transportChoice.transport == SessionTransport::Terminal);
    // The variable decides for this run; the item would change nothing.
    m_useTerminalAction.setEnabled(!m_transportChoice.fromEnvironment);
    m_redirect.SetTransport(m_transportChoice.transport);
    // Before the window is first shown the pane has its size but takes its
    // measure in cells only when shown; a program run in place of the shell
    // (-e vi) reads the terminal's size at its start.
    if (!m_outputPane.isVisible()) {
        // The scroll area places its viewport on its own resize, and the
        // pane measures the viewport on the viewport's.
        QResizeEvent paneResize(m_outputPane.size(), m_outputPane.size());
        QCoreApplication::sendEvent(&m_outputPane, &paneResize);
        QWidget *viewport = m_outputPane.viewport();
        QResizeEvent viewportResize(viewport->size(), viewport->size());
        QCoreApplication::sendEvent(viewport, &viewportResize);
    }
    ApplyTerminalSize();
    const ShellChoice shell = CurrentSystemShell(m_transportChoice.transport == SessionTransport::Terminal
                                                     ? ShellConnection::Terminal
                                                     : ShellConnection::Pipes);
    if (!shell.notice.empty()) {
        m_outputPane.AppendNotice(QString::fromStdString(shell.notice));
    }
    m_redirect.Open("Cmd");

    m_bSessionEndNoticed = false;
    m_refusal.clear();
    m_statusTimer.start();
    UpdateSessionStatus();
}

void CWixenView::ApplyTerminalSize()
{
    const QSize cells = m_outputPane.TerminalSize();
    m_redirect.SetWindowSize(cells.height(), cells.width());
}

void CWixenView::UpdateSessionStatus()
{
    SessionStatus status = m_redirect.GetStatus();
    // Input on its way to the program counts as none.
    if (!m_inputWait.IsWaiting(status.queuedInputBytes, InputWaitWatch::Clock::now())) {
        status.queuedInputBytes = 0;
    }
    m_commandBox.SetProgram(HistoryProgram(status, m_commandBox.Program()));
    // A full-screen program reads its keys itself, echo off or not.
    const QString fullScreen = m_fullScreen.Follow(status);
    m_commandBox.SetPasswordMode(fullScreen.isEmpty() && IsPasswordInput(status));
    m_interruptAction.setEnabled(status.running);
    m_endOfInputAction.setEnabled(status.running && status.transport == SessionTransport::Terminal);

    const QString notice = m_bSessionEndNoticed && !status.running ? kSessionEnded : m_refusal;
    const QString message =
        ComposeStatusMessage(status, notice, fullScreen.isEmpty() ? m_commandBox.StatusText() : fullScreen);
    if (message != m_statusMessage) {
        m_statusMessage = message;
        StatusMessageChanged();
    }
}

void CWixenView::SendControlKey(ControlKey key)
{
    m_refusal.clear();
    if (!m_redirect.SendControl(key)) {
        const SessionStatus status = m_redirect.GetStatus();
        if (!status.running) {
            m_bSessionEndNoticed = true;
        } else if (key == ControlKey::EndOfInput && status.transport == SessionTransport::Pipes) {
            m_refusal = QStringLiteral("End of input cannot be sent over pipes");
        } else {
            m_refusal = QStringLiteral("The key could not be sent to the program");
        }
    }
    UpdateSessionStatus();
}

void CWixenView::OnUseTerminalToggled(bool checked)
{
    const SessionTransport transport = checked ? SessionTransport::Terminal : SessionTransport::Pipes;
    const ProfileStoreResult stored = StoreTransport(transport);
    const QString profile = QString::fromStdString(GetProfilePath());
    if (!stored.stored()) {
        m_useTerminalAction.setChecked(!checked);
        m_refusal = QStringLiteral("The choice could not be saved in %1").arg(profile);
        UpdateSessionStatus();
        return;
    }
    if (stored.status == ProfileStoreResult::Status::StoredWithoutLock) {
        m_refusal = QStringLiteral("Another program held the lock of %1 for %2 s: the choice was saved without it")
                        .arg(profile)
                        .arg(double(RunningLockPatience().count()) / 1000.0);
        UpdateSessionStatus();
    }
    m_outputPane.AppendNotice(checked ? QStringLiteral("The next session uses a terminal: F1 starts one")
                                      : QStringLiteral("The next session uses pipes: F1 starts one"));
}

void CWixenView::OnNewSession()
{
    StartSession();
}

void CWixenView::OnCommandEntered(const CString &command)
{
    m_refusal.clear();
    // A secret is the program's answer, never a command of the view's own.
    const bool secret = m_commandBox.IsPasswordMode();
    const CommandRoute route = RouteCommand(command);
    if (!secret && route.target == CommandRoute::Target::Editor) {
        // The editor starts where the user's shell stands, so that "cd /tmp"
        // then "edit notes.txt" opens /tmp/notes.txt. The box keeps its text.
        const std::string folder = m_redirect.GetChildWorkingDirectory();
        if (WinExec(route.editorCommandLine.c_str(), SW_SHOW, folder) <= 31) {
            m_outputPane.AppendNotice(EditorFailureNotice(route.editorCommandLine.c_str(), folder, GetLastError()));
        }
        UpdateSessionStatus();
        return;
    }
    // A command that cannot arrive whole, or that finds no session, stays in
    // the box for the user to change or to send again.
    if (m_redirect.GetTransport() == SessionTransport::Terminal) {
        m_refusal = TerminalLineRefusal(command);
    }
    const bool sent = m_refusal.isEmpty() && m_redirect.Printf("%s\n", command.c_str());
    if (sent) {
        m_commandBox.SetWindowText("");
    } else {
        if (m_refusal.isEmpty()) {
            m_bSessionEndNoticed = true;
        }
        m_commandBox.RefuseCommand();
    }
    UpdateSessionStatus();
}

void CWixenView::OnFunctionKey(int key)
{
    if (key == Qt::Key_F1) {
        StartSession();
    }
}

void CWixenView::LoadColors()
{
    ApplyColors(LoadConsoleColors(GetSysColor(COLOR_BTNFACE)));
}

void CWixenView::ApplyColors(const ConsoleColors &colors)
{
    m_outputPane.SetColors({{colors.consoleText, colors.consoleBackground},
                            {colors.consoleFocusText, colors.consoleFocusBackground}});
    m_commandBox.SetColors({colors.commandText, colors.commandBackground});
    SetFormColor(colors.form);
}

ConsoleColors CWixenView::CurrentColors() const
{
    ConsoleColors colors;
    const PaneColors pane = m_outputPane.Colors();
    colors.consoleBackground = pane.normal.background;
    colors.consoleText = pane.normal.text;
    colors.consoleFocusBackground = pane.focused.background;
    colors.consoleFocusText = pane.focused.text;
    const ColorPair command = m_commandBox.Colors();
    colors.commandText = command.text;
    colors.commandBackground = command.background;
    colors.form = m_formColor;
    return colors;
}

void CWixenView::SaveColors()
{
    SaveConsoleColors(CurrentColors());
}

void CWixenView::OnColours()
{
    CColorDlg dialog(&m_consoleFont, &m_commandFont, this, CurrentColors());
    if (dialog.DoModal() != IDOK) {
        return;
    }
    ApplyColors(dialog.Colors());
    const LOGFONT consoleFont = DrawnLogFont(m_consoleFont.GetLogFont());
    m_outputPane.SetLogFont(&consoleFont);
    const LOGFONT commandFont = DrawnLogFont(m_commandFont.GetLogFont());
    m_commandBox.SetLogFont(&commandFont);
    m_outputPane.viewport()->repaint();
    m_commandBox.repaint();
    update();
}

void CWixenView::SetFormColor(COLORREF color)
{
    m_formColor = color;
    m_formBrush = QBrush(QColorFromColorRef(color, QPalette::Button));
    update();
}

void CWixenView::OnSize(UINT type, int cx, int cy)
{
    (void)type;
    if (!m_bInitialUpdateDone) {
        return;
    }
    ViewLayout layout = ComputeViewLayout(cx, cy, m_nUnit);
    if (!m_findBar.isHidden()) {
        // The open find bar takes the bottom of the pane's place.
        const int barHeight = std::min(m_findBar.sizeHint().height(), std::max(0, layout.pane.height));
        layout.pane.height -= barHeight;
        m_findBar.setGeometry(layout.pane.x, std::max(0, layout.pane.height), layout.pane.width, barHeight);
    }
    // A widget cannot be given a negative size; such a pane is simply empty.
    m_outputPane.setGeometry(layout.pane.x, layout.pane.y, layout.pane.width,
                             std::max(0, layout.pane.height));
    m_outputPane.show();
    // The box's layout height is the extent of its drop-down list; the
    // field's own height follows from its font.
    const int fieldHeight = m_commandBox.sizeHint().height();
    m_commandBox.setGeometry(layout.box.x, layout.box.y, layout.box.width, fieldHeight);
    const int lineHeight = std::max(1, m_commandBox.fontMetrics().lineSpacing());
    m_commandBox.setMaxVisibleItems(std::max(1, (layout.box.height - fieldHeight) / lineHeight));
    m_commandBox.show();
}

void CWixenView::ResizeParentToFit()
{
    // The frame shrinks so that the view is no larger than the form; it
    // never grows.
    const QSize form = CDialogUnits(font()).ToPixels(QSize(FormWidthUnits, FormHeightUnits));
    const int shrinkWidth = std::max(0, width() - form.width());
    const int shrinkHeight = std::max(0, height() - form.height());
    if (shrinkWidth == 0 && shrinkHeight == 0) {
        return;
    }
    QWidget *frame = window();
    frame->resize(frame->width() - shrinkWidth, frame->height() - shrinkHeight);
}

void CWixenView::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.fillRect(event->rect(), m_formBrush);
}

void CWixenView::keyPressEvent(QKeyEvent *event)
{
    // What the controls leave of these keys signals the program.
    if (const std::optional<ControlKey> key = ControlKeyFor(*event)) {
        SendControlKey(*key);
        event->accept();
        return;
    }
    CView::keyPressEvent(event);
}

bool CWixenView::eventFilter(QObject *watched, QEvent *event)
{
    // Before the box handles a key: a program that just turned echo off
    // finds the box hiding the secret from its first key on, and Enter
    // finds the box in the right mode.
    if (watched == &m_commandBox && event->type() == QEvent::KeyPress) {
        UpdateSessionStatus();
    }
    return CView::eventFilter(watched, event);
}

void CWixenView::resizeEvent(QResizeEvent *event)
{
    CView::resizeEvent(event);
    OnSize(0, event->size().width(), event->size().height());
}
