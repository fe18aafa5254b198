/*
 * Turns mouse presses, drags and key steps into changes of one selection over the transcript.
 * Press or DoubleClick sets the unit and the span the selection began with, Drag grows from that
 * span, and Release ends the gesture. Stepped only works out where a key would take the cursor,
 * and MoveCursor applies a position. Columns are bytes, so the helpers at the top translate to and
 * from UTF-16 units and read just part of a long line.
 */
#include "pane/PaneSelector.h"

#include <algorithm>

#include <QApplication>

#include "pane/LineText.h"
#include "pane/PaneTranscript.h"

namespace {

// A line up to this long is read whole for stepping and words; a longer
// one only around the place asked about.
constexpr std::uint32_t kWholeLineBytes = 64 * 1024;
// How far around a place of a long line a word is looked for.
constexpr std::uint32_t kWordReach = 64 * 1024;

// Part of line `line` around byte `column`: its text from byte `base` on.
struct TextAround {
    std::uint32_t base = 0;
    LineText text;
};

// Callers subtract `base` from a column before asking the text and add it to the answer. For a
// line of 200000 bytes, column 100000 and reach 65536, the slice starts at 34464 and holds up to
// 131072 bytes.
TextAround Around(const PaneTranscript &transcript, std::uint64_t line, std::uint32_t column, std::uint32_t reach)
{
    const std::uint32_t length = transcript.LineLength(line);
    if (length <= kWholeLineBytes) {
        return {0, LineText(transcript.Line(line).text)};
    }
    const std::uint32_t from = column > reach ? column - reach : 0;
    const std::string text = transcript.LineSlice(line, from, std::uint64_t(reach) * 2).text;
    // From a character's start.
    std::size_t skip = 0;
    // A UTF-8 character has at most three continuation bytes, so the skip stops there even in
    // malformed text.
    while (from > 0 && skip < 3 && skip < text.size() && (static_cast<unsigned char>(text[skip]) & 0xC0) == 0x80) {
        ++skip;
    }
    return {std::uint32_t(from + skip), LineText(std::string_view(text).substr(skip))};
}

// The UTF-16 units of line `line` before byte `column`, and the byte where
// `units` units of it end: a long line is counted piece by piece.
std::uint64_t UnitsBefore(const PaneTranscript &transcript, std::uint64_t line, std::uint32_t column)
{
    if (transcript.LineLength(line) <= kWholeLineBytes) {
        return std::uint64_t(LineText(transcript.Line(line).text).IndexOfByte(column));
    }
    std::uint64_t units = 0;
    transcript.VisitLinePieces(line, 0, [&](std::string_view piece, std::uint64_t offset) {
        const std::size_t end = std::size_t(std::min<std::uint64_t>(piece.size(), column > offset ? column - offset : 0));
        for (std::size_t i = 0; i < end; ++i) {
            const auto byte = static_cast<unsigned char>(piece[i]);
            // Continuation bytes count nothing; a lead byte from 0xF0 up begins a four-byte
            // character, which takes two UTF-16 units. Characters of 1, 2 and 4 bytes thus make 1
            // + 1 + 2 = 4 units.
            units += (byte & 0xC0) != 0x80 ? (byte >= 0xF0 ? 2 : 1) : 0;
        }
        return offset + piece.size() < column;
    });
    return units;
}

std::uint32_t ByteAtUnits(const PaneTranscript &transcript, std::uint64_t line, std::uint64_t units)
{
    const std::uint32_t length = transcript.LineLength(line);
    if (length <= kWholeLineBytes) {
        const LineText text(transcript.Line(line).text);
        return text.ByteOfIndex(int(std::min<std::uint64_t>(units, std::uint64_t(text.Text().size()))));
    }
    // A line with no character starting at or after `units` gives its end.
    std::uint32_t at = length;
    std::uint64_t counted = 0;
    transcript.VisitLinePieces(line, 0, [&](std::string_view piece, std::uint64_t offset) {
        for (std::size_t i = 0; i < piece.size(); ++i) {
            const auto byte = static_cast<unsigned char>(piece[i]);
            if ((byte & 0xC0) == 0x80) {
                continue;
            }
            // Tested only at a character's start, so the result never splits one: asked for 1 unit
            // where a four-byte character comes first, the count goes from 0 to 2 and the answer
            // is byte 4.
            if (counted >= units) {
                at = std::uint32_t(offset + i);
                return false;
            }
            counted += byte >= 0xF0 ? 2 : 1;
        }
        return true;
    });
    return at;
}

} // namespace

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
    // While the mouse is held, an empty selection is still the anchor of a coming drag, so
    // arriving text must not move it.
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
    // A third click is a press soon after DoubleClick and close to its point. The timer is
    // invalidated right after the test, so a fourth press starts afresh.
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
    // Drag by lines keeps this span selected; drag by characters does not look at it.
    m_unitStart = m_selection.Start();
    m_unitEnd = m_selection.End();
}

void PaneSelector::DoubleClick(PanePosition at, QPoint point)
{
    const TextAround around = Around(m_transcript, at.line, at.column, kWordReach);
    // The columns are unsigned; the `min` gives 0 instead of wrapping should the place lie before
    // `base`.
    const auto [start, end] = around.text.WordAt(at.column - std::min(at.column, around.base));
    m_selection.Select({at.line, around.base + start}, {at.line, around.base + end});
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
        const TextAround around = Around(m_transcript, at.line, at.column, kWordReach);
        const auto [start, end] = around.text.WordAt(at.column - std::min(at.column, around.base));
        at.column = around.base + (before ? start : end);
    } else {
        at.column = before ? 0 : m_transcript.LineLength(at.line);
    }
    if (before) {
        // The anchor moves to the far side of the first unit so that it stays selected. With a
        // first word at bytes 10 to 15, dragging back to a word at 2 to 6 selects from 15 to 2,
        // and dragging on to one ending at 22 selects from 10 to 22.
        m_selection.Select(m_unitEnd, at);
    } else {
        m_selection.Select(m_unitStart, std::max(at, m_unitEnd));
    }
}

// Tells whether a mouse selection was under way, so a release without a press gives false.
bool PaneSelector::Release()
{
    const bool was = m_bMouseSelecting;
    m_bMouseSelecting = false;
    return was;
}

// Starts from the free end of the selection, whichever side of the anchor it is on, and leaves the
// selection itself unchanged. The text must have at least one line.
PanePosition PaneSelector::Stepped(Step step, int page) const
{
    const PanePosition cursor = m_selection.Cursor();
    const std::uint64_t last = m_transcript.LineCount() - 1;
    switch (step) {
    case Step::PreviousCharacter:
        if (cursor.column > 0) {
            // Eight bytes each way hold the neighbouring UTF-8 character whole. At column 100 the
            // slice starts at 92 and `base` is at most 95, so the subtraction cannot wrap.
            const TextAround around = Around(m_transcript, cursor.line, cursor.column, 8);
            return {cursor.line, around.base + around.text.PreviousCharacter(cursor.column - around.base)};
        }
        return cursor.line > 0 ? PanePosition{cursor.line - 1, m_transcript.LineLength(cursor.line - 1)} : cursor;
    case Step::NextCharacter: {
        if (cursor.column < m_transcript.LineLength(cursor.line)) {
            const TextAround around = Around(m_transcript, cursor.line, cursor.column, 8);
            return {cursor.line, around.base + around.text.NextCharacter(cursor.column - around.base)};
        }
        return cursor.line < last ? PanePosition{cursor.line + 1, 0} : cursor;
    }
    case Step::LineAbove:
    case Step::LineBelow: {
        const bool up = step == Step::LineAbove;
        // With no line to go to, the cursor runs to the very start or end of the text.
        if ((up && cursor.line == 0) || (!up && cursor.line >= last)) {
            return up ? PanePosition{} : m_transcript.EndPosition();
        }
        // The same character column on the line above or below.
        const std::uint64_t line = up ? cursor.line - 1 : cursor.line + 1;
        // Counting units rather than bytes keeps the column across text of different widths: after
        // two two-byte characters, byte 4 is 2 units, which is byte 2 of an ASCII line.
        return {line, ByteAtUnits(m_transcript, line, UnitsBefore(m_transcript, cursor.line, cursor.column))};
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
