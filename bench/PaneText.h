#pragma once

#include <cstdint>

#include <QString>

#include "platform/WinTypes.h"

class COutputEdit;

// Reads the output pane's text through the best way the pane offers: its
// line index (LineCount and LineText), which reads any one line of
// gigabytes of output cheaply, or else its whole text.
class PaneText
{
public:
    explicit PaneText(const COutputEdit &pane);

    // Whether the pane reads single lines without taking its whole text.
    bool HasLineIndex() const;
    // The pane's lines, as the pane counts them: the line after the last
    // line end may or may not be counted.
    std::uint64_t LineCount() const;
    QString Line(std::uint64_t index) const;
    // The pane's whole text, each line end as "\n".
    CString Whole() const;

    // Whether the text ends with `text` ("\n" for each line end); cheap for
    // a short `text`, whatever the pane holds.
    bool EndsWith(const QString &text) const;

private:
    const COutputEdit &m_pane;
};
