/*
 * Translates Qt key codes to Windows virtual-key codes without keeping state: function keys by
 * offset, digits and letters unchanged, and the other supported keys through a table.
 */
#include "platform/qt/VirtualKeys.h"

#include <Qt>

namespace {

// Several Qt keys may share one virtual key (Tab and Backtab both give 0x09), so the table cannot
// be reversed to a single Qt key.
struct KeyMapping {
    int qtKey;
    UINT virtualKey;
};

// Keys without a simple arithmetic relation between the two codes.
constexpr KeyMapping kNamedKeys[] = {
    {Qt::Key_Backspace, VK_BACK},
    {Qt::Key_Tab, 0x09},
    {Qt::Key_Backtab, 0x09},
    {Qt::Key_Clear, 0x0C},
    {Qt::Key_Return, VK_RETURN},
    {Qt::Key_Enter, VK_RETURN},
    {Qt::Key_Shift, 0x10},
    {Qt::Key_Control, 0x11},
    {Qt::Key_Alt, 0x12},
    {Qt::Key_Pause, 0x13},
    {Qt::Key_CapsLock, 0x14},
    {Qt::Key_Escape, 0x1B},
    {Qt::Key_Space, 0x20},
    {Qt::Key_PageUp, 0x21},
    {Qt::Key_PageDown, 0x22},
    {Qt::Key_End, 0x23},
    {Qt::Key_Home, 0x24},
    {Qt::Key_Left, 0x25},
    {Qt::Key_Up, 0x26},
    {Qt::Key_Right, 0x27},
    {Qt::Key_Down, 0x28},
    {Qt::Key_Print, 0x2C},
    {Qt::Key_Insert, 0x2D},
    {Qt::Key_Delete, VK_DELETE},
    {Qt::Key_Help, 0x2F},
    {Qt::Key_Meta, 0x5B},
    {Qt::Key_Menu, 0x5D},
    {Qt::Key_NumLock, 0x90},
    {Qt::Key_ScrollLock, 0x91},
};

} // namespace

UINT VirtualKeyFromQtKey(int qtKey)
{
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24) {
        // Both ranges run consecutively, so Key_F5, four past Key_F1, gives 0x70 + 4 = 0x74.
        return VK_F1 + UINT(qtKey - Qt::Key_F1);
    }
    if ((qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) || (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z)) {
        // Qt's codes for these are their ASCII characters, as the virtual keys are.
        return UINT(qtKey);
    }
    // Each Qt key is listed once, so the order of entries does not affect the result.
    for (const KeyMapping &mapping : kNamedKeys) {
        if (mapping.qtKey == qtKey) {
            return mapping.virtualKey;
        }
    }
    // Punctuation such as Key_Comma, and F25 upwards, end here.
    return 0;
}
