#pragma once

#include "platform/WinTypes.h"
#include "platform/qt/CDialog.h"
#include "settings/ConsoleColors.h"

class CColourPickerXP;
class CFontSetting;
class QLabel;

// The Colours dialog: seven colour pickers (the output pane's four colours,
// the command box's two, the form's) and the two fonts. The colours go in
// through the constructor and come out through Colors() after DoModal
// returned IDOK. A font chosen with a "&Change" button is stored in the
// view's font setting at once, whatever the dialog's result; its sample
// label then shows the face name in that face.
class CColorDlg : public CDialog
{
    Q_OBJECT

public:
    // Control identifiers of the dialog template.
    enum ControlId {
        kConsoleBackgroundId = 1004,
        kConsoleFontSampleId = 1005,
        kConsoleTextId = 1006,
        kChangeConsoleFontId = 1007,
        kConsoleFocusBackgroundId = 1008,
        kConsoleFocusTextId = 1009,
        kCommandBackgroundId = 1010,
        kCommandTextId = 1011,
        kCommandFontSampleId = 1012,
        kChangeCommandFontId = 1013,
        kFormId = 1014,
    };

    // The two font settings belong to the caller and must outlive the
    // dialog; either may be null, which makes its "&Change" button do nothing.
    CColorDlg(CFontSetting *consoleFont, CFontSetting *commandFont, QWidget *parent,
              const ConsoleColors &colors);

    // The pickers' values, exactly as they hold them (0xFF000000 for the
    // automatic entry).
    ConsoleColors Colors() const;

private:
    void OnChangeConsoleFont();
    void OnChangeCommandFont();
    void ChangeFont(CFontSetting *setting, QLabel &sample);
    CColourPickerXP *AddPicker(int id, const QRect &units, QPalette::ColorRole automaticRole, COLORREF colour);

    CColourPickerXP *m_consoleBackgroundPicker = nullptr;
    CColourPickerXP *m_consoleTextPicker = nullptr;
    CColourPickerXP *m_consoleFocusBackgroundPicker = nullptr;
    CColourPickerXP *m_consoleFocusTextPicker = nullptr;
    CColourPickerXP *m_formPicker = nullptr;
    CColourPickerXP *m_commandBackgroundPicker = nullptr;
    CColourPickerXP *m_commandTextPicker = nullptr;
    CFontSetting *m_pConsoleFont = nullptr;
    CFontSetting *m_pCommandFont = nullptr;
    QLabel *m_consoleFontSample = nullptr;
    QLabel *m_commandFontSample = nullptr;
};
