#include "pane/PaneSelector.h"

#include <algorithm>

#include <QApplication>

#include "pane/LineText.h"
#include "pane/PaneTranscript.h"

PaneSelector::PaneSelector(const PaneTranscript &transcript)
    : m_transcript(transcript)
{
}

void PaneSelector::SelectAll()
{
    m_selection.Select({0, 0}, m_transcript.EndPosition());
}

void PaneSelector::MoveCursor(PanePosition position, Extend extend)
{
    if (extend == Extend::ExtendSelection) {
        m_selection.ExtendTo(position);
    } else {
        m_selection.StartAt(position);
    }
}

void PaneSelector::FollowEnd()
{
    if (m_selection.IsEmpty() && !m_bMouseSelecting) {
        m_selection.StartAt(m_transcript.EndPosition());
    }
}

std::string PaneSelector::SelectedUtf8() const
{
    if (m_selection.IsEmpty()) {
        return {};
    }
    return m_transcript.Utf8Between(m_selection.Start(), m_selection.End());
}

void PaneSelector::Press(PanePosition at, QPoint point, Extend extend)
{
    const bool tripleClick = m_doubleClickTime.isValid()
        && m_doubleClickTime.elapsed() < QApplication::doubleClickInterval()
        && (point - m_doubleClickPoint).manhattanLength() < QApplication::startDragDistance();
    m_doubleClickTime.invalidate();
    m_bMouseSelecting = true;
    m_unit = Unit::Character;
    if (tripleClick) {
        m_unit = Unit::Line;
        m_selection.Select({at.line, 0}, {at.line, m_transcript.LineLength(at.line)});
    } else {
        MoveCursor(at, extend);
    }
    m_unitStart = m_selection.Start();
    m_unitEnd = m_selection.End();
}

void PaneSelector::DoubleClick(PanePosition at, QPoint point)
{
    const LineText text(m_transcript.Line(at.line).text);
    const auto [start, end] = text.WordAt(at.column);
    m_selection.Select({at.line, start}, {at.line, end});
    m_unitStart = m_selection.Start();
    m_unitEnd = m_selection.End();
    m_unit = Unit::Word;
    m_bMouseSelecting = true;
    m_doubleClickTime.start();
    m_doubleClickPoint = point;
}

void PaneSelector::Drag(PanePosition at)
{
    if (m_unit == Unit::Character) {
        m_selection.ExtendTo(at);
        return;
    }
    // A selection begun by a double or triple click grows by whole words or
    // lines and keeps the one it began with.
    const bool before = at < m_unitStart;
    if (m_unit == Unit::Word) {
        const auto [start, end] = LineText(m_transcript.Line(at.line).text).WordAt(at.column);
        at.column = before ? start : end;
    } else {
        at.column = before ? 0 : m_transcript.LineLength(at.line);
    }
    if (before) {
        m_selection.Select(m_unitEnd, at);
    } else {
        m_selection.Select(m_unitStart, std::max(at, m_unitEnd));
    }
}

bool PaneSelector::Release()
{
    const bool was = m_bMouseSelecting;
    m_bMouseSelecting = false;
    return was;
}

PanePosition PaneSelector::Stepped(Step step, int page) const
{
    const PanePosition cursor = m_selection.Cursor();
    const std::uint64_t last = m_transcript.LineCount() - 1;
    switch (step) {
    case Step::PreviousCharacter:
        if (cursor.column > 0) {
            return {cursor.line, LineText(m_transcript.Line(cursor.line).text).PreviousCharacter(cursor.column)};
        }
        return cursor.line > 0 ? PanePosition{cursor.line - 1, m_transcript.LineLength(cursor.line - 1)} : cursor;
    case Step::NextCharacter: {
        const LineText text(m_transcript.Line(cursor.line).text);
        if (cursor.column < text.ByteLength()) {
            return {cursor.line, text.NextCharacter(cursor.column)};
        }
        return cursor.line < last ? PanePosition{cursor.line + 1, 0} : cursor;
    }
    case Step::LineAbove:
    case Step::LineBelow: {
        const bool up = step == Step::LineAbove;
        if ((up && cursor.line == 0) || (!up && cursor.line >= last)) {
            return up ? PanePosition{} : m_transcript.EndPosition();
        }
        // The same character column on the line above or below.
        const std::uint64_t line = up ? cursor.line - 1 : cursor.line + 1;
        const LineText from(m_transcript.Line(cursor.line).text);
        const LineText to(m_transcript.Line(line).text);
        return {line, to.ByteOfIndex(from.IndexOfByte(cursor.column))};
    }
    case Step::PageAbove:
    case Step::PageBelow: {
        const std::uint64_t line = step == Step::PageAbove ? cursor.line - std::min<std::uint64_t>(cursor.line, page)
                                                           : std::min(last, cursor.line + page);
        return {line, std::min(cursor.column, m_transcript.LineLength(line))};
    }
    case Step::LineStart:
        return {cursor.line, 0};
    case Step::LineEnd:
        return {cursor.line, m_transcript.LineLength(cursor.line)};
    case Step::TextStart:
        return {};
    case Step::TextEnd:
        return m_transcript.EndPosition();
    }
    return cursor;
}
