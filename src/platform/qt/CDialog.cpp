#include "platform/qt/CDialog.h"

#include <algorithm>

#include <QLabel>
#include <QPushButton>

#include "platform/qt/ModalDialog.h"

CDialog::CDialog(QWidget *parent, const QString &caption, QSize templateSize, Qt::WindowFlags extraFlags)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint
                          | extraFlags),
      m_units(font())
{
    setWindowTitle(caption);
    m_units.SizeDialog(*this, templateSize.width(), templateSize.height());
}

int CDialog::DoModal()
{
    return ModalDialog::RunModal(*this) == QDialog::Accepted ? IDOK : IDCANCEL;
}

void CDialog::PlaceControl(QWidget &control, int id, const QRect &units)
{
    if (control.parentWidget() != this) {
        control.setParent(this);
    }
    if (id != -1) {
        control.setObjectName(QString::number(id));
    }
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
    // The templates were measured in another font; where this font's text
    // runs a little wider than the template allows, the label grows to the
    // right instead of cutting the text off.
    const QSize needed = label->sizeHint();
    label->resize(std::max(label->width(), needed.width()), std::max(label->height(), needed.height()));
    return label;
}
