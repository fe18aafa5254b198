#pragma once

#include <optional>
#include <vector>

#include <QColor>
#include <QElapsedTimer>
#include <QTimer>

#include "output/OutputSearch.h"
#include "pane/PaneScreenLayout.h"
#include "pane/PaneSelection.h"

class QPainter;
class QRect;
class QWidget;

// What is drawn over the text: the matches of a search on screen, the
// current one apart, and the selection.
struct PaneMarks {
    std::vector<TextMatch> matches;
    std::optional<TextMatch> current;
    PaneSelection selection;
    QColor highlight;
    QColor highlightedText;
};

// Draws the lines on screen into the pane's viewport, and decides when: the
// first output after a quiet moment (a key's echo, a prompt) is painted at
// once; output that streams in is painted at most once a frame.
class PanePainter
{
public:
    explicit PanePainter(QWidget &viewport);

    // Output arrived: paints now after a quiet moment, else once the frame
    // since the last paint has passed.
    void OutputArrived();
    // Asks for a repaint once the frame since the last one has passed.
    void ScheduleRepaint();
    // The output has paused with all of it taken: a repaint that waits for
    // its frame comes now (once a quarter of a frame has passed since the
    // last), so the end of a stream (an answer in a flood) shows without
    // the wait.
    void OutputPaused();

    // Fills `area` with the background and draws those of `lines` that
    // reach into it (rows `lineSpacing` apart), with `marks`.
    void Paint(QPainter &painter, const QRect &area, QColor background, QColor text,
               const std::vector<LinePlacement> &lines, int lineSpacing, const PaneMarks &marks);

private:
    QWidget &m_viewport;
    QElapsedTimer m_sinceRepaint;
    QElapsedTimer m_sinceOutput; // invalid before the first output
    QElapsedTimer m_sinceBurst;  // since the first output after a quiet moment
    QTimer m_repaintTimer;
};
