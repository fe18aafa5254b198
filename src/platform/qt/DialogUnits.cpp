/*
 * Converts dialog units to pixels for a given font and applies the result to widgets. The
 * constructors set base units of at least one pixel, and ToPixelsX and ToPixelsY scale through
 * MulDiv; the remaining conversions, Place and SizeDialog build on those two. WidenedToFit returns
 * a copy with only the horizontal scale changed, so heights stay the same.
 */
#include "platform/qt/DialogUnits.h"

#include <algorithm>
#include <cstdint>

#include <QFontMetrics>
#include <QString>
#include <QWidget>

namespace DialogUnitMath {

// Integer steps round the halved average: a width of 340 gives 13, and (13 + 1) / 2 is 7.
int AverageCharWidth(int alphabetWidth)
{
    return (alphabetWidth / 26 + 1) / 2;
}

int MulDiv(int number, int numerator, int denominator)
{
    if (denominator == 0) {
        return -1;
    }
    // The 64-bit product cannot overflow for two ints. The sign is then moved to the product, so
    // the rounding below deals with a positive divisor.
    std::int64_t product = std::int64_t(number) * numerator;
    std::int64_t divisor = denominator;
    if (divisor < 0) {
        product = -product;
        divisor = -divisor;
    }
    const std::int64_t half = divisor / 2;
    // Rounds halves away from zero: 5 * 6 / 4 is 7.5 and gives 8, and -5 * 6 / 4 gives -8.
    const std::int64_t quotient = product >= 0 ? (product + half) / divisor
                                               : -((-product + half) / divisor);
    return int(std::clamp<std::int64_t>(quotient, INT32_MIN, INT32_MAX));
}

} // namespace DialogUnitMath

namespace {

int AlphabetWidth(const QFontMetrics &metrics)
{
    return metrics.horizontalAdvance(QString::fromLatin1(DialogUnitMath::kAlphabet));
}

} // namespace

CDialogUnits::CDialogUnits(const QFont &font)
{
    const QFontMetrics metrics(font);
    m_nBaseUnitX = std::max(1, DialogUnitMath::AverageCharWidth(AlphabetWidth(metrics)));
    m_nBaseUnitY = std::max(1, metrics.height());
    m_nScaleX = m_nBaseUnitX;
}

CDialogUnits::CDialogUnits(int baseUnitX, int baseUnitY)
    : m_nBaseUnitX(std::max(1, baseUnitX)), m_nBaseUnitY(std::max(1, baseUnitY)), m_nScaleX(m_nBaseUnitX)
{
}

CDialogUnits CDialogUnits::WidenedToFit(int pixels, int units) const
{
    if (units <= 0 || ToPixelsX(units) >= pixels) {
        return *this;
    }
    // A fine divisor keeps the widening to a fraction of a pixel per unit;
    // rounding the scale up makes `units` span at least `pixels`.
    constexpr std::int64_t kDivisor = 4096;
    // Fitting 90 pixels into 50 units gives 368640 / 50 = 7372.8, rounded up to 7373. Converting
    // back, 50 * 7373 / 4096 is just over 90 and rounds to 90.
    const std::int64_t scale = (std::int64_t(pixels) * kDivisor + units - 1) / units;
    // A scale too large for an int leaves the units unwidened.
    if (scale > INT32_MAX) {
        return *this;
    }
    CDialogUnits widened = *this;
    widened.m_nScaleX = int(scale);
    widened.m_nDivisorX = int(kDivisor);
    return widened;
}

int CDialogUnits::ToPixelsX(int units) const
{
    return DialogUnitMath::MulDiv(units, m_nScaleX, m_nDivisorX);
}

int CDialogUnits::ToPixelsY(int units) const
{
    // A vertical unit is an eighth of the font height, so 14 units at height 16 make 28 pixels.
    return DialogUnitMath::MulDiv(units, m_nBaseUnitY, 8);
}

QRect CDialogUnits::ToPixels(int x, int y, int cx, int cy) const
{
    return QRect(ToPixelsX(x), ToPixelsY(y), ToPixelsX(cx), ToPixelsY(cy));
}

QRect CDialogUnits::ToPixels(const QRect &units) const
{
    return ToPixels(units.x(), units.y(), units.width(), units.height());
}

QSize CDialogUnits::ToPixels(QSize units) const
{
    return QSize(ToPixelsX(units.width()), ToPixelsY(units.height()));
}

void CDialogUnits::Place(QWidget &control, int x, int y, int cx, int cy) const
{
    control.setGeometry(ToPixels(x, y, cx, cy));
}

void CDialogUnits::SizeDialog(QWidget &dialog, int cx, int cy) const
{
    dialog.setFixedSize(ToPixels(QSize(cx, cy)));
}
