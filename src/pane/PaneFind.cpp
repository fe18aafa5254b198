/*
 * Searches a transcript in short slices and keeps track of one current match. Find notes the
 * pattern and where to begin, Start builds a fresh search object, and Step advances it from a
 * timer until it reports completion. Stepping, status and highlight queries read that same object,
 * so they also work on a half-finished search.
 */
#include "pane/PaneFind.h"

#include <chrono>

#include "pane/FindStatusText.h"
#include "pane/PaneTranscript.h"

namespace {

// A search slice between two turns of the event loop.
constexpr std::chrono::nanoseconds kSearchSlice = std::chrono::milliseconds(3);

} // namespace

PaneFind::PaneFind(const PaneTranscript &transcript, QObject *parent)
    : QObject(parent)
    , m_transcript(transcript)
{
    m_stepTimer.setInterval(0);
    connect(&m_stepTimer, &QTimer::timeout, this, &PaneFind::Step);
}

PaneFind::~PaneFind() = default;

void PaneFind::Find(const QString &pattern, MatchCase matchCase, PanePosition origin)
{
    const bool wasSearching = m_pSearch != nullptr;
    m_pattern = pattern;
    m_matchCase = matchCase;
    if (pattern.isEmpty()) {
        End();
        return;
    }
    if (m_currentMatch) {
        m_origin = {m_currentMatch->line, m_currentMatch->start};
    } else if (!wasSearching) {
        m_origin = origin;
    }
    Start();
}

void PaneFind::FindNext()
{
    if (!m_pSearch) {
        return;
    }
    // One column past the start, so a match at column 4 is followed by a lookup from column 5 and
    // is not found again.
    const std::optional<TextMatch> next = m_currentMatch
        ? m_pSearch->Next(m_currentMatch->line, m_currentMatch->start + 1)
        : m_pSearch->Next(m_origin.line, m_origin.column);
    if (next) {
        Show(*next);
    }
}

void PaneFind::FindPrevious()
{
    if (!m_pSearch) {
        return;
    }
    const std::optional<TextMatch> previous = m_currentMatch
        ? m_pSearch->Previous(m_currentMatch->line, m_currentMatch->start)
        : m_pSearch->Previous(m_origin.line, m_origin.column);
    if (previous) {
        Show(*previous);
    }
}

void PaneFind::End()
{
    m_stepTimer.stop();
    m_pSearch.reset();
    m_currentMatch.reset();
    emit HighlightsChanged();
    emit StatusChanged();
}

void PaneFind::Drop()
{
    m_stepTimer.stop();
    m_pSearch.reset();
    m_currentMatch.reset();
}

void PaneFind::TextReplaced()
{
    m_currentMatch.reset();
    if (m_pSearch) {
        Start();
    }
}

void PaneFind::OutputAdded()
{
    // A search still under way has its timer running; only one that had finished needs waking.
    if (m_pSearch && !m_stepTimer.isActive()) {
        m_stepTimer.start();
    }
}

bool PaneFind::IsComplete() const
{
    return m_pSearch && m_pSearch->Complete();
}

QString PaneFind::Status() const
{
    if (!m_pSearch) {
        return QString();
    }
    return FindStatusText(true, m_currentMatch ? m_pSearch->OrdinalOf(*m_currentMatch) : 0,
                          m_pSearch->MatchCount(), m_pSearch->Complete());
}

std::vector<TextMatch> PaneFind::MatchesIn(PanePosition from, PanePosition to) const
{
    if (!m_pSearch || to < from) {
        return {};
    }
    return m_pSearch->MatchesBetween({from.line, from.column}, {to.line, to.column});
}

void PaneFind::Start()
{
    m_currentMatch.reset();
    m_pSearch = std::make_unique<OutputSearch>(m_transcript.Store(), m_transcript.Decoder(),
                                               m_pattern.toStdString(), m_matchCase);
    // The first slice runs here, so an early match is shown before Find returns.
    Step();
}

void PaneFind::Step()
{
    if (!m_pSearch) {
        m_stepTimer.stop();
        return;
    }
    // The timer is settled before any signal goes out, so a slot that ends the search leaves it
    // stopped.
    const bool complete = m_pSearch->Step(kSearchSlice);
    if (complete) {
        m_stepTimer.stop();
    } else if (!m_stepTimer.isActive()) {
        m_stepTimer.start();
    }
    // Retried after each slice until something turns up, which may be long before the search
    // completes.
    if (!m_currentMatch) {
        if (const std::optional<TextMatch> first = m_pSearch->Next(m_origin.line, m_origin.column)) {
            Show(*first);
            return;
        }
    }
    emit HighlightsChanged();
    emit StatusChanged();
}

void PaneFind::Show(const TextMatch &match)
{
    // Set before the signals, so slots that ask for the status see the new match.
    m_currentMatch = match;
    emit MatchShown(match);
    emit StatusChanged();
}
