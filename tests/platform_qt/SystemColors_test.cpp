// Colours between COLORREF and Qt: the byte order, the automatic value shown
// as the palette's default for the role, and the system colours read from
// the application palette.

#include <gtest/gtest.h>

#include <QApplication>
#include <QPalette>

#include "platform/qt/SystemColors.h"

namespace {

// An application palette whose roles all differ, restored afterwards.
class SystemColorsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_saved = QApplication::palette();
        QPalette palette = m_saved;
        palette.setColor(QPalette::Base, QColor(11, 12, 13));
        palette.setColor(QPalette::Text, QColor(21, 22, 23));
        palette.setColor(QPalette::Button, QColor(31, 32, 33));
        palette.setColor(QPalette::Window, QColor(41, 42, 43));
        QApplication::setPalette(palette);
    }
    void TearDown() override { QApplication::setPalette(m_saved); }

private:
    QPalette m_saved;
};

TEST_F(SystemColorsTest, SystemColoursComeFromTheApplicationPalette)
{
    struct Case {
        int index;
        COLORREF expected;
    };
    const Case cases[] = {
        {COLOR_WINDOW, RGB(11, 12, 13)},
        {COLOR_WINDOWTEXT, RGB(21, 22, 23)},
        {COLOR_BTNFACE, RGB(31, 32, 33)},
        {0, 0}, // an index without a colour reads as black
        {99, 0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(GetSysColor(c.index), c.expected) << "case index " << c.index;
    }
}

TEST_F(SystemColorsTest, ColorRefShowsItsOwnColourOrTheRoleDefault)
{
    struct Case {
        COLORREF color;
        QPalette::ColorRole role;
        QColor expected;
    };
    const Case cases[] = {
        // red in the low byte
        {0x00000080, QPalette::Base, QColor(128, 0, 0)},
        {0x00008000, QPalette::Base, QColor(0, 128, 0)},
        {0x00800000, QPalette::Text, QColor(0, 0, 128)},
        {RGB(1, 2, 3), QPalette::Text, QColor(1, 2, 3)},
        // the automatic entry and any other value with high byte 0xFF
        {CLR_AUTOMATIC, QPalette::Base, QColor(11, 12, 13)},
        {CLR_AUTOMATIC, QPalette::Text, QColor(21, 22, 23)},
        {0xFF123456, QPalette::Window, QColor(41, 42, 43)},
        // other high bytes do not make a colour automatic
        {0x01000080, QPalette::Base, QColor(128, 0, 0)},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(QColorFromColorRef(c.color, c.role), c.expected)
            << "case 0x" << std::hex << c.color << " for role " << std::dec << int(c.role);
    }
}

TEST(ColorRefFromQColorTest, DropsAlphaAndKeepsTheByteOrder)
{
    EXPECT_EQ(ColorRefFromQColor(QColor(10, 20, 30)), 0x001E140Au);
    EXPECT_EQ(ColorRefFromQColor(QColor(10, 20, 30, 7)), 0x001E140Au);
    EXPECT_EQ(ColorRefFromQColor(QColor::fromHsv(0, 255, 255)), RGB(255, 0, 0)) << "a colour in another model converts";
    for (const COLORREF color : {RGB(0, 0, 0), RGB(255, 255, 255), RGB(1, 128, 254)}) {
        EXPECT_EQ(ColorRefFromQColor(QColorFromColorRef(color, QPalette::Base)), color)
            << "round trip of 0x" << std::hex << color;
    }
}

} // namespace
