#pragma once

#include "platform/WinTypes.h"

// A text colour over a background colour: the command box's pair, and each
// of the output pane's two.
struct ColorPair {
    COLORREF text = 0;
    COLORREF background = 0;

    friend bool operator==(const ColorPair &, const ColorPair &) = default;
};

// The output pane's colours: one pair while it has not the keyboard focus,
// one while it has.
struct PaneColors {
    ColorPair normal;
    ColorPair focused;

    friend bool operator==(const PaneColors &, const PaneColors &) = default;
};

// The seven colours of the console window as the profile keeps them in the
// "Colors" section, in the order of their entries. Each is a COLORREF stored
// as its 32-bit number, never validated or clamped (0xFF000000 is the colour
// picker's automatic entry and passes through unchanged).
struct ConsoleColors {
    COLORREF consoleBackground = RGB(0, 0, 0);            // output pane, unfocused
    COLORREF consoleText = RGB(255, 255, 255);
    COLORREF consoleFocusBackground = RGB(200, 200, 200); // output pane, focused
    COLORREF consoleFocusText = RGB(128, 0, 0);
    COLORREF commandBackground = RGB(255, 255, 204);      // command box
    COLORREF commandText = RGB(0, 0, 0);
    COLORREF form = 0;                                    // the form behind them

    friend bool operator==(const ConsoleColors &, const ConsoleColors &) = default;
};

// The section and its entries. The focused text is written as
// "Console focus Text" and read as "Console focus text": one entry, since
// names are matched without regard to case.
namespace ColorEntries {
inline constexpr char kSection[] = "Colors";
inline constexpr char kConsoleBackground[] = "Console background";
inline constexpr char kConsoleText[] = "Console text";
inline constexpr char kConsoleFocusBackground[] = "Console focus background";
inline constexpr char kConsoleFocusTextRead[] = "Console focus text";
inline constexpr char kConsoleFocusTextWritten[] = "Console focus Text";
inline constexpr char kCommandBackground[] = "Command background";
inline constexpr char kCommandText[] = "Command text";
inline constexpr char kForm[] = "Form";
} // namespace ColorEntries

// Reads the seven entries, in the order above; a missing one gives its
// default, and the form's default is `defaultForm` (the caller's system
// button-face colour).
ConsoleColors LoadConsoleColors(COLORREF defaultForm);

// Writes the seven entries, in the order above.
void SaveConsoleColors(const ConsoleColors &colors);
