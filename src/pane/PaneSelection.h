#pragma once

#include "pane/PanePosition.h"

// The pane's selection: an anchor where it began and the end that moves with
// the mouse or the keys. Empty when the two meet.
class PaneSelection
{
public:
    void Clear() { m_anchor = m_cursor = {}; }
    // Starts a new selection at `position` (nothing selected yet).
    void StartAt(PanePosition position) { m_anchor = m_cursor = position; }
    void Select(PanePosition anchor, PanePosition cursor)
    {
        m_anchor = anchor;
        m_cursor = cursor;
    }
    // Moves the free end; the anchor stays.
    void ExtendTo(PanePosition position) { m_cursor = position; }

    bool IsEmpty() const { return m_anchor == m_cursor; }
    PanePosition Anchor() const { return m_anchor; }
    PanePosition Cursor() const { return m_cursor; }
    PanePosition Start() const { return m_anchor < m_cursor ? m_anchor : m_cursor; }
    PanePosition End() const { return m_anchor < m_cursor ? m_cursor : m_anchor; }

    // The selected bytes [start, end) of line `line` whose text is `length`
    // bytes long; start == end when the line holds none of the selection.
    struct Range {
        std::uint32_t start = 0;
        std::uint32_t end = 0;
    };
    Range InLine(std::uint64_t line, std::uint32_t length) const;

private:
    PanePosition m_anchor;
    PanePosition m_cursor;
};
