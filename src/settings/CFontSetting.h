#pragma once

#include "platform/WinTypes.h"

// Where the view's two font settings are kept.
namespace FontEntries {
inline constexpr char kSection[] = "Fonts";
inline constexpr char kConsole[] = "Console"; // the output pane
inline constexpr char kCommand[] = "Command"; // the command box
} // namespace FontEntries

// One persisted font: a logical-font record and the profile section and
// entry it is kept under ("<entry>_Desc" holds the thirteen numbers,
// "<entry>_Name" the face name). It starts from the program's default font
// and takes the stored one when the profile holds a complete description.
class CFontSetting
{
public:
    // Copies both names, puts the default font in place, then loads.
    CFontSetting(const CString &section, const CString &entry);
    virtual ~CFontSetting() = default;

    // The default font: "Lucida Sans Unicode", height -11, normal weight.
    void SetDefault();
    // Adopts the stored font if both entries are there and the description
    // holds thirteen numbers; otherwise the setting stays as it is.
    void Load();
    // Writes both entries.
    void Save();
    // Lets the user pick a font in the font chooser, opened on the current
    // font. TRUE when the user confirmed (the chosen font is then the
    // setting's, in memory only), FALSE when the chooser was cancelled.
    BOOL Choose();

    LOGFONT GetLogFont() const { return m_logFont; }

    // The profile entries of a setting whose base entry is `entry`.
    static CString DescriptionEntry(const CString &entry) { return entry + "_Desc"; }
    static CString NameEntry(const CString &entry) { return entry + "_Name"; }

private:
    LOGFONT m_logFont;
    CString m_section;
    CString m_entry;
};
