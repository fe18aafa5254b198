/*
 * Lets gtest assertions such as EXPECT_EQ work on LOGFONT values: the comparison decides the
 * result, and on a mismatch the printer writes the numeric fields in the order used by the default
 * record's comment, then the quoted face name.
 */
#pragma once

// Comparing and printing LOGFONT records in tests, and the program's default
// record spelled out field by field.

#include <cstring>
#include <ostream>

#include "platform/WinTypes.h"
#include "platform/qt/FaceName.h"

inline bool operator==(const LOGFONT &a, const LOGFONT &b)
{
    // The face name is compared over all LF_FACESIZE bytes, not up to its terminator, so two
    // records that print alike still differ if bytes after the end of the name differ.
    return a.lfHeight == b.lfHeight && a.lfWidth == b.lfWidth && a.lfEscapement == b.lfEscapement
        && a.lfOrientation == b.lfOrientation && a.lfWeight == b.lfWeight
        && a.lfItalic == b.lfItalic && a.lfUnderline == b.lfUnderline
        && a.lfStrikeOut == b.lfStrikeOut && a.lfCharSet == b.lfCharSet
        && a.lfOutPrecision == b.lfOutPrecision && a.lfClipPrecision == b.lfClipPrecision
        && a.lfQuality == b.lfQuality && a.lfPitchAndFamily == b.lfPitchAndFamily
        && std::memcmp(a.lfFaceName, b.lfFaceName, LF_FACESIZE) == 0;
}

// gtest prints records with this.
inline void PrintTo(const LOGFONT &f, std::ostream *out)
{
    *out << f.lfHeight << ':' << f.lfWidth << ':' << f.lfEscapement << ':' << f.lfOrientation
         << ':' << f.lfWeight << ':' << int(f.lfItalic) << ':' << int(f.lfUnderline) << ':'
         << int(f.lfStrikeOut) << ':' << int(f.lfCharSet) << ':' << int(f.lfOutPrecision) << ':'
         << int(f.lfClipPrecision) << ':' << int(f.lfQuality) << ':' << int(f.lfPitchAndFamily)
         << " \"" << FaceName(f) << '"';
}

// "Lucida Sans Unicode", -11:0:0:0:400:0:0:0:0:1:2:0:34.
inline LOGFONT DefaultLogFontRecord()
{
    LOGFONT f;
    f.lfHeight = -11;
    f.lfWeight = 400;
    f.lfCharSet = 0;
    f.lfOutPrecision = 1;
    f.lfClipPrecision = 2;
    f.lfQuality = 0;
    // 0x22 is the 34 that ends the printed form.
    f.lfPitchAndFamily = 0x22;
    SetFaceName(f, "Lucida Sans Unicode");
    return f;
}

// A test-case name made of letters, digits and underscores.
template<typename String>
String TestNameOf(String name)
{
    // Works on the by-value copy, so the caller's string stays unchanged. "Sans-11 b" becomes
    // "Sans_11_b", but "a-b" and "a b" both become "a_b", and gtest needs distinct names within a
    // suite.
    for (auto &c : name) {
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) {
            c = '_';
        }
    }
    return name;
}
