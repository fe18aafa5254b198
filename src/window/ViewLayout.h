#pragma once

// Where the console view puts its two controls for a client area of
// width x height pixels: the pane fills the width from the top down to
// 2 units + 40 pixels above the bottom, the command box starts 20 pixels
// below the pane. The values are not clamped: a client area lower than the
// bottom margin gives the pane a negative height.
struct ControlGeometry {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    friend bool operator==(const ControlGeometry &, const ControlGeometry &) = default;
};

struct ViewLayout {
    ControlGeometry pane;
    // The box's height is the extent of its dropped-down list; the edit
    // field's own height follows from its font.
    ControlGeometry box;
};

ViewLayout ComputeViewLayout(int width, int height, int unit);
