#include "pane/PaneAnnouncer.h"

#include <algorithm>
#include <string>


#include "pane/PaneTranscript.h"

namespace {

// At most this many announcements a second.
constexpr int kIntervalMs = 250;
// The most of the new text one announcement holds.
constexpr std::size_t kMaxBytes = 4096;

} // namespace

PaneAnnouncer::PaneAnnouncer(const PaneTranscript &transcript, std::function<int()> screenLength)
    : m_transcript(transcript)
    , m_screenLength(std::move(screenLength))
    , m_announced(transcript.EndPosition())
    , m_generation(transcript.Generation())
{
    m_timer.setSingleShot(true);
    m_timer.setInterval(kIntervalMs);
    connect(&m_timer, &QTimer::timeout, this, &PaneAnnouncer::Announce);
}

void PaneAnnouncer::OutputAdded()
{
    // Announced whether or not a screen reader listens now (Qt drops what
    // nobody asked for): a few small events a second cost nothing next to
    // the output.
    if (!m_timer.isActive()) {
        m_timer.start();
    }
}

void PaneAnnouncer::TextReplaced()
{
    m_announced = {};
    m_generation = m_transcript.Generation();
    OutputAdded();
}

void PaneAnnouncer::Announce()
{
    const PanePosition end = m_transcript.EndPosition();
    if (m_transcript.Generation() != m_generation || end < m_announced) {
        m_announced = {};
        m_generation = m_transcript.Generation();
    }
    // Only the end matters: the text is read from a few lines back, and
    // from no farther back than what one announcement holds (a line of
    // many megabytes is not read whole). A few bytes more, so that the cut
    // below falls at a character's start.
    PanePosition from = m_announced;
    if (end.line > from.line + 64) {
        from = {end.line - 64, 0};
    }
    const std::uint64_t wanted = kMaxBytes + 4;
    std::uint64_t bytes = 0;
    for (std::uint64_t line = end.line; line > from.line || (line == from.line && bytes < wanted); --line) {
        const std::uint32_t length = line == end.line ? end.column : m_transcript.LineLength(line);
        if (bytes + length >= wanted) {
            from = std::max(from, PanePosition{line, std::uint32_t(length - (wanted - bytes))});
            break;
        }
        bytes += length + 1;
        if (line == from.line) {
            break;
        }
    }
    std::string text = m_transcript.Utf8Between(from, end);
    m_announced = end;
    if (text.size() > kMaxBytes) {
        std::size_t cut = text.size() - kMaxBytes;
        while (cut < text.size() && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) {
            ++cut;
        }
        text.erase(0, cut);
    }
    if (text.empty()) {
        return;
    }
    const QString inserted = QString::fromStdString(text);
    emit Inserted(std::max(m_screenLength() - int(inserted.size()), 0), inserted);
}
