#include "pane/PanePainter.h"

#include <climits>

#include <QList>
#include <QPainter>
#include <QRect>
#include <QTextLayout>
#include <QWidget>

namespace {

// At most one repaint per frame of a 60 Hz screen while output streams.
constexpr qint64 kFrameMs = 16;
// Output that follows the last by less than this is part of a stream.
constexpr qint64 kQuietMs = kFrameMs;
// The least time between two paints when a stream pauses: a program that
// writes in bursts with short pauses is painted at most this often.
constexpr qint64 kPausedFrameMs = kFrameMs / 4;

QColor MatchColor()
{
    return QColor(255, 225, 90);
}

QColor CurrentMatchColor()
{
    return QColor(255, 150, 50);
}

} // namespace

PanePainter::PanePainter(QWidget &viewport)
    : m_viewport(viewport)
{
    m_repaintTimer.setSingleShot(true);
    // A coarse timer may fire a twentieth of its interval late: the frame
    // cap sets how late output shows.
    m_repaintTimer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&m_repaintTimer, &QTimer::timeout, &m_viewport, [this] { m_viewport.update(); });
    m_sinceRepaint.start();
}

void PanePainter::OutputArrived()
{
    if (!m_sinceOutput.isValid() || m_sinceOutput.elapsed() >= kQuietMs) {
        m_sinceBurst.start();
    }
    m_sinceOutput.start();
    // The first frame of output after a quiet moment (a command's echo, the
    // terminal's and the program's, its answer, the prompt) is painted as
    // it comes, before the event loop turns again; output that goes on for
    // longer is a stream and takes the frame cap.
    if (m_sinceBurst.elapsed() < kFrameMs && !m_repaintTimer.isActive()) {
        m_viewport.repaint();
        return;
    }
    ScheduleRepaint();
}

void PanePainter::ScheduleRepaint()
{
    if (m_repaintTimer.isActive()) {
        return;
    }
    const qint64 wait = kFrameMs - m_sinceRepaint.elapsed();
    if (wait <= 0) {
        m_viewport.update();
    } else {
        m_repaintTimer.start(int(wait));
    }
}

void PanePainter::OutputPaused()
{
    if (!m_repaintTimer.isActive()) {
        return;
    }
    const qint64 wait = kPausedFrameMs - m_sinceRepaint.elapsed();
    if (wait > 0) {
        if (m_repaintTimer.remainingTime() > wait) {
            m_repaintTimer.start(int(wait));
        }
        return;
    }
    m_repaintTimer.stop();
    m_viewport.repaint();
}

void PanePainter::Paint(QPainter &painter, const QRect &area, QColor background, QColor text,
                        const std::vector<LinePlacement> &lines, int lineSpacing, const PaneMarks &marks)
{
    m_sinceRepaint.restart();
    painter.fillRect(area, background);
    painter.setPen(text);
    for (const LinePlacement &placement : lines) {
        const LaidOutLine &line = *placement.layout;
        // After a scroll only the rows that came in are painted.
        if (placement.y + line.rows * lineSpacing <= area.top() || placement.y > area.bottom()) {
            continue;
        }
        QList<QTextLayout::FormatRange> ranges;
        for (const TextMatch &match : marks.matches) {
            if (match.line != placement.line) {
                continue;
            }
            QTextLayout::FormatRange range;
            range.start = line.IndexOf(match.start);
            range.length = line.IndexOf(match.start + match.length) - range.start;
            if (range.length <= 0) {
                continue;
            }
            const bool current = marks.current && marks.current->line == match.line
                && marks.current->start == match.start;
            range.format.setBackground(current ? CurrentMatchColor() : MatchColor());
            range.format.setForeground(QColor(Qt::black));
            ranges.append(range);
        }
        const PaneSelection::Range selected = marks.selection.InLine(placement.line, UINT32_MAX);
        if (selected.end > selected.start && line.IndexOf(selected.end) > line.IndexOf(selected.start)) {
            QTextLayout::FormatRange range;
            range.start = line.IndexOf(selected.start);
            range.length = line.IndexOf(selected.end) - range.start;
            range.format.setBackground(marks.highlight);
            range.format.setForeground(marks.highlightedText);
            ranges.append(range);
        }
        line.layout.draw(&painter, QPointF(0, placement.y), ranges);
    }
}
