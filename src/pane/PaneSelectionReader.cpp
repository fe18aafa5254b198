/*
 * Reads a span of the transcript in slices through SelectionText; Source makes a new reader at
 * each call while the text's generation is unchanged.
 */
#include "pane/PaneSelectionReader.h"

#include "pane/PaneTranscript.h"

PaneSelectionReader::PaneSelectionReader(const PaneTranscript &transcript, PanePosition from, PanePosition to)
    : m_text(transcript, from, to)
{
}

SelectionSource PaneSelectionReader::Source(const PaneTranscript &transcript, PanePosition from, PanePosition to)
{
    const std::uint64_t generation = transcript.Generation();
    // The closure holds the transcript by reference, so the transcript must outlive it.
    return [&transcript, from, to, generation]() -> std::unique_ptr<SelectionReader> {
        if (transcript.Generation() != generation) {
            return nullptr;
        }
        return std::make_unique<PaneSelectionReader>(transcript, from, to);
    };
}

SelectionReader::Progress PaneSelectionReader::Read(std::chrono::nanoseconds budget, QByteArray &out, qsizetype limit)
{
    // False means unfinished, so Lost tells whether reading can go on.
    if (m_text.Step(budget, out, limit)) {
        return Progress::Done;
    }
    return m_text.Lost() ? Progress::Lost : Progress::More;
}
