/*
 * Builds a dialog of colour pickers, font samples and buttons at fixed template positions, and
 * carries out what the buttons do. The constructor seeds each picker from the ConsoleColors it is
 * given, and Colors() reads the same pickers back, so the dialog holds no second copy of the
 * colours. Fonts take another path: a button's click reaches ChangeFont, which lets the font
 * setting run its own chooser and then redraws the sample label. The setting, not the dialog,
 * holds the chosen font.
 */
#include "settings/CColorDlg.h"

#include <utility>

#include <QLabel>
#include <QPushButton>

#include "platform/qt/CColourPickerXP.h"
#include "platform/qt/FaceName.h"
#include "platform/qt/FontConversion.h"
#include "settings/CFontSetting.h"

CColorDlg::CColorDlg(CFontSetting *consoleFont, CFontSetting *commandFont, QWidget *parent,
                     const ConsoleColors &colors)
    : CDialog(parent, QStringLiteral("Colours"), QSize(377, 286)),
      m_pConsoleFont(consoleFont),
      m_pCommandFont(commandFont)
{
    // The controls in template order, which is also the tab order. An
    // automatic colour shows as the palette's colour for what it paints.
    AddPushButton(IDOK, QStringLiteral("OK"), QRect(121, 265, 50, 14));
    AddPushButton(IDCANCEL, QStringLiteral("Cancel"), QRect(179, 265, 50, 14));
    // Fixed captions share the id -1. The two sample labels have ids of their own and are kept in
    // members, because ChangeFont rewrites them later.
    AddLabel(-1, QStringLiteral("Console background  colour"), QRect(16, 18, 89, 8));
    AddLabel(-1, QStringLiteral("Command font"), QRect(247, 166, 48, 8));
    AddLabel(-1, QStringLiteral("Console font colour"), QRect(15, 45, 63, 8));
    // The palette role follows what is painted: Base for the backgrounds, Text for the font
    // colours, Button for the form.
    m_consoleBackgroundPicker =
        AddPicker(kConsoleBackgroundId, QRect(116, 17, 31, 14), QPalette::Base, colors.consoleBackground);
    m_consoleFontSample = AddLabel(kConsoleFontSampleId, QString(), QRect(78, 84, 181, 53));
    m_consoleTextPicker = AddPicker(kConsoleTextId, QRect(115, 46, 31, 14), QPalette::Text, colors.consoleText);
    QPushButton *changeConsoleFont =
        AddPushButton(kChangeConsoleFontId, QStringLiteral("&Change"), QRect(145, 140, 53, 15));
    AddLabel(-1, QStringLiteral("Console focus background colour"), QRect(170, 18, 106, 8));
    // Template order is not top to bottom: this picker at y 17 follows the button at y 140, so Tab
    // moves from that button back up to the first row. Sorting these calls by position would
    // change the tab order.
    m_consoleFocusBackgroundPicker =
        AddPicker(kConsoleFocusBackgroundId, QRect(285, 17, 31, 14), QPalette::Base, colors.consoleFocusBackground);
    AddLabel(-1, QStringLiteral("Console focus font colour"), QRect(169, 45, 82, 8));
    m_consoleFocusTextPicker =
        AddPicker(kConsoleFocusTextId, QRect(285, 46, 31, 14), QPalette::Text, colors.consoleFocusText);
    AddLabel(-1, QStringLiteral("Command background  colour"), QRect(8, 182, 95, 8));
    AddLabel(-1, QStringLiteral("Command font colour"), QRect(7, 209, 69, 8));
    m_commandBackgroundPicker =
        AddPicker(kCommandBackgroundId, QRect(108, 180, 31, 14), QPalette::Base, colors.commandBackground);
    m_commandTextPicker = AddPicker(kCommandTextId, QRect(107, 209, 31, 14), QPalette::Text, colors.commandText);
    AddLabel(-1, QStringLiteral("Console font"), QRect(150, 73, 42, 8));
    m_commandFontSample = AddLabel(kCommandFontSampleId, QString(), QRect(181, 177, 181, 53));
    QPushButton *changeCommandFont =
        AddPushButton(kChangeCommandFontId, QStringLiteral("&Change"), QRect(247, 233, 53, 15));
    AddLabel(-1, QStringLiteral("Form colour"), QRect(7, 241, 38, 8));
    m_formPicker = AddPicker(kFormId, QRect(107, 241, 31, 14), QPalette::Button, colors.form);

    // The samples are sunken boxes that stay empty until a font is chosen.
    for (QLabel *sample : {m_consoleFontSample, m_commandFontSample}) {
        sample->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
        sample->setLineWidth(1);
    }
    m_consoleFontSample->setAccessibleName(QStringLiteral("Console font"));
    m_commandFontSample->setAccessibleName(QStringLiteral("Command font"));

    // The template's labels are not tied to their controls; a screen reader
    // gets the names from here.
    const std::pair<QWidget *, const char *> names[] = {
        {m_consoleBackgroundPicker, "Console background colour"},
        {m_consoleTextPicker, "Console font colour"},
        {m_consoleFocusBackgroundPicker, "Console focus background colour"},
        {m_consoleFocusTextPicker, "Console focus font colour"},
        {m_commandBackgroundPicker, "Command background colour"},
        {m_commandTextPicker, "Command font colour"},
        {m_formPicker, "Form colour"},
    };
    // The array copies the picker pointers, so it has to be filled after every AddPicker call
    // above; before them it would hold null pointers.
    for (const auto &[control, name] : names) {
        control->setAccessibleName(QString::fromLatin1(name));
    }
    changeConsoleFont->setAccessibleDescription(QStringLiteral("Change the console font"));
    changeCommandFont->setAccessibleDescription(QStringLiteral("Change the command font"));

    connect(changeConsoleFont, &QPushButton::clicked, this, &CColorDlg::OnChangeConsoleFont);
    connect(changeCommandFont, &QPushButton::clicked, this, &CColorDlg::OnChangeCommandFont);
}

// Sets the colour as soon as the picker is added and returns the picker, which the constructor
// keeps for Colors() to read.
CColourPickerXP *CColorDlg::AddPicker(int id, const QRect &units, QPalette::ColorRole automaticRole,
                                      COLORREF colour)
{
    auto *picker = AddControl(new CColourPickerXP(this, automaticRole), id, units);
    picker->SetColour(colour);
    return picker;
}

void CColorDlg::OnChangeConsoleFont()
{
    ChangeFont(m_pConsoleFont, *m_consoleFontSample);
}

void CColorDlg::OnChangeCommandFont()
{
    ChangeFont(m_pCommandFont, *m_commandFontSample);
}

// Shared by both buttons. A null setting is tested before Choose() is called on it, and a
// cancelled chooser leaves the sample as it was. Choose() also returns TRUE when the user accepts
// without changing anything, so an empty sample is then filled with the current font.
void CColorDlg::ChangeFont(CFontSetting *setting, QLabel &sample)
{
    if (!setting || !setting->Choose()) {
        return;
    }
    // The label keeps its own copy of the font for as long as it shows it.
    // The sample shows the font as the pane or the box will draw it.
    const LOGFONT logFont = DrawnLogFont(setting->GetLogFont());
    sample.setFont(QFontFromLogFont(logFont));
    // The name comes from the same record as the font set above, so the text names the face
    // requested for it.
    sample.setText(QString::fromStdString(FaceName(logFont)));
}

// Mirrors the constructor: each field is read from the picker it seeded. A colour added to
// ConsoleColors needs a line here as well as a picker and an accessible name there.
ConsoleColors CColorDlg::Colors() const
{
    ConsoleColors colors;
    colors.consoleBackground = m_consoleBackgroundPicker->GetColour();
    colors.consoleText = m_consoleTextPicker->GetColour();
    colors.consoleFocusBackground = m_consoleFocusBackgroundPicker->GetColour();
    colors.consoleFocusText = m_consoleFocusTextPicker->GetColour();
    colors.commandBackground = m_commandBackgroundPicker->GetColour();
    colors.commandText = m_commandTextPicker->GetColour();
    colors.form = m_formPicker->GetColour();
    return colors;
}
