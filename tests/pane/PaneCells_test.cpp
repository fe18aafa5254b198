// The pane's columns are the terminal's cells at every font size: a line as
// wide as the terminal says it is (a ruler, a progress bar sized to the
// terminal) fills one row of the pane, in plain and in wide characters, and
// one character more starts a second row.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "support/TempFolder.h"
#include "pane/COutputEdit.h"

namespace {

class PaneCellsTest : public ::testing::TestWithParam<int>
{
protected:
    void SetUp() override { setenv("XDG_CACHE_HOME", m_cache.Path().c_str(), 1); }
    void TearDown() override { unsetenv("XDG_CACHE_HOME"); }

    TempFolder m_cache{"wixen-cells-cache"};
};

// The rows that line `line` takes on screen.
int RowsOf(const COutputEdit &pane, std::uint64_t line)
{
    int rows = 0;
    for (const LinePlacement &placement : pane.SegmentsOnScreen()) {
        if (placement.line == line) {
            rows += placement.layout->rows;
        }
    }
    return rows;
}

TEST_P(PaneCellsTest, ALineAsWideAsTheTerminalFillsOneRow)
{
    COutputEdit pane;
    LOGFONT font;
    font.lfHeight = -GetParam();
    std::strcpy(font.lfFaceName, "DejaVu Sans Mono");
    pane.SetLogFont(&font);
    pane.resize(640, 480);
    pane.show();
    const int columns = pane.TerminalSize().width();
    ASSERT_GT(columns, 20);
    std::string wide;
    for (int i = 0; i < columns / 2; ++i) {
        wide += "\xe4\xb8\xad";
    }
    const std::string text = std::string(std::size_t(columns), '=') + "\n" + wide + (columns % 2 ? "x" : "") + "\n"
                             + std::string(std::size_t(columns) + 1, '-') + "\n";
    pane.AppendText(text.c_str(), nullptr);
    EXPECT_EQ(RowsOf(pane, 0), 1) << columns << " columns of plain characters";
    EXPECT_EQ(RowsOf(pane, 1), 1) << columns << " columns of wide characters";
    EXPECT_EQ(RowsOf(pane, 2), 2) << "one character more";
}

INSTANTIATE_TEST_SUITE_P(PixelSizes, PaneCellsTest, ::testing::Values(9, 10, 11, 12, 13, 14, 15, 16, 18, 20),
                         [](const auto &info) { return std::to_string(info.param) + "px"; });

} // namespace
