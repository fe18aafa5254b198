/*
 * Measures both rectangles from the bottom edge: height 600 and unit 8 give a pane 544 high and a
 * box at y 564.
 */
#include "window/ViewLayout.h"

ViewLayout ComputeViewLayout(int width, int height, int unit)
{
    ViewLayout layout;
    layout.pane = {0, 0, width, height - 2 * unit - 40};
    layout.box = {0, height - 2 * unit - 20, width, 15 * unit};
    return layout;
}
