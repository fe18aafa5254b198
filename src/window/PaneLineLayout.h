#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <unordered_map>

#include <QColor>
#include <QFont>
#include <QTextLayout>

#include "output/StyledLine.h"
#include "window/LineText.h"

// The look a line is laid out for: the pane's font, width and colour pair.
struct LineLook {
    QFont font;
    int width = 1;
    int lineSpacing = 1;
    QColor text;
    QColor background;
};

// One line of the pane wrapped at the pane's width, its styles drawn over
// the pane's pair. Rows are `lineSpacing` apart, from y = 0.
struct LaidOutLine {
    LineText text;
    QTextLayout layout;
    int rows = 1;

    // The byte offset nearest to the point (x, y) of the line's own box.
    std::uint32_t ByteAt(double x, double y, int lineSpacing) const;
    // The row that holds byte `byte`.
    int RowOf(std::uint32_t byte) const;
};

std::unique_ptr<LaidOutLine> LayOutLine(const StyledLine &line, const LineLook &look);

// The layouts of the stored lines lately on screen, so scrolling and
// painting do not lay out the same line again. Stored lines never change;
// the cache is emptied when the look changes or the store is cleared. It is
// bounded in lines and in characters, since a layout costs many times its
// text and lines can be long.
class LineLayoutCache
{
public:
    static constexpr std::size_t kCapacity = 512;
    static constexpr std::size_t kCharacterCapacity = std::size_t(1) << 20;

    const LaidOutLine *Find(std::uint64_t line) const;
    const LaidOutLine &Insert(std::uint64_t line, std::unique_ptr<LaidOutLine> layout);
    void Clear();

private:
    std::unordered_map<std::uint64_t, std::unique_ptr<LaidOutLine>> m_layouts;
    std::deque<std::uint64_t> m_order; // oldest first
    std::size_t m_characters = 0;
};
