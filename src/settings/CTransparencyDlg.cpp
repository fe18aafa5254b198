/*
 * Puts one slider between a level passed in and a level read back. The caller constructs the
 * dialog, runs it and asks GetLevel; after construction only accept changes m_level, so a
 * cancelled dialog still reports the level it was given.
 */
#include "settings/CTransparencyDlg.h"

#include <QSlider>

CTransparencyDlg::CTransparencyDlg(QWidget *parent, int level)
    : CDialog(parent, QStringLiteral("Transparency"), QSize(300, 82), Qt::WindowStaysOnTopHint),
      m_level(level)
{
    // Template order, which is also the tab order.
    AddPushButton(IDOK, QStringLiteral("OK"), QRect(99, 61, 50, 14));
    AddPushButton(IDCANCEL, QStringLiteral("Cancel"), QRect(155, 61, 50, 14));
    m_slider = AddControl(new QSlider(Qt::Horizontal, this), kSliderId, QRect(54, 22, 207, 15));
    AddLabel(-1, QStringLiteral("Transparent"), QRect(7, 25, 40, 8));
    AddLabel(-1, QStringLiteral("Opaque"), QRect(267, 25, 26, 8));

    m_slider->setTickPosition(QSlider::NoTicks);
    m_slider->setFocusPolicy(Qt::StrongFocus);
    // The range has to come before setValue: under QSlider's default maximum of 99, a level of 200
    // would be clamped to 99.
    m_slider->setRange(0, 255);
    m_slider->setSingleStep(1);
    m_slider->setPageStep(16);
    m_slider->setValue(m_level);
    m_slider->setAccessibleName(QStringLiteral("Transparency"));
}

void CTransparencyDlg::accept()
{
    // Every way of confirming (the OK button, Enter) reads the slider.
    m_level = m_slider->value();
    CDialog::accept();
}
