/*
 * Builds a fixed-size dialog from rectangles kept in dialog units. Every control passes through
 * PlaceControl, which records its rectangle and places it at once in the current units. A label
 * that turns out too wide replaces those units with wider ones, and LayOut then resizes the dialog
 * and places again the controls added so far.
 */
#include "platform/qt/CDialog.h"

#include <QLabel>
#include <QPushButton>

#include "platform/qt/ModalDialog.h"

CDialog::CDialog(QWidget *parent, const QString &caption, QSize templateSize, Qt::WindowFlags extraFlags)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint
                          | extraFlags),
      m_units(font()),
      m_templateSize(templateSize)
{
    setWindowTitle(caption);
    LayOut();
}

void CDialog::LayOut()
{
    m_units.SizeDialog(*this, m_templateSize.width(), m_templateSize.height());
    for (const PlacedControl &placed : m_placed) {
        // The QPointer becomes null when its control is destroyed, so such entries are skipped.
        if (placed.control) {
            m_units.Place(*placed.control, placed.units.x(), placed.units.y(), placed.units.width(),
                          placed.units.height());
        }
    }
}

int CDialog::DoModal()
{
    return ModalDialog::RunModal(*this) == QDialog::Accepted ? IDOK : IDCANCEL;
}

void CDialog::PlaceControl(QWidget &control, int id, const QRect &units)
{
    // Reparenting hides a widget, so it is done only when the parent really differs.
    if (control.parentWidget() != this) {
        control.setParent(this);
    }
    if (id != -1) {
        control.setObjectName(QString::number(id));
    }
    m_placed.push_back({&control, units});
    m_units.Place(control, units.x(), units.y(), units.width(), units.height());
}

QPushButton *CDialog::AddPushButton(int id, const QString &text, const QRect &units)
{
    auto *button = AddControl(new QPushButton(text, this), id, units);
    if (id == IDOK) {
        button->setDefault(true);
        connect(button, &QPushButton::clicked, this, &QDialog::accept);
    } else if (id == IDCANCEL) {
        connect(button, &QPushButton::clicked, this, &QDialog::reject);
    }
    return button;
}

QLabel *CDialog::AddLabel(int id, const QString &text, const QRect &units)
{
    auto *label = AddControl(new QLabel(this), id, units);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The size hint depends on the text and its format, so it is read after both are set.
    const int needed = label->sizeHint().width();
    if (!text.isEmpty() && m_units.ToPixelsX(units.width()) < needed) {
        // Controls added later start out with the wider units, so only the earlier ones need
        // LayOut.
        m_units = m_units.WidenedToFit(needed, units.width());
        LayOut();
    }
    return label;
}
