/*
 * Grabs the X server's screen as one image and measures where a colour shows in it. Screen()
 * converts the grab to a 32-bit format, which the pixel loops rely on when they read each scan
 * line as QRgb values. The fixture skips tests whose own application is not on the xcb platform.
 */
#include "support/ScreenPixels.h"

#include <algorithm>
#include <cstdlib>

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

namespace ScreenPixels {

QImage Screen()
{
    QScreen *screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) {
        // A null image has no rows, so the counts become 0 and the bounds stay null.
        return QImage();
    }
    return screen->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
}

int PixelsOf(const QImage &screen, const QColor &color)
{
    int count = 0;
    for (int y = 0; y < screen.height(); ++y) {
        const auto *row = reinterpret_cast<const QRgb *>(screen.constScanLine(y));
        for (int x = 0; x < screen.width(); ++x) {
            count += (row[x] & 0xFFFFFF) == (color.rgb() & 0xFFFFFF) ? 1 : 0;
        }
    }
    return count;
}

int TextPixelsOf(const QImage &screen, const QColor &color)
{
    const int brightest = std::max({color.red(), color.green(), color.blue()});
    int count = 0;
    for (int y = 0; y < screen.height(); ++y) {
        const auto *row = reinterpret_cast<const QRgb *>(screen.constScanLine(y));
        for (int x = 0; x < screen.width(); ++x) {
            const int level = std::max({qRed(row[x]), qGreen(row[x]), qBlue(row[x])});
            // Black has no darker shades and would divide by zero below, so it counts nothing.
            if (brightest == 0 || level * 10 < brightest * 6) {
                continue;
            }
            // Each channel is scaled to the pixel's brightness: for (200, 100, 0) at level 120,
            // the lowest that passes, the targets are 120, 60 and 0, each give or take 16.
            const auto near = [&](int channel, int target) { return std::abs(channel - target * level / brightest) <= 16; };
            count += near(qRed(row[x]), color.red()) && near(qGreen(row[x]), color.green())
                             && near(qBlue(row[x]), color.blue())
                         ? 1
                         : 0;
        }
    }
    return count;
}

QRect BoundsOf(const QImage &screen, const QColor &color)
{
    QRect bounds;
    for (int y = 0; y < screen.height(); ++y) {
        const auto *row = reinterpret_cast<const QRgb *>(screen.constScanLine(y));
        for (int x = 0; x < screen.width(); ++x) {
            if ((row[x] & 0xFFFFFF) == (color.rgb() & 0xFFFFFF)) {
                bounds |= QRect(x, y, 1, 1);
            }
        }
    }
    return bounds;
}

} // namespace ScreenPixels

void ScreenTest::SetUp()
{
    DisplayTest::SetUp();
    // GTEST_SKIP in the base returns only from the base's SetUp, so the skip has to be checked
    // here.
    if (IsSkipped()) {
        return;
    }
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        GTEST_SKIP() << "the screen cannot be read back on " << QGuiApplication::platformName().toStdString();
    }
}
