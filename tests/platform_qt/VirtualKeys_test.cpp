// Qt keys to the virtual-key codes the command box reports and examines.

#include <gtest/gtest.h>

#include <Qt>

#include "platform/qt/VirtualKeys.h"

namespace {

TEST(VirtualKeysTest, MapsTheKeysTheProgramLooksAt)
{
    struct Case {
        int qtKey;
        UINT expected;
    };
    const Case cases[] = {
        {Qt::Key_F1, VK_F1},     {Qt::Key_F2, VK_F2},        {Qt::Key_F10, VK_F10},
        {Qt::Key_F12, VK_F12},   {Qt::Key_F13, 0x7C},        {Qt::Key_F24, 0x87},
        {Qt::Key_Return, VK_RETURN}, {Qt::Key_Enter, VK_RETURN}, {Qt::Key_Backspace, VK_BACK},
        {Qt::Key_Delete, VK_DELETE}, {Qt::Key_Insert, 0x2D},  {Qt::Key_Shift, 0x10},
        {Qt::Key_Left, 0x25},    {Qt::Key_Down, 0x28},       {Qt::Key_A, 'A'},
        {Qt::Key_Z, 'Z'},        {Qt::Key_0, '0'},           {Qt::Key_9, '9'},
        {Qt::Key_F25, 0},        {Qt::Key_unknown, 0},       {Qt::Key_Exclam, 0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(VirtualKeyFromQtKey(c.qtKey), c.expected) << "case Qt key 0x" << std::hex << c.qtKey;
    }
}

} // namespace
