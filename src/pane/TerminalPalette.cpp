/*
 * Turns a style's colour values into the colours to paint, with the pane's own pair standing in
 * wherever a style names none. ResolveRunColors looks up both sides through TerminalColor and only
 * then applies inverse.
 */
#include "pane/TerminalPalette.h"

#include <array>
#include <utility>

namespace {

// xterm's default 16 colours: eight normal, then eight bright.
constexpr std::array<QRgb, 16> kStandardColors = {
    0x000000, 0xcd0000, 0x00cd00, 0xcdcd00, 0x0000ee, 0xcd00cd, 0x00cdcd, 0xe5e5e5,
    0x7f7f7f, 0xff0000, 0x00ff00, 0xffff00, 0x5c5cff, 0xff00ff, 0x00ffff, 0xffffff,
};

int CubeLevel(std::uint32_t step)
{
    // The steps are uneven: 0 stays 0, 1 jumps to 95, and 5 reaches 255.
    return step == 0 ? 0 : int(55 + 40 * step);
}

QColor IndexedColor(std::uint32_t index)
{
    if (index < 16) {
        return QColor::fromRgb(kStandardColors[index]);
    }
    if (index < 232) {
        const std::uint32_t cube = index - 16;
        // Red is the most significant base-6 digit: index 208 gives cube 192, digits 5, 2, 0, so
        // (255, 135, 0).
        return QColor(CubeLevel(cube / 36), CubeLevel(cube / 6 % 6), CubeLevel(cube % 6));
    }
    if (index < 256) {
        const int level = int(8 + 10 * (index - 232));
        return QColor(level, level, level);
    }
    return QColor();
}

} // namespace

QColor TerminalColor(const TextColor &color, const QColor &paneColor)
{
    switch (color.kind) {
    case TextColor::Kind::Indexed: {
        const QColor indexed = IndexedColor(color.value);
        // An index above 255 comes back invalid and is drawn as Default is.
        return indexed.isValid() ? indexed : paneColor;
    }
    case TextColor::Kind::Rgb:
        return QColor::fromRgb(QRgb(color.value & 0xFFFFFFu));
    case TextColor::Kind::Default:
        break;
    }
    return paneColor;
}

RunColors ResolveRunColors(const TextStyle &style, const QColor &paneText, const QColor &paneBackground)
{
    RunColors colors;
    colors.foreground = TerminalColor(style.foreground, paneText);
    colors.background = TerminalColor(style.background, paneBackground);
    colors.fillsBackground = style.background.kind != TextColor::Kind::Default;
    if (style.flags & TextStyle::Inverse) {
        std::swap(colors.foreground, colors.background);
        // Even two default colours need filling now, as the background is the pane's text colour.
        colors.fillsBackground = true;
    }
    return colors;
}
