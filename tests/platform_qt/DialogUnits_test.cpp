// Dialog units: Windows' arithmetic, the base units measured from a font, and
// placing a template's controls.

#include <climits>
#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QFontMetrics>
#include <QPushButton>

#include "platform/qt/DialogUnits.h"

namespace {

struct MulDivCase {
    int number;
    int numerator;
    int denominator;
    int expected;
};

class MulDivTest : public ::testing::TestWithParam<MulDivCase> {};

TEST_P(MulDivTest, RoundsToNearestHalvesAwayFromZero)
{
    const MulDivCase &c = GetParam();
    EXPECT_EQ(DialogUnitMath::MulDiv(c.number, c.numerator, c.denominator), c.expected)
        << "case " << c.number << " * " << c.numerator << " / " << c.denominator;
}

INSTANTIATE_TEST_SUITE_P(Table, MulDivTest, ::testing::Values(
    MulDivCase{121, 6, 4, 182},      // 181.5 rounds up
    MulDivCase{-121, 6, 4, -182},    // and down for a negative value
    MulDivCase{5, -3, 2, -8},        // a negative factor
    MulDivCase{5, 3, -2, -8},        // a negative divisor
    MulDivCase{1, 1, 3, 0},
    MulDivCase{2, 1, 3, 1},
    MulDivCase{0, 13, 8, 0},
    MulDivCase{INT_MAX, 2, 2, INT_MAX}, // the product does not overflow
    MulDivCase{7, 1, 0, -1}));          // no division by zero

struct AverageWidthCase {
    int alphabetWidth;
    int expected;
};

class AverageCharWidthTest : public ::testing::TestWithParam<AverageWidthCase> {};

TEST_P(AverageCharWidthTest, IsTheRoundedFiftySecondPart)
{
    const AverageWidthCase &c = GetParam();
    EXPECT_EQ(DialogUnitMath::AverageCharWidth(c.alphabetWidth), c.expected)
        << "case alphabet width " << c.alphabetWidth;
}

INSTANTIATE_TEST_SUITE_P(Table, AverageCharWidthTest, ::testing::Values(
    AverageWidthCase{312, 6},  // exactly 6
    AverageWidthCase{337, 6},  // 6.48
    AverageWidthCase{338, 7},  // 6.5 rounds up
    AverageWidthCase{363, 7},
    AverageWidthCase{0, 0}));

// Windows' dialog font at 96 dots per inch has base units 6 by 13; these are
// the pixel rectangles Windows gives the templates' rows with them.
struct TemplateRowCase {
    const char *what;
    QRect units;
    QRect pixels;
};

class TemplateRowTest : public ::testing::TestWithParam<TemplateRowCase> {};

TEST_P(TemplateRowTest, ConvertsAsWindowsDoes)
{
    const TemplateRowCase &c = GetParam();
    const CDialogUnits units(6, 13);
    EXPECT_EQ(units.ToPixels(c.units), c.pixels) << "case " << c.what;
    EXPECT_EQ(units.ToPixels(c.units.x(), c.units.y(), c.units.width(), c.units.height()), c.pixels)
        << "case " << c.what;
    EXPECT_EQ(units.ToPixels(c.units.size()), c.pixels.size()) << "case " << c.what;
}

INSTANTIATE_TEST_SUITE_P(Table, TemplateRowTest, ::testing::Values(
    TemplateRowCase{"Colours dialog", QRect(0, 0, 377, 286), QRect(0, 0, 566, 465)},
    TemplateRowCase{"its OK button", QRect(121, 265, 50, 14), QRect(182, 431, 75, 23)},
    TemplateRowCase{"About box", QRect(0, 0, 235, 55), QRect(0, 0, 353, 89)},
    TemplateRowCase{"its icon", QRect(11, 17, 20, 20), QRect(17, 28, 30, 33)},
    TemplateRowCase{"Transparency slider", QRect(54, 22, 207, 15), QRect(81, 36, 311, 24)}));

TEST(DialogUnitsTest, KeepsBaseUnitsPositive)
{
    const CDialogUnits units(0, -3);
    EXPECT_EQ(units.BaseUnitX(), 1);
    EXPECT_EQ(units.BaseUnitY(), 1);
}

class DialogUnitsFontTest : public ::testing::TestWithParam<int> {};

// The base units follow the font: the horizontal one is the alphabet's mean
// advance, rounded, and the vertical one the character height (ascent plus
// descent, not the line spacing).
TEST_P(DialogUnitsFontTest, MeasuresTheFont)
{
    QFont font = QApplication::font();
    font.setPointSize(GetParam());
    const QFontMetrics metrics(font);
    const double meanAdvance =
        metrics.horizontalAdvance(QString::fromLatin1(DialogUnitMath::kAlphabet)) / 52.0;

    const CDialogUnits units(font);

    EXPECT_LE(std::abs(units.BaseUnitX() - meanAdvance), 0.5)
        << "at " << GetParam() << " points the mean advance is " << meanAdvance;
    EXPECT_EQ(units.BaseUnitY(), metrics.ascent() + metrics.descent())
        << "at " << GetParam() << " points";
}

// Twice the point size gives about twice the dialog: the layout scales with
// the font instead of staying at one pixel size.
TEST_P(DialogUnitsFontTest, ScalesWithTheFont)
{
    QFont font = QApplication::font();
    font.setPointSize(GetParam());
    QFont doubled = font;
    doubled.setPointSize(2 * GetParam());

    const QSize size = CDialogUnits(font).ToPixels(QSize(377, 286));
    const QSize doubledSize = CDialogUnits(doubled).ToPixels(QSize(377, 286));

    EXPECT_NEAR(double(doubledSize.width()) / size.width(), 2.0, 0.35)
        << "at " << GetParam() << " points: " << size.width() << " then " << doubledSize.width();
    EXPECT_NEAR(double(doubledSize.height()) / size.height(), 2.0, 0.35)
        << "at " << GetParam() << " points: " << size.height() << " then " << doubledSize.height();
}

INSTANTIATE_TEST_SUITE_P(PointSizes, DialogUnitsFontTest, ::testing::Values(6, 8, 10, 14, 24));

struct WidenCase {
    const char *what;
    int pixels;
    int units;
};

class WidenTest : public ::testing::TestWithParam<WidenCase> {};

// Widening makes the given span just wide enough, scales every other span
// by the same factor, and leaves the vertical unit alone.
TEST_P(WidenTest, FitsTheSpanAndScalesEvenly)
{
    const WidenCase &c = GetParam();
    const CDialogUnits units(7, 14);
    const CDialogUnits widened = units.WidenedToFit(c.pixels, c.units);

    const int span = widened.ToPixelsX(c.units);
    EXPECT_GE(span, c.pixels) << "case " << c.what;
    EXPECT_LE(span, std::max(c.pixels, units.ToPixelsX(c.units)) + 1) << "case " << c.what << ": widened too far";
    const double dialogWidth = std::max(double(units.ToPixelsX(377)), 377.0 * c.pixels / c.units);
    EXPECT_NEAR(widened.ToPixelsX(377), dialogWidth, 1.0)
        << "case " << c.what << ": the dialog must widen by the same factor";
    EXPECT_EQ(widened.ToPixelsY(286), units.ToPixelsY(286)) << "case " << c.what;
    EXPECT_EQ(widened.BaseUnitX(), 7) << "case " << c.what << ": the measured unit stays as measured";
}

INSTANTIATE_TEST_SUITE_P(Table, WidenTest, ::testing::Values(
    WidenCase{"already fits", 150, 95},         // 95 units are 166 pixels
    WidenCase{"one pixel short", 167, 95},
    WidenCase{"a tenth wider", 181, 95},
    WidenCase{"twice as wide", 332, 95},
    WidenCase{"a one-unit span", 9, 1}));

TEST(DialogUnitsTest, AnEmptySpanWidensNothing)
{
    const CDialogUnits units(7, 14);
    EXPECT_EQ(units.WidenedToFit(100, 0).ToPixelsX(377), units.ToPixelsX(377));
    EXPECT_EQ(units.WidenedToFit(100, -5).ToPixelsX(377), units.ToPixelsX(377));
}

TEST(DialogUnitsTest, PlacesControlsAndFixesTheDialogSize)
{
    QDialog dialog;
    auto *button = new QPushButton(QStringLiteral("OK"), &dialog);
    const CDialogUnits units(6, 13);

    units.SizeDialog(dialog, 377, 286);
    units.Place(*button, 121, 265, 50, 14);
    dialog.resize(800, 800);

    EXPECT_EQ(dialog.size(), QSize(566, 465)) << "the dialog must keep its template size";
    EXPECT_EQ(button->geometry(), QRect(182, 431, 75, 23));
}

} // namespace
