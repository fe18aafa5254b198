#pragma once

#include <memory>

#include "pane/PanePosition.h"
#include "pane/SelectionText.h"
#include "platform/qt/SelectionReader.h"

class PaneTranscript;

// The pane's text from one place to another, read for an X selection in
// the slices SelectionText makes.
class PaneSelectionReader : public SelectionReader
{
public:
    PaneSelectionReader(const PaneTranscript &transcript, PanePosition from, PanePosition to);

    // A source of readers of [from, to) while the pane's text stays what
    // it is now; once it is cleared or replaced, there is nothing to read.
    static SelectionSource Source(const PaneTranscript &transcript, PanePosition from, PanePosition to);

    std::uint64_t Size() const override { return m_text.Size(); }
    Progress Read(std::chrono::nanoseconds budget, QByteArray &out, qsizetype limit) override;

private:
    SelectionText m_text;
};
