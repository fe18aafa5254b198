#pragma once

#include <QColor>
#include <QPalette>

#include "platform/WinTypes.h"

// System colour indexes the program reads.
constexpr int COLOR_WINDOW = 5;      // QPalette::Base
constexpr int COLOR_WINDOWTEXT = 8;  // QPalette::Text
constexpr int COLOR_BTNFACE = 15;    // QPalette::Button

// The system colour `index` read from the application palette, as a COLORREF.
COLORREF GetSysColor(int index);

// The colour to show for `color` in a widget's `role`: the COLORREF's own
// colour, or the application palette's default for the role when the high
// byte is 0xFF (the colour picker's automatic entry, 0xFF000000).
QColor QColorFromColorRef(COLORREF color, QPalette::ColorRole role);

// The COLORREF of an opaque colour (alpha dropped).
COLORREF ColorRefFromQColor(const QColor &color);
