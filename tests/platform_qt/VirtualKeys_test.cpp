// Qt keys to the virtual-key codes the command box reports and examines. The
// expected codes are the platform's published numbers, written out here.

#include <gtest/gtest.h>

#include <ostream>

#include <Qt>

#include "platform/qt/VirtualKeys.h"

namespace {

struct KeyCase {
    const char *name;
    int qtKey;
    UINT expected; // 0: the key has no code
};

void PrintTo(const KeyCase &c, std::ostream *out)
{
    *out << c.name;
}

class VirtualKeyTest : public ::testing::TestWithParam<KeyCase>
{
};

TEST_P(VirtualKeyTest, MapsToThePlatformsCode)
{
    const KeyCase &c = GetParam();
    EXPECT_EQ(VirtualKeyFromQtKey(c.qtKey), c.expected) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Table, VirtualKeyTest,
    ::testing::Values(
        // Function keys: F1 is 0x70 (112), the rest follow on up to F24.
        KeyCase{"F1", Qt::Key_F1, 0x70}, KeyCase{"F2", Qt::Key_F2, 0x71}, KeyCase{"F10", Qt::Key_F10, 0x79},
        KeyCase{"F12", Qt::Key_F12, 0x7B}, KeyCase{"F13", Qt::Key_F13, 0x7C}, KeyCase{"F24", Qt::Key_F24, 0x87},
        KeyCase{"F25", Qt::Key_F25, 0},
        // Letters as their capitals, digits as themselves.
        KeyCase{"A", Qt::Key_A, 0x41}, KeyCase{"Z", Qt::Key_Z, 0x5A}, KeyCase{"Digit0", Qt::Key_0, 0x30},
        KeyCase{"Digit9", Qt::Key_9, 0x39},
        // The named keys.
        KeyCase{"Backspace", Qt::Key_Backspace, 0x08}, KeyCase{"Tab", Qt::Key_Tab, 0x09},
        KeyCase{"Backtab", Qt::Key_Backtab, 0x09}, KeyCase{"Clear", Qt::Key_Clear, 0x0C},
        KeyCase{"Return", Qt::Key_Return, 0x0D}, KeyCase{"Enter", Qt::Key_Enter, 0x0D},
        KeyCase{"Shift", Qt::Key_Shift, 0x10}, KeyCase{"Control", Qt::Key_Control, 0x11},
        KeyCase{"Alt", Qt::Key_Alt, 0x12}, KeyCase{"Pause", Qt::Key_Pause, 0x13},
        KeyCase{"CapsLock", Qt::Key_CapsLock, 0x14}, KeyCase{"Escape", Qt::Key_Escape, 0x1B},
        KeyCase{"Space", Qt::Key_Space, 0x20}, KeyCase{"PageUp", Qt::Key_PageUp, 0x21},
        KeyCase{"PageDown", Qt::Key_PageDown, 0x22}, KeyCase{"End", Qt::Key_End, 0x23},
        KeyCase{"Home", Qt::Key_Home, 0x24}, KeyCase{"Left", Qt::Key_Left, 0x25}, KeyCase{"Up", Qt::Key_Up, 0x26},
        KeyCase{"Right", Qt::Key_Right, 0x27}, KeyCase{"Down", Qt::Key_Down, 0x28},
        KeyCase{"Print", Qt::Key_Print, 0x2C}, KeyCase{"Insert", Qt::Key_Insert, 0x2D},
        KeyCase{"Delete", Qt::Key_Delete, 0x2E}, KeyCase{"Help", Qt::Key_Help, 0x2F},
        KeyCase{"Meta", Qt::Key_Meta, 0x5B}, KeyCase{"Menu", Qt::Key_Menu, 0x5D},
        KeyCase{"NumLock", Qt::Key_NumLock, 0x90}, KeyCase{"ScrollLock", Qt::Key_ScrollLock, 0x91},
        // Keys without a code of their own.
        KeyCase{"Unknown", Qt::Key_unknown, 0}, KeyCase{"Exclamation", Qt::Key_Exclam, 0},
        KeyCase{"SmallLetterRange", Qt::Key_A + 0x20, 0}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
