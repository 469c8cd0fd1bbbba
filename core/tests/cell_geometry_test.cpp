// Map points to cells and back: a point on a boundary belongs to the cell east
// of it (x) and south of it (y), as GDAL places it, and every program uses
// this one rule.

#include "core/CellGeometry.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace {

// 10 x 10 cells of 10 m from (0, 0): the top edge at y 100.
const AsciiGridHeader kGrid{10, 10, 0, 0, 10, -9999};

TEST(CellGeometry, PointsOnBoundariesAndInside)
{
    struct Case {
        double x, y;
        bool inside;
        int col, row;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {55, 50, true, 5, 5},                             // on a horizontal boundary: the cell below (south)
        {50, 55, true, 5, 4},                             // on a vertical boundary: the cell to the east
        {0, 100, true, 0, 0},                             // the north-west corner
        {99.999, 0.001, true, 9, 9}, {0, 0, false, 0, 0}, // the south edge belongs to no cell of the grid
        {100, 50, false, 0, 0},                           // nor does the east edge
        {-0.001, 50, false, 0, 0},   {50, 100.001, false, 0, 0},
        {nan, 50, false, 0, 0},      {50, std::numeric_limits<double>::infinity(), false, 0, 0},
    };
    for (const Case &c : cases) {
        int col = -1, row = -1;
        EXPECT_EQ(cellOf(kGrid, c.x, c.y, col, row), c.inside) << c.x << ", " << c.y;
        if (c.inside) {
            EXPECT_EQ(col, c.col) << c.x << ", " << c.y;
            EXPECT_EQ(row, c.row) << c.x << ", " << c.y;
        }
    }
}

TEST(CellGeometry, EveryCentreLandsInItsCell)
{
    for (int col = 0; col < kGrid.ncols; ++col) {
        for (int row = 0; row < kGrid.nrows; ++row) {
            double x = 0, y = 0;
            cellCentre(kGrid, col, row, x, y);
            int c = -1, r = -1;
            ASSERT_TRUE(cellOf(kGrid, x, y, c, r));
            EXPECT_EQ(c, col);
            EXPECT_EQ(r, row);
        }
    }
}

} // namespace
