// The console view's decisions that need no widget: where the controls go and
// where a command is sent.

#include <gtest/gtest.h>

#include "window/CommandDispatch.h"
#include "window/ViewLayout.h"

namespace {

struct LayoutCase {
    int width;
    int height;
    ControlGeometry pane;
    ControlGeometry box;
};

class ViewLayoutTest : public ::testing::TestWithParam<LayoutCase>
{
};

TEST_P(ViewLayoutTest, PlacesPaneAboveBoxWithoutClamping)
{
    const LayoutCase &c = GetParam();
    const ViewLayout layout = ComputeViewLayout(c.width, c.height, 18);
    EXPECT_EQ(layout.pane, c.pane) << "client " << c.width << "x" << c.height;
    EXPECT_EQ(layout.box, c.box) << "client " << c.width << "x" << c.height;
}

INSTANTIATE_TEST_SUITE_P(ClientSizes, ViewLayoutTest,
                         ::testing::Values(
                             // pane from the top to H - 76, box at H - 56 with its list extent 270
                             LayoutCase{640, 480, {0, 0, 640, 404}, {0, 424, 640, 270}},
                             LayoutCase{482, 340, {0, 0, 482, 264}, {0, 284, 482, 270}},
                             LayoutCase{100, 76, {0, 0, 100, 0}, {0, 20, 100, 270}},
                             // lower than the margin: the pane's height goes negative
                             LayoutCase{50, 30, {0, 0, 50, -46}, {0, -26, 50, 270}},
                             LayoutCase{0, 0, {0, 0, 0, -76}, {0, -56, 0, 270}}));

struct RouteCase {
    const char *command;
    bool toEditor;
    const char *editorCommandLine;
};

class RouteCommandTest : public ::testing::TestWithParam<RouteCase>
{
};

TEST_P(RouteCommandTest, FirstFourCharactersDecide)
{
    const RouteCase &c = GetParam();
    const CommandRoute route = RouteCommand(c.command);
    EXPECT_EQ(route.target == CommandRoute::Target::Editor, c.toEditor) << "command \"" << c.command << "\"";
    if (c.toEditor) {
        EXPECT_EQ(route.editorCommandLine, c.editorCommandLine) << "command \"" << c.command << "\"";
    }
}

INSTANTIATE_TEST_SUITE_P(Commands, RouteCommandTest,
                         ::testing::Values(RouteCase{"edit", true, "notepad.exe "},
                                           RouteCase{"EDIT x", true, "notepad.exe  x"},
                                           RouteCase{"Edit readme.txt", true, "notepad.exe  readme.txt"},
                                           RouteCase{"editor.txt", true, "notepad.exe or.txt"},
                                           RouteCase{"eDiT\tnotes", true, "notepad.exe \tnotes"},
                                           RouteCase{"ed", false, ""},
                                           RouteCase{"edi", false, ""},
                                           RouteCase{"", false, ""},
                                           RouteCase{" edit x", false, ""},
                                           RouteCase{"echo edit", false, ""}));

} // namespace
