#include "output/OutputStore.h"

#include <gtest/gtest.h>

#include "support/TempFolder.h"

namespace {

StyledLine Plain(std::string text)
{
    return StyledLine{std::move(text), {}};
}

TEST(OutputStore, KeepsLinesInOrderWithTheirStyles)
{
    TempFolder folder;
    OutputStore store(OutputStore::Limits{}, folder.Path());
    StyledLine styled{"red here", {{0, 3, TextStyle{{TextColor::Kind::Indexed, 1}, {}, TextStyle::Bold}}}};
    store.AppendLine(Plain("first"));
    store.AppendLine(styled);
    store.AppendLine(Plain(""));

    EXPECT_EQ(store.LineCount(), 3u);
    EXPECT_EQ(store.TextBytes(), 6u + 9u + 1u);
    EXPECT_EQ(store.Line(0), Plain("first"));
    EXPECT_EQ(store.Line(1), styled);
    EXPECT_EQ(store.Line(2), Plain(""));
    EXPECT_EQ(store.Line(3), Plain("")) << "past the end";
}

} // namespace
