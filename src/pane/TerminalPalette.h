#pragma once

#include <QColor>

#include "output/StyledLine.h"

// The colours a run of terminal text is drawn in, over the pane's own pair.
struct RunColors {
    QColor foreground;
    QColor background;
    // False when the background is the pane's own, so the run need not fill it.
    bool fillsBackground = false;

    friend bool operator==(const RunColors &, const RunColors &) = default;
};

// The colour of a terminal colour value: the 16 standard colours in xterm's
// palette, the 6x6x6 cube and the grey ramp for 16-255, 24-bit RGB as given;
// `paneColor` for Default.
QColor TerminalColor(const TextColor &color, const QColor &paneColor);

// A style's colours over the pane's text and background colours, inverse
// applied (an inverse run of default colours shows the pane's pair swapped).
RunColors ResolveRunColors(const TextStyle &style, const QColor &paneText, const QColor &paneBackground);
