#include "window/CWixenView.h"

#include <algorithm>

#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QShortcut>

#include "platform/WinExec.h"
#include "platform/qt/DialogUnits.h"
#include "platform/qt/SystemColors.h"
#include "settings/CColorDlg.h"
#include "settings/ConsoleColors.h"
#include "window/CommandDispatch.h"
#include "window/CommandIds.h"
#include "window/KeptHistoryFile.h"
#include "window/OutputBudget.h"
#include "window/ViewLayout.h"

namespace {
// Form 101: the view's size in dialog units, the largest the initial update
// lets the frame make it.
constexpr int FormWidthUnits = 321;
constexpr int FormHeightUnits = 209;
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
    connect(&m_findBar, &PaneFindBar::VisibilityChanged, this, [this] { OnSize(0, width(), height()); });
    setAttribute(Qt::WA_OpaquePaintEvent);
    connect(&m_commandBox, &CCommandCombo::StatusTextChanged, this, [this] { StatusMessageChanged(); });
}

CWixenView::~CWixenView()
{
    m_historyKeeper.Finish();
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
    const LOGFONT consoleFont = m_consoleFont.GetLogFont();
    m_outputPane.SetLogFont(&consoleFont);
    m_outputPane.SetToolTipText("Console output window", true);
    m_outputPane.viewport()->repaint();

    m_commandFont.Load();
    const LOGFONT commandFont = m_commandFont.GetLogFont();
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

QString CWixenView::StatusMessage() const
{
    return m_commandBox.StatusText();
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
    m_redirect.Open("Cmd");
}

void CWixenView::OnNewSession()
{
    StartSession();
}

void CWixenView::OnCommandEntered(const CString &command)
{
    const CommandRoute route = RouteCommand(command);
    if (route.target == CommandRoute::Target::Editor) {
        // The editor starts where the user's shell stands, so that "cd /tmp"
        // then "edit notes.txt" opens /tmp/notes.txt. The box keeps its text.
        WinExec(route.editorCommandLine.c_str(), SW_SHOW, m_redirect.GetChildWorkingDirectory());
        return;
    }
    m_redirect.Printf("%s\n", command.c_str());
    m_commandBox.SetWindowText("");
}

void CWixenView::OnFunctionKey(UINT virtualKey)
{
    if (virtualKey == VK_F1) {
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
    const LOGFONT consoleFont = m_consoleFont.GetLogFont();
    m_outputPane.SetLogFont(&consoleFont);
    const LOGFONT commandFont = m_commandFont.GetLogFont();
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

void CWixenView::resizeEvent(QResizeEvent *event)
{
    CView::resizeEvent(event);
    OnSize(0, event->size().width(), event->size().height());
}
