/*
 * Converts between map points and grid cells, with row 0 the northern row. cellOf floors each
 * offset from the left and top edges, and cellCentre adds half a cell.
 */
#include "core/CellGeometry.h"

#include <cmath>

bool cellOf(const AsciiGridHeader &grid, double x, double y, int &col, int &row)
{
    const double top = grid.yllcorner + grid.nrows * grid.cellsize;
    const double c = std::floor((x - grid.xllcorner) / grid.cellsize);
    const double r = std::floor((top - y) / grid.cellsize);
    // The test is negated so that a NaN, which fails every comparison, is rejected.
    if (!(c >= 0 && r >= 0 && c < grid.ncols && r < grid.nrows))
        return false;
    col = static_cast<int>(c);
    row = static_cast<int>(r);
    return true;
}

void cellCentre(const AsciiGridHeader &grid, int col, int row, double &x, double &y)
{
    x = grid.xllcorner + (col + 0.5) * grid.cellsize;
    y = grid.yllcorner + (grid.nrows - row - 0.5) * grid.cellsize;
}
