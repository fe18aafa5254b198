#include "platform/qt/SystemColors.h"

#include <QGuiApplication>

namespace {

// The palette role that stands for a system colour index; the three indexes
// the program reads are the only ones with a meaning here.
bool RoleOfSystemColor(int index, QPalette::ColorRole *role)
{
    switch (index) {
    case COLOR_WINDOW:
        *role = QPalette::Base;
        return true;
    case COLOR_WINDOWTEXT:
        *role = QPalette::Text;
        return true;
    case COLOR_BTNFACE:
        *role = QPalette::Button;
        return true;
    default:
        return false;
    }
}

} // namespace

COLORREF GetSysColor(int index)
{
    QPalette::ColorRole role = QPalette::Base;
    if (!RoleOfSystemColor(index, &role)) {
        // An index without a colour reads as black, as it does on the platform.
        return 0;
    }
    return ColorRefFromQColor(QGuiApplication::palette().color(QPalette::Active, role));
}

QColor QColorFromColorRef(COLORREF color, QPalette::ColorRole role)
{
    if ((color >> 24) == 0xFF) {
        return QGuiApplication::palette().color(QPalette::Active, role);
    }
    return QColor(GetRValue(color), GetGValue(color), GetBValue(color));
}

COLORREF ColorRefFromQColor(const QColor &color)
{
    const QColor rgb = color.toRgb();
    return RGB(BYTE(rgb.red()), BYTE(rgb.green()), BYTE(rgb.blue()));
}
