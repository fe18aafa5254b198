#pragma once

#include <QIcon>
#include <QImage>

class QPainter;
class QRectF;

// The shell's pictures, drawn here rather than shipped as bitmaps: the seven
// toolbar images and icon 128. Both are drawn as vector shapes, so they stay
// sharp at any scale; none needs a font.
namespace ResourceImages {

// Toolbar images, in the order the toolbar's buttons take them.
enum class ToolbarImage {
    BlankPage,
    Diskette,
    Scissors,
    TwoPages,
    ClipboardWithPage,
    Printer,
    QuestionMark,
};
inline constexpr int kToolbarImageCount = 7;

// The size of one toolbar image in device-independent pixels.
inline constexpr int kToolbarImageWidth = 16;
inline constexpr int kToolbarImageHeight = 15;

// The toolbar image `index` (0-based), at normal and double resolution.
QIcon ToolbarIcon(int index);

// Icon 128: a console window with a blue title bar and a dark-grey client
// area holding a prompt and a cursor underscore.
void PaintWixenIcon(QPainter &painter, const QRectF &target);
QImage RenderWixenIcon(int size);
QIcon WixenIcon();

} // namespace ResourceImages
