#pragma once

#include <cstddef>
#include <string>

#include "TextLines.h"

// The full-screen workload: a program on the alternate screen that writes
// the text workload's 76-character lines at cursor positions, row after row
// of a 24-row screen, as an editor or a monitor redraws; no line ends. The
// child writes it; the harness counts its bytes the same way.
namespace ScreenLines {

inline constexpr int kRows = 24;
inline const std::string kEnter = "\x1b[?1049h\x1b[H\x1b[2J";
inline const std::string kLeave = "\x1b[?1049l";

// Line `index`'s cursor address followed by its text.
inline void AppendLine(unsigned long long index, TextLines &text, std::string &out)
{
    out += "\x1b[" + std::to_string(index % kRows + 1) + ";1H";
    text.AppendLine(out);
    out.pop_back(); // the line end: the next line has an address of its own
}

inline std::size_t LineBytes(unsigned long long index)
{
    return 5 + std::to_string(index % kRows + 1).size() + TextLines::kLineWidth; // ESC [ row ; 1 H
}

} // namespace ScreenLines
