#pragma once

#include <QPalette>
#include <QPushButton>

#include "platform/WinTypes.h"

class CColourPopup;

// A push button that shows a colour and drops down a palette to pick another:
// "Automatic" (the value CLR_AUTOMATIC, 0xFF000000), forty named colours, and
// "More Colours...", which opens the toolkit's colour dialog.
//
// A dialog creates the picker in place of its template's push button. The
// colour may be set before the dialog is shown and is read back from the
// picker after the dialog has closed; the value is passed on exactly as the
// picker holds it. An automatic value is shown as the application palette's
// colour for the picker's role (Base for backgrounds, Text for text, ...).
//
// Keyboard: Space, Enter, F4 or Alt+Down open the drop-down.
class CColourPickerXP : public QPushButton
{
    Q_OBJECT

public:
    explicit CColourPickerXP(QWidget *parent = nullptr, QPalette::ColorRole automaticRole = QPalette::Base);
    ~CColourPickerXP() override;

    void SetColour(COLORREF colour);
    COLORREF GetColour() const { return m_colour; }

    // The palette role whose colour an automatic value shows as.
    void SetAutomaticRole(QPalette::ColorRole role);
    QPalette::ColorRole AutomaticRole() const { return m_automaticRole; }

    // The colour the button shows for its value.
    QColor ShownColour() const;

    // Opens the drop-down under the button.
    void ShowDropDown();

    // The drop-down, once it has been opened; null before.
    CColourPopup *DropDown() const { return m_pPopup; }

    QSize sizeHint() const override;

signals:
    // The user picked `colour`, the value the picker now holds.
    void ColourPicked(COLORREF colour);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void OnCellPicked(int cell);
    void ChooseMoreColours();
    void Pick(COLORREF colour);
    void UpdateDescription();

    COLORREF m_colour = CLR_AUTOMATIC;
    QPalette::ColorRole m_automaticRole = QPalette::Base;
    CColourPopup *m_pPopup = nullptr;
};
