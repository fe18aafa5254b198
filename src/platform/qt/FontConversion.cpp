#include "platform/qt/FontConversion.h"

#include <algorithm>
#include <cstdint>

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QString>

#include "platform/qt/FaceName.h"

namespace {

// Pitch and family bits of lfPitchAndFamily.
constexpr BYTE kPitchMask = 0x03;
constexpr BYTE kFixedPitch = 0x01;
constexpr BYTE kVariablePitch = 0x02;
constexpr BYTE kFamilyMask = 0xF0;
constexpr BYTE kFamilyDontCare = 0x00;
constexpr BYTE kFamilyRoman = 0x10;
constexpr BYTE kFamilySwiss = 0x20;
constexpr BYTE kFamilyModern = 0x30;
constexpr BYTE kFamilyScript = 0x40;
constexpr BYTE kFamilyDecorative = 0x50;

// lfQuality values that say something about antialiasing.
constexpr BYTE kNonAntialiasedQuality = 3;
constexpr BYTE kAntialiasedQuality = 4;
constexpr BYTE kClearTypeQuality = 5;

// Qt 6 weights run from 1 to 1000, as Windows' do; 0 means "don't care".
constexpr int kMinWeight = 1;
constexpr int kMaxWeight = 1000;

// A stored height is used as it stands, but a damaged profile must not ask
// the font engine for glyphs of millions of pixels.
constexpr std::int64_t kMaxPixelSize = 2048;

int ClampPixelSize(std::int64_t pixels)
{
    return int(std::clamp<std::int64_t>(pixels, 1, kMaxPixelSize));
}

QFont::StyleHint StyleHintOf(BYTE pitchAndFamily)
{
    switch (pitchAndFamily & kFamilyMask) {
    case kFamilyRoman:
        return QFont::Serif;
    case kFamilySwiss:
        return QFont::SansSerif;
    case kFamilyModern:
        return QFont::Monospace;
    case kFamilyScript:
        return QFont::Cursive;
    case kFamilyDecorative:
        return QFont::Decorative;
    default:
        return QFont::AnyStyle;
    }
}

QFont::StyleStrategy StyleStrategyOf(BYTE quality)
{
    switch (quality) {
    case kNonAntialiasedQuality:
        return QFont::NoAntialias;
    case kAntialiasedQuality:
    case kClearTypeQuality:
        return QFont::PreferAntialias;
    default:
        return QFont::PreferDefault;
    }
}

// The antialiasing part of a strategy, the only part a LOGFONT can say.
int AntialiasOf(const QFont &font)
{
    return font.styleStrategy() & (QFont::NoAntialias | QFont::PreferAntialias);
}

// Windows measures a positive lfHeight as the cell height (ascent plus
// descent, internal leading included) and a negative one as the character
// height, which is Qt's pixel size. For a cell height, the pixel size is
// scaled by the ratio the font shows at that size.
int PixelSizeForCellHeight(QFont font, LONG cellHeight)
{
    const int guess = ClampPixelSize(cellHeight);
    font.setPixelSize(guess);
    const int measured = QFontMetrics(font).height();
    if (measured <= 0) {
        return guess;
    }
    return ClampPixelSize((std::int64_t(guess) * guess + measured / 2) / measured);
}

bool SameSize(const QFont &font, const QFont &previous)
{
    if (font.pixelSize() > 0 && font.pixelSize() == previous.pixelSize()) {
        return true;
    }
    if (font.pointSizeF() > 0) {
        if (font.pointSizeF() == previous.pointSizeF()) {
            return true;
        }
        // Font choosers work in whole points: a pixel size that they show
        // rounded and hand back untouched is the same size.
        return previous.pixelSize() > 0 && font.pointSizeF() == font.pointSize()
            && font.pointSize() == QFontInfo(previous).pointSize();
    }
    return false;
}

} // namespace

QFont QFontFromLogFont(const LOGFONT &logFont)
{
    QFont font;
    const std::string face = FaceName(logFont);
    if (!face.empty()) {
        font.setFamily(QString::fromStdString(face));
    }
    font.setStyleHint(StyleHintOf(logFont.lfPitchAndFamily), StyleStrategyOf(logFont.lfQuality));
    if ((logFont.lfPitchAndFamily & kPitchMask) == kFixedPitch) {
        font.setFixedPitch(true);
    }

    if (logFont.lfHeight < 0) {
        font.setPixelSize(ClampPixelSize(-std::int64_t(logFont.lfHeight)));
    } else if (logFont.lfHeight > 0) {
        font.setPixelSize(PixelSizeForCellHeight(font, logFont.lfHeight));
    }
    // A height of 0 keeps the application's default size.

    if (logFont.lfWeight != 0) {
        font.setWeight(QFont::Weight(std::clamp<LONG>(logFont.lfWeight, kMinWeight, kMaxWeight)));
    }
    font.setItalic(logFont.lfItalic != 0);
    font.setUnderline(logFont.lfUnderline != 0);
    font.setStrikeOut(logFont.lfStrikeOut != 0);
    return font;
}

LOGFONT LogFontFromQFont(const QFont &font, const LOGFONT &previous)
{
    // Each field is rewritten only where `font` differs from the font that
    // `previous` gives, so what a QFont cannot say (a cell height, weight 0,
    // italic stored as 255, the character set) survives a change elsewhere.
    const QFont before = QFontFromLogFont(previous);
    LOGFONT result = previous;
    if (font == before) {
        return result;
    }

    if (!SameSize(font, before)) {
        const int pixels = font.pixelSize() > 0 ? font.pixelSize() : QFontInfo(font).pixelSize();
        result.lfHeight = -ClampPixelSize(pixels);
    }
    if (font.weight() != before.weight()) {
        result.lfWeight = font.weight();
    }
    if (font.italic() != before.italic()) {
        result.lfItalic = font.italic() ? 1 : 0;
    }
    if (font.underline() != before.underline()) {
        result.lfUnderline = font.underline() ? 1 : 0;
    }
    if (font.strikeOut() != before.strikeOut()) {
        result.lfStrikeOut = font.strikeOut() ? 1 : 0;
    }
    if (font.family() != before.family()) {
        SetFaceName(result, font.family().toStdString());
        // The family bits describe the new face now, as far as Qt knows it.
        const bool fixed = QFontInfo(font).fixedPitch();
        result.lfPitchAndFamily = fixed ? BYTE(kFixedPitch | kFamilyModern)
                                        : BYTE(kVariablePitch | kFamilyDontCare);
    }
    if (AntialiasOf(font) != AntialiasOf(before)) {
        if (font.styleStrategy() & QFont::NoAntialias) {
            result.lfQuality = kNonAntialiasedQuality;
        } else if (font.styleStrategy() & QFont::PreferAntialias) {
            result.lfQuality = kAntialiasedQuality;
        } else {
            result.lfQuality = DEFAULT_QUALITY;
        }
    }
    return result;
}

bool IsFaceInstalled(const std::string &face)
{
    return !face.empty() && QFontDatabase::hasFamily(QString::fromStdString(face));
}

LOGFONT DrawnLogFont(const LOGFONT &logFont)
{
    if (IsFaceInstalled(FaceName(logFont))) {
        return logFont;
    }
    LOGFONT drawn = logFont;
    // The family fontconfig gives for the desktop's fixed font ("monospace"
    // is only an alias), so the record names a face that is there.
    const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    SetFaceName(drawn, QFontInfo(fixed).family().toStdString());
    drawn.lfPitchAndFamily = BYTE(kFixedPitch | kFamilyModern);
    return drawn;
}
