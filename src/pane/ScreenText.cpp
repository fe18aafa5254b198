#include "pane/ScreenText.h"

#include <algorithm>

#include "pane/COutputEdit.h"

ScreenText::ScreenText(const COutputEdit &pane)
{
    for (const std::uint64_t index : pane.LinesOnScreen()) {
        if (!m_lines.empty()) {
            m_text.append(QLatin1Char('\n'));
        }
        Line line;
        line.index = index;
        line.offset = int(m_text.size());
        line.text = LineText(pane.LineText(index).toStdString());
        m_text.append(line.text.Text());
        m_lines.push_back(std::move(line));
    }
}

int ScreenText::OffsetOf(PanePosition position) const
{
    if (m_lines.empty() || position.line < m_lines.front().index) {
        return 0;
    }
    if (position.line > m_lines.back().index) {
        return int(m_text.size());
    }
    const Line &line = m_lines[std::size_t(position.line - m_lines.front().index)];
    return line.offset + line.text.IndexOfByte(position.column);
}

PanePosition ScreenText::PositionOf(int offset) const
{
    if (m_lines.empty()) {
        return {};
    }
    const auto after = std::upper_bound(m_lines.begin(), m_lines.end(), offset,
                                        [](int at, const Line &line) { return at < line.offset; });
    const Line &line = after == m_lines.begin() ? m_lines.front() : *(after - 1);
    return {line.index, line.text.ByteOfIndex(std::max(offset - line.offset, 0))};
}
