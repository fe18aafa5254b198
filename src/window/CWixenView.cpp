#include "window/CWixenView.h"

#include <algorithm>

#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>

#include "platform/WinExec.h"
#include "platform/qt/DialogUnits.h"
#include "platform/qt/EditorFailureNotice.h"
#include "platform/qt/SystemColors.h"
#include "settings/CColorDlg.h"
#include "settings/ConsoleColors.h"
#include "window/CommandDispatch.h"
#include "window/CommandIds.h"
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
{
    // The template's order, which is also the tab order: box, then pane. The
    // pane stays hidden until the layout first places it.
    m_commandBox.setObjectName("1001");
    m_outputPane.setObjectName("1000");
    setTabOrder(&m_commandBox, &m_outputPane);
    m_outputPane.hide();
    setAttribute(Qt::WA_OpaquePaintEvent);
}

CWixenView::~CWixenView()
{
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
        const std::string folder = m_redirect.GetChildWorkingDirectory();
        if (WinExec(route.editorCommandLine.c_str(), SW_SHOW, folder) <= 31) {
            m_outputPane.AppendNotice(EditorFailureNotice(route.editorCommandLine.c_str(), folder, GetLastError()));
        }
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
    const ConsoleColors colors = LoadConsoleColors(GetSysColor(COLOR_BTNFACE));
    m_outputPane.SetBackgroundColor(colors.consoleBackground);
    m_outputPane.SetTextColor(colors.consoleText);
    m_outputPane.SetFocusBackgroundColor(colors.consoleFocusBackground);
    m_outputPane.SetFocusTextColor(colors.consoleFocusText);
    m_commandBox.SetBackgroundColor(colors.commandBackground);
    m_commandBox.SetTextColor(colors.commandText);
    SetFormColor(colors.form);
}

ConsoleColors CWixenView::CurrentColors() const
{
    ConsoleColors colors;
    m_outputPane.GetBackgroundColor(&colors.consoleBackground);
    m_outputPane.GetTextColor(&colors.consoleText);
    m_outputPane.GetFocusBackgroundColor(&colors.consoleFocusBackground);
    m_outputPane.GetFocusTextColor(&colors.consoleFocusText);
    m_commandBox.GetBackgroundColor(&colors.commandBackground);
    m_commandBox.GetTextColor(&colors.commandText);
    colors.form = m_formColor;
    return colors;
}

void CWixenView::SaveColors()
{
    SaveConsoleColors(CurrentColors());
}

void CWixenView::OnColours()
{
    const ConsoleColors current = CurrentColors();
    CColorDlg dialog(&m_consoleFont, &m_commandFont, this, current.consoleBackground,
                     current.consoleText, current.consoleFocusBackground, current.consoleFocusText,
                     current.commandBackground, current.commandText, current.form);
    if (dialog.DoModal() != IDOK) {
        return;
    }
    SetFormColor(dialog.FormColor());
    m_outputPane.SetBackgroundColor(dialog.ConsoleBackgroundColor());
    m_outputPane.SetTextColor(dialog.ConsoleTextColor());
    m_outputPane.SetFocusBackgroundColor(dialog.ConsoleFocusBackgroundColor());
    m_outputPane.SetFocusTextColor(dialog.ConsoleFocusTextColor());
    m_commandBox.SetBackgroundColor(dialog.CommandBackgroundColor());
    m_commandBox.SetTextColor(dialog.CommandTextColor());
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
    const ViewLayout layout = ComputeViewLayout(cx, cy, m_nUnit);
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
