#include "pane/SelectionText.h"

#include <algorithm>
#include <string_view>

#include "pane/PaneTranscript.h"

SelectionText::SelectionText(const PaneTranscript &transcript, PanePosition from, PanePosition to)
    : m_transcript(transcript)
    , m_from(from)
    , m_to(to)
    , m_generation(transcript.Generation())
    , m_nextLine(from.line)
    , m_bDone(!(from < to))
{
}

bool SelectionText::Step(std::chrono::nanoseconds budget, QByteArray &out)
{
    if (m_bDone || m_bLost) {
        return m_bDone;
    }
    if (m_transcript.Generation() != m_generation) {
        m_bLost = true;
        return false;
    }
    const auto until = std::chrono::steady_clock::now() + budget;
    int sinceCheck = 0;
    m_transcript.VisitLineTexts(m_nextLine, [&](std::uint64_t index, std::string_view line) {
        const std::size_t start = index == m_from.line ? std::min<std::size_t>(m_from.column, line.size()) : 0;
        const std::size_t end = index == m_to.line ? std::min<std::size_t>(m_to.column, line.size()) : line.size();
        if (end > start) {
            out.append(line.data() + start, qsizetype(end - start));
        }
        if (index != m_to.line) {
            out.append('\n');
        }
        m_nextLine = index + 1;
        if (index >= m_to.line) {
            m_bDone = true;
            return false;
        }
        // The clock is read now and then, not for every short line.
        if (++sinceCheck >= 256 || line.size() > 65536) {
            sinceCheck = 0;
            return std::chrono::steady_clock::now() < until;
        }
        return true;
    });
    if (m_nextLine >= m_transcript.LineCount()) {
        m_bDone = true;
    }
    return m_bDone;
}

double SelectionText::Progress() const
{
    const std::uint64_t lines = m_to.line - m_from.line + 1;
    return m_bDone ? 1.0 : double(m_nextLine - m_from.line) / double(lines);
}
