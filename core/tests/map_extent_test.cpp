// A map's extent as a command line gives it, and the cells it covers.

#include "core/MapExtent.h"

#include <gtest/gtest.h>

namespace {

TEST(MapExtent, ReadFromTheCommandLine)
{
    MapExtent extent;
    std::string error;
    ASSERT_TRUE(parseMapExtent("480000,4150000.5,482000,4152000", extent, error)) << error;
    EXPECT_EQ(extent.xmin, 480000);
    EXPECT_EQ(extent.ymin, 4150000.5);
    EXPECT_EQ(extent.xmax, 482000);
    EXPECT_EQ(extent.ymax, 4152000);
    EXPECT_TRUE(parseMapExtent("-5,-5e1,5,1e2", extent, error)) << error;

    for (const char *bad : {"", "1,2,3", "1,2,3,4,5", "1,2,,4", "1;2;3;4", "a,2,3,4", "1,2,3,4,", "1,2,inf,4",
                            "3,2,1,4", "1,4,3,4"}) {
        error.clear();
        EXPECT_FALSE(parseMapExtent(bad, extent, error)) << bad;
        EXPECT_NE(error.find(std::string("\"") + bad + "\""), std::string::npos) << error;
    }
}

TEST(MapExtent, CellsItOverlapsInsideTheGrid)
{
    // 10 x 10 cells of 10 m from (0, 0): row 0 is the northern one, y 90 to 100.
    const AsciiGridHeader grid{10, 10, 0, 0, 10, -9999};
    struct Case {
        MapExtent extent;
        CellWindow window;
    };
    const Case cases[] = {
        {{0, 0, 100, 100}, {0, 0, 10, 10}},     // the whole grid
        {{-50, -50, 500, 500}, {0, 0, 10, 10}}, // beyond it: cut to it
        {{20, 70, 40, 90}, {2, 1, 2, 2}},       // on cell edges: the cells inside
        {{25, 75, 35, 85}, {2, 1, 2, 2}},       // through cells: every cell touched
        {{95, 0, 120, 5}, {9, 9, 1, 1}},        // the south-eastern corner cell
    };
    for (const Case &c : cases) {
        CellWindow window;
        std::string error;
        ASSERT_TRUE(extentWindow(grid, c.extent, window, error)) << error;
        EXPECT_EQ(window.col, c.window.col) << c.extent.xmin << "," << c.extent.ymin;
        EXPECT_EQ(window.row, c.window.row) << c.extent.xmin << "," << c.extent.ymin;
        EXPECT_EQ(window.cols, c.window.cols) << c.extent.xmin << "," << c.extent.ymin;
        EXPECT_EQ(window.rows, c.window.rows) << c.extent.xmin << "," << c.extent.ymin;
    }

    CellWindow window;
    std::string error;
    EXPECT_FALSE(extentWindow(grid, {100, 0, 200, 100}, window, error)) << "east of the grid, touching it";
    EXPECT_EQ(error, "the extent lies outside the grid, which covers x 0 to 100, y 0 to 100");
    EXPECT_FALSE(extentWindow(grid, {0, -20, 100, -10}, window, error)) << "south of it";
}

} // namespace
