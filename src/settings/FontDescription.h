#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/WinTypes.h"

// The text form of a font's thirteen numbers in the profile:
// "lfHeight:lfWidth:lfEscapement:lfOrientation:lfWeight:lfItalic:lfUnderline:
// lfStrikeOut:lfCharSet:lfOutPrecision:lfClipPrecision:lfQuality:
// lfPitchAndFamily", e.g. "-11:0:0:0:400:0:0:0:0:1:2:0:34". The face name is
// stored apart.

// The record the text describes, read as the C library's sscanf reads it with
// "%d:%d:%d:%d:%d:%d:%d:%d:%d:%d:%d:%d:%d": each number may have leading
// white space and a sign, each separator is one colon, reading stops at the
// first character that does not fit, and anything after the thirteenth
// number is ignored. A number too large for 32 bits keeps its low 32 bits
// (as glibc stores it), and each of the last eight fields its low eight bits.
// Nothing when fewer than thirteen numbers are found. The face name of the
// result is empty.
std::optional<LOGFONT> ParseFontDescription(std::string_view text);

// The thirteen numbers of `logFont` in that form, the byte fields as 0..255.
std::string FormatFontDescription(const LOGFONT &logFont);
