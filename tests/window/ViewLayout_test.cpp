// Where the console view puts the output pane and the command box for a
// client area. Every expected rectangle is worked out by hand: with the
// view's unit of 18 the pane ends 76 pixels above the bottom, the box starts
// 56 above it and its list reaches 270 pixels down; other units show that
// the margins follow the unit.

#include <gtest/gtest.h>

#include <ostream>

#include "window/ViewLayout.h"

// Shown in failure messages as x, y, width x height.
void PrintTo(const ControlGeometry &g, std::ostream *out)
{
    *out << "(" << g.x << ", " << g.y << ", " << g.width << " x " << g.height << ")";
}

namespace {

struct LayoutCase {
    const char *name;
    int width;
    int height;
    int unit;
    ControlGeometry pane;
    ControlGeometry box;
};

void PrintTo(const LayoutCase &c, std::ostream *out)
{
    *out << c.name;
}

class ViewLayoutTest : public ::testing::TestWithParam<LayoutCase>
{
};

TEST_P(ViewLayoutTest, PlacesThePaneAboveTheBoxWithoutClamping)
{
    const LayoutCase &c = GetParam();
    const ViewLayout layout = ComputeViewLayout(c.width, c.height, c.unit);
    EXPECT_EQ(layout.pane, c.pane) << "pane, client " << c.width << "x" << c.height << ", unit " << c.unit;
    EXPECT_EQ(layout.box, c.box) << "box, client " << c.width << "x" << c.height << ", unit " << c.unit;
}

INSTANTIATE_TEST_SUITE_P(
    Table, ViewLayoutTest,
    ::testing::Values(
        LayoutCase{"FormSize", 642, 418, 18, {0, 0, 642, 342}, {0, 362, 642, 270}},
        LayoutCase{"Large", 1920, 1080, 18, {0, 0, 1920, 1004}, {0, 1024, 1920, 270}},
        LayoutCase{"ExactlyTheMargin", 100, 76, 18, {0, 0, 100, 0}, {0, 20, 100, 270}},
        LayoutCase{"LowerThanTheMargin", 50, 30, 18, {0, 0, 50, -46}, {0, -26, 50, 270}},
        LayoutCase{"Empty", 0, 0, 18, {0, 0, 0, -76}, {0, -56, 0, 270}},
        LayoutCase{"UnitTen", 300, 200, 10, {0, 0, 300, 140}, {0, 160, 300, 150}},
        LayoutCase{"UnitZero", 300, 200, 0, {0, 0, 300, 160}, {0, 180, 300, 0}}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
