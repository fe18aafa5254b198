#pragma once

#include <cstdint>
#include <functional>

#include <QObject>
#include <QString>
#include <QTimer>

#include "pane/PanePosition.h"

class PaneTranscript;

// What screen readers are to be told of the output that arrived: one "text
// inserted" for all of the output of a quarter of a second (a flood gives a
// few a second, not one per batch), holding at most the last few kilobytes
// of it, which is more than anyone listens to.
class PaneAnnouncer : public QObject
{
    Q_OBJECT

public:
    // `screenLength` gives the length of the text the pane offers screen
    // readers (the lines on screen), where the inserted text ends.
    PaneAnnouncer(const PaneTranscript &transcript, std::function<int()> screenLength);

    // Output was appended.
    void OutputAdded();
    // The text was replaced: what follows is announced from its start.
    void TextReplaced();

Q_SIGNALS:
    // `text` was inserted at `position` of the text on screen.
    void Inserted(int position, const QString &text);

private:
    void Announce();

    const PaneTranscript &m_transcript;
    const std::function<int()> m_screenLength;
    PanePosition m_announced; // the end of the text last announced
    std::uint64_t m_generation = 0;
    QTimer m_timer;
};
