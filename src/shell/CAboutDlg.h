#pragma once

#include "platform/qt/CDialog.h"

// The About box, dialog template 100: icon 128, the version line, a notice
// line and an OK button that Enter and Escape trigger as well.
class CAboutDlg : public CDialog
{
public:
    explicit CAboutDlg(QWidget *parent = nullptr);
};
