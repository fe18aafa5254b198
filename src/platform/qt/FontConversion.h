#pragma once

#include <QFont>

#include "platform/WinTypes.h"

// LOGFONT is the source of truth for every font and the only thing stored;
// these map it onto Qt. A negative lfHeight is the character height in
// pixels; weights map one to one onto Qt 6 weights.

QFont QFontFromLogFont(const LOGFONT &logFont);

// The record for `font`. Fields that a QFont does not carry are taken from
// `previous`, and when `font` is the font that `previous` gives, `previous`
// comes back unchanged, so a font the user did not change round-trips.
LOGFONT LogFontFromQFont(const QFont &font, const LOGFONT &previous);

// Whether `face` names a family installed here (letter case aside).
bool IsFaceInstalled(const std::string &face);

// The record the pane and the command box draw with: `logFont` itself when
// its face is installed; otherwise the same record in the desktop's
// fixed-width face (QFontDatabase::FixedFont), at the stored size, weight
// and style, since console output lines up in columns. The profile keeps
// `logFont`, so a machine that has its face shows it.
LOGFONT DrawnLogFont(const LOGFONT &logFont);
