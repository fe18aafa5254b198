#pragma once

#include <vector>

#include <QDialog>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QString>

#include "platform/WinTypes.h"
#include "platform/qt/DialogUnits.h"

class QLabel;
class QPushButton;

// A dialog built from a dialog template: a fixed client size and controls at
// the template's positions, both in dialog units of the dialog's font, so the
// layout holds at any font size. Where a label's text runs wider than its
// template allows in this font, the whole dialog is widened evenly until it
// fits, so no text is cut off and no control moves relative to the others.
// Controls are added in template order, which is also their tab order. Each
// control with an identifier carries it as its object name ("1004"), so that
// code and tests find it by the template's id.
class CDialog : public QDialog
{
    Q_OBJECT

public:
    // Runs the dialog modally (through the modal-dialog seam) and returns
    // IDOK when it was accepted, IDCANCEL otherwise.
    int DoModal();

    // The units the dialog is laid out in.
    const CDialogUnits &Units() const { return m_units; }

protected:
    CDialog(QWidget *parent, const QString &caption, QSize templateSize, Qt::WindowFlags extraFlags = {});

    // Places `control` (a child of this dialog) at the template rectangle
    // and names it after `id` (none for -1).
    template <class Control>
    Control *AddControl(Control *control, int id, const QRect &units)
    {
        PlaceControl(*control, id, units);
        return control;
    }

    // A push button. IDOK is the default button and accepts the dialog,
    // IDCANCEL rejects it; other buttons are wired by the caller.
    QPushButton *AddPushButton(int id, const QString &text, const QRect &units);

    // A static text label, shown as written (no mnemonic, blanks kept).
    QLabel *AddLabel(int id, const QString &text, const QRect &units);

private:
    struct PlacedControl {
        QPointer<QWidget> control;
        QRect units;
    };

    void PlaceControl(QWidget &control, int id, const QRect &units);
    void LayOut();

    CDialogUnits m_units;
    QSize m_templateSize;
    std::vector<PlacedControl> m_placed;
};
