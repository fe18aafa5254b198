#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/WinTypes.h"

// The text of a profile file: "[Section]" lines, "entry=value" lines below
// them, and everything else (comments, blank lines, damaged lines) kept as it
// stands. Section and entry names are matched without regard to ASCII case
// and keep the spelling they were first written with.
//
// What cannot be read counts as missing: a "[Section" line without its
// bracket starts a section that no name matches, so the entries below it are
// not taken for another section's; a line with no "=" is no entry. The first
// entry found wins when a name occurs twice, also across repeated sections.
class ProfileDocument
{
public:
    explicit ProfileDocument(std::string_view text = {});

    // The stored value of `entry` in `section`, with its escapes undone;
    // nothing when the entry is missing.
    std::optional<std::string> Value(std::string_view section, std::string_view entry) const;

    // Sets `entry` in `section` to `value`: the existing line when there is
    // one, else a new line at the end of the section, else a new section at
    // the end of the text. Names must pass IsValidName.
    void SetValue(std::string_view section, std::string_view entry, std::string_view value);

    // The whole text, one line per line, each ended by "\n".
    std::string Text() const;

    // A name that can be written and read back as itself: not empty, no
    // control characters, no blanks at either end, no "=" (which would end an
    // entry name) and no "]" (which would end a section name), and not
    // starting with "[", ";" or "#" (a section line or a comment).
    static bool IsValidName(std::string_view name);

private:
    enum class Kind { Other, Section, Entry };
    struct Line {
        std::string text;
        Kind kind = Kind::Other;
        std::string name;           // section or entry name, blanks trimmed
        bool readable = true;       // for a section line: it has its bracket
        std::size_t valueStart = 0; // for an entry line: where the value starts
    };

    static Line ParseLine(std::string text);
    static std::string EntryText(std::string_view key, std::string_view value);

    std::vector<Line> m_lines;
    bool m_bByteOrderMark = false; // the file began with one, and keeps it
};

// The integer an entry's value holds: decimal, with an optional sign and
// blanks around it, from -2147483648 to 4294967295, so that both the signed
// and the unsigned spelling of a 32-bit pattern read back as that pattern.
// Nothing for any other text.
std::optional<UINT> ParseProfileInteger(std::string_view text);

// Values are stored on one line: backslash, line breaks, tabs and blanks at
// either end are escaped ("\\", "\n", "\r", "\t", "\s"), so any text reads
// back as it was written. An unknown escape reads as it stands.
std::string EscapeProfileValue(std::string_view value);
std::string UnescapeProfileValue(std::string_view stored);
