#pragma once

#include <cstdint>
#include <string>

#include <QElapsedTimer>
#include <QPoint>

#include "pane/PanePosition.h"
#include "pane/PaneSelection.h"

class PaneTranscript;

// How the user selects in the pane: the selection itself, the mouse's
// gestures (drag, double click for a word, triple click for a line, a drag
// after either growing by whole words or lines) and where the keys move the
// selection's free end. It knows places in the text, not the screen: the
// pane turns points into places and scrolls.
class PaneSelector
{
public:
    explicit PaneSelector(const PaneTranscript &transcript);

    const PaneSelection &Selection() const { return m_selection; }
    bool HasSelectedText() const { return !m_selection.IsEmpty(); }
    void Select(PanePosition anchor, PanePosition cursor) { m_selection.Select(anchor, cursor); }
    void SelectAll();
    void Clear() { m_selection.Clear(); }
    // Moves the free end to `position`, the anchor staying (ExtendSelection)
    // or coming along (MoveOnly).
    enum class Extend { MoveOnly, ExtendSelection };
    void MoveCursor(PanePosition position, Extend extend);
    // Output arrived: without a selection the keyboard's place follows the
    // end, so Shift and the keys select from where the output stands.
    void FollowEnd();
    // The selected text as UTF-8, "\n" between lines.
    std::string SelectedUtf8() const;

    // A press of the left button at `at` (`point` on screen): a new
    // selection, the selection extended (Shift), or a line (a triple click).
    void Press(PanePosition at, QPoint point, Extend extend);
    void DoubleClick(PanePosition at, QPoint point);
    // The mouse moved to `at` with the button down.
    void Drag(PanePosition at);
    // The button went up; true when that ended a selection by mouse.
    bool Release();
    bool IsMouseSelecting() const { return m_bMouseSelecting; }

    // Where a key moves the free end; `page` is the rows of a page.
    enum class Step {
        PreviousCharacter,
        NextCharacter,
        LineAbove,
        LineBelow,
        PageAbove,
        PageBelow,
        LineStart,
        LineEnd,
        TextStart,
        TextEnd,
    };
    PanePosition Stepped(Step step, int page) const;

private:
    const PaneTranscript &m_transcript;
    PaneSelection m_selection;
    bool m_bMouseSelecting = false;
    enum class Unit { Character, Word, Line };
    Unit m_unit = Unit::Character;
    // The word or line the double or triple click selected.
    PanePosition m_unitStart;
    PanePosition m_unitEnd;
    // The last double click, to tell a triple click (which selects a line).
    QElapsedTimer m_doubleClickTime;
    QPoint m_doubleClickPoint;
};
