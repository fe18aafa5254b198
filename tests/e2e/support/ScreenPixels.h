#pragma once

#include <QColor>
#include <QImage>
#include <QRect>

#include "support/DisplayTest.h"

// The screen as the X server shows it, read back through the test's own
// QGuiApplication, and where a colour shows on it.
namespace ScreenPixels {

QImage Screen();
// How many pixels have exactly `color`.
int PixelsOf(const QImage &screen, const QColor &color);
// Pixels of text drawn in `color` on black: the colour itself or, where
// the glyph's edge is smoothed, a darker shade of it (at least 60%).
int TextPixelsOf(const QImage &screen, const QColor &color);
// The bounding box of the pixels that have exactly `color`.
QRect BoundsOf(const QImage &screen, const QColor &color);

} // namespace ScreenPixels

// A DisplayTest that also reads the screen back: skipped unless the test's
// own application is on the X server too.
class ScreenTest : public DisplayTest
{
protected:
    void SetUp() override;
};
