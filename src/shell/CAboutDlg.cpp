/*
 * Lays out the About box in its constructor: an icon, two lines of text and an OK button that
 * takes the initial focus. Positions are given in dialog units, while the icon has a minimum size
 * in pixels.
 */
#include "shell/CAboutDlg.h"

#include <algorithm>

#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QRect>

#include "shell/ResourceImages.h"

namespace {

// Template 100, in dialog units.
constexpr QSize kTemplateSize(235, 55);
constexpr QRect kIconRect(11, 17, 20, 20);
constexpr QRect kVersionRect(40, 10, 119, 8);
constexpr QRect kNoticeRect(40, 25, 119, 8);
constexpr QRect kOkRect(178, 7, 50, 16);

// The icon's natural size; the control grows to it, as an icon control does.
constexpr int kIconSize = 32;

} // namespace

CAboutDlg::CAboutDlg(QWidget *parent)
    : CDialog(parent, tr("About Wixen"), kTemplateSize)
{
    auto *icon = AddControl(new QLabel(this), -1, kIconRect);
    const qreal scale = devicePixelRatioF();
    // Rendered in device pixels and then tagged with the scale, so the icon stays sharp at an
    // unchanged logical size: at 1.5 it is 48 pixels wide and still takes up 32.
    QPixmap picture = QPixmap::fromImage(ResourceImages::RenderWixenIcon(qRound(kIconSize * scale)));
    picture.setDevicePixelRatio(scale);
    icon->setPixmap(picture);
    icon->resize(std::max(icon->width(), kIconSize), std::max(icon->height(), kIconSize));
    icon->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    AddLabel(-1, tr("Wixen Version 1.0"), kVersionRect);
    AddLabel(-1, tr("A console host for your shell"), kNoticeRect);
    AddPushButton(IDOK, tr("OK"), kOkRect)->setFocus();
}
