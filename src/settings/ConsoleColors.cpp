/*
 * Moves the console window's colours between a ConsoleColors record and the profile, one integer
 * entry per colour. Loading and saving both pass through two small helpers that fix the section
 * and convert between COLORREF and int.
 */
#include "settings/ConsoleColors.h"

#include "platform/Profile.h"

namespace {

COLORREF ReadColor(const char *entry, COLORREF defaultColor)
{
    // The conversion to int keeps the bit pattern: a default of 0xFF000000 goes in as -16777216
    // and comes back as the same COLORREF.
    return GetProfileInt(ColorEntries::kSection, entry, int(defaultColor));
}

void WriteColor(const char *entry, COLORREF color)
{
    WriteProfileInt(ColorEntries::kSection, entry, int(color));
}

} // namespace

ConsoleColors LoadConsoleColors(COLORREF defaultForm)
{
    using namespace ColorEntries;
    // An untouched record supplies the fallbacks, so six defaults live only in the struct's
    // initialisers; the form's depends on the caller.
    const ConsoleColors defaults;
    ConsoleColors colors;
    colors.consoleBackground = ReadColor(kConsoleBackground, defaults.consoleBackground);
    colors.consoleText = ReadColor(kConsoleText, defaults.consoleText);
    colors.consoleFocusBackground = ReadColor(kConsoleFocusBackground, defaults.consoleFocusBackground);
    colors.consoleFocusText = ReadColor(kConsoleFocusTextRead, defaults.consoleFocusText);
    colors.commandBackground = ReadColor(kCommandBackground, defaults.commandBackground);
    colors.commandText = ReadColor(kCommandText, defaults.commandText);
    colors.form = ReadColor(kForm, defaultForm);
    return colors;
}

void SaveConsoleColors(const ConsoleColors &colors)
{
    using namespace ColorEntries;
    WriteColor(kConsoleBackground, colors.consoleBackground);
    WriteColor(kConsoleText, colors.consoleText);
    WriteColor(kConsoleFocusBackground, colors.consoleFocusBackground);
    WriteColor(kConsoleFocusTextWritten, colors.consoleFocusText);
    WriteColor(kCommandBackground, colors.commandBackground);
    WriteColor(kCommandText, colors.commandText);
    WriteColor(kForm, colors.form);
}
