#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include <QColor>
#include <QFont>
#include <QTextLayout>

#include "output/StyledLine.h"
#include "pane/LineText.h"

class GlyphAdvances;

// The look a line is laid out for: the pane's font, width and colour pair.
struct LineLook {
    QFont font;
    int width = 1;
    int lineSpacing = 1;
    QColor text;
    QColor background;
};

// A long line is laid out in segments of whole rows of about this many
// bytes (see LineRows): showing the end of a long line then lays out a few
// kilobytes, not all of it.
inline constexpr std::uint32_t kSegmentBytes = 4096;

// One segment of a line of the pane in rows that end where the wrapping put
// them, its styles drawn over the pane's pair. Rows are `lineSpacing`
// apart, from y = 0. Byte offsets are those of the whole line.
struct LaidOutLine {
    std::uint32_t byteStart = 0;
    LineText text;
    QTextLayout layout;
    int rows = 1;

    // The byte offset nearest to the point (x, y) of the segment's own box.
    std::uint32_t ByteAt(double x, double y, int lineSpacing) const;
    // The row that holds byte `byte`.
    int RowOf(std::uint32_t byte) const;
    // The UTF-16 index in the segment of the line's byte `byte`, clamped.
    int IndexOf(std::uint32_t byte) const;
};

// Lays out the bytes [start, end) of a line in rows that begin at
// `rowStarts` (`start` first), each character as wide as `advances` says;
// `text` holds the line's bytes from `textAt` on, its spans counted from
// there.
std::unique_ptr<LaidOutLine> LayOutRows(const StyledLine &text, std::uint32_t textAt, std::uint32_t start,
                                        std::uint32_t end, const std::vector<std::uint32_t> &rowStarts,
                                        const LineLook &look, const GlyphAdvances &advances);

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

    using Key = std::pair<std::uint64_t, std::uint32_t>; // line, segment

    const LaidOutLine *Find(Key key) const;
    const LaidOutLine &Insert(Key key, std::unique_ptr<LaidOutLine> layout);
    void Clear();

private:
    struct KeyHash {
        std::size_t operator()(const Key &key) const { return std::hash<std::uint64_t>()(key.first * 1000003u + key.second); }
    };

    std::unordered_map<Key, std::unique_ptr<LaidOutLine>, KeyHash> m_layouts;
    std::deque<Key> m_order; // oldest first
    std::size_t m_characters = 0;
};
