#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include <QObject>
#include <QString>
#include <QTimer>

#include "output/OutputSearch.h"
#include "pane/PanePosition.h"

class PaneTranscript;

// Find in the pane: a search of the whole text that runs in slices between
// turns of the event loop (so a large output never freezes the window),
// the current match, and stepping to the next and previous one. It says
// what is to be shown through its signals; the pane selects and scrolls.
class PaneFind : public QObject
{
    Q_OBJECT

public:
    explicit PaneFind(const PaneTranscript &transcript, QObject *parent = nullptr);
    ~PaneFind() override;

    // Starts or changes the search; an empty pattern ends it. A new search
    // starts from `origin` (the top of the screen); typing on keeps it where
    // its current match is.
    void Find(const QString &pattern, MatchCase matchCase, PanePosition origin);
    void FindNext();
    void FindPrevious();
    void End();
    // Forgets the search without a word, before the text it reads goes.
    void Drop();

    // The text was replaced: a search runs again over the new text.
    void TextReplaced();
    // Text was appended: the search takes it in.
    void OutputAdded();

    bool IsComplete() const;
    // "N of M", "N of M so far", "No matches", or empty without a search.
    QString Status() const;
    std::optional<TextMatch> CurrentMatch() const { return m_currentMatch; }
    // Whether a match is being looked at, which output must not scroll away.
    bool HoldsMatch() const { return m_pSearch && m_currentMatch; }
    // The matches that show between `from` and `to` (what is on screen).
    std::vector<TextMatch> MatchesIn(PanePosition from, PanePosition to) const;

Q_SIGNALS:
    // `match` is the current match now: select it and bring it on screen.
    void MatchShown(const TextMatch &match);
    // More of the text was searched: the highlights on screen may have grown.
    void HighlightsChanged();
    void StatusChanged();

private:
    void Start();
    void Step();
    void Show(const TextMatch &match);

    const PaneTranscript &m_transcript;
    std::unique_ptr<OutputSearch> m_pSearch;
    QString m_pattern;
    MatchCase m_matchCase = MatchCase::Insensitive;
    PanePosition m_origin;
    std::optional<TextMatch> m_currentMatch;
    QTimer m_stepTimer;
};
