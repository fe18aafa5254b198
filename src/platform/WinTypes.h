#pragma once

// The few Windows types and constants that the program's interfaces are
// written in. They keep their Windows sizes and values so that stored data
// (colours, font descriptions) and the program's logic read the same as on
// the platform the program was first written for.

#include <cstdint>
#include <string>

using BOOL = int;
using DWORD = std::uint32_t;
using UINT = std::uint32_t;
using LONG = std::int32_t;
using BYTE = std::uint8_t;
using COLORREF = std::uint32_t; // 0x00BBGGRR, red in the low byte
using CString = std::string;    // 8-bit text; the child's bytes are UTF-8

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif


constexpr COLORREF RGB(BYTE red, BYTE green, BYTE blue)
{
    return COLORREF(red) | (COLORREF(green) << 8) | (COLORREF(blue) << 16);
}
constexpr BYTE GetRValue(COLORREF color) { return BYTE(color & 0xFF); }
constexpr BYTE GetGValue(COLORREF color) { return BYTE((color >> 8) & 0xFF); }
constexpr BYTE GetBValue(COLORREF color) { return BYTE((color >> 16) & 0xFF); }

// The colour picker's automatic entry. Any value whose high byte is 0xFF shows
// as the toolkit's default colour for the role it is used in.
constexpr COLORREF CLR_AUTOMATIC = 0xFF000000;

// The logical-font record: thirteen numeric fields and a 32-byte face name.
constexpr int LF_FACESIZE = 32;
struct LOGFONT {
    LONG lfHeight = 0;
    LONG lfWidth = 0;
    LONG lfEscapement = 0;
    LONG lfOrientation = 0;
    LONG lfWeight = 0;
    BYTE lfItalic = 0;
    BYTE lfUnderline = 0;
    BYTE lfStrikeOut = 0;
    BYTE lfCharSet = 0;
    BYTE lfOutPrecision = 0;
    BYTE lfClipPrecision = 0;
    BYTE lfQuality = 0;
    BYTE lfPitchAndFamily = 0;
    char lfFaceName[LF_FACESIZE] = {};
};

// Font weights, character sets, precisions and pitch flags used by the program.
constexpr LONG FW_NORMAL = 400;
constexpr BYTE ANSI_CHARSET = 0;
constexpr BYTE DEFAULT_CHARSET = 1;
constexpr BYTE OUT_STRING_PRECIS = 1;
constexpr BYTE CLIP_STROKE_PRECIS = 2;
constexpr BYTE DEFAULT_QUALITY = 0;
constexpr BYTE VARIABLE_PITCH = 0x02;
constexpr BYTE FF_SWISS = 0x20;

// Dialog results.
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
