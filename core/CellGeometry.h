#pragma once

// Map points and cells, one rule for every program: cell (col, row), row 0
// the northern one, covers x in [x0 + col w, x0 + (col + 1) w) and y in
// (top - (row + 1) w, top - row w], with top = y0 + nrows w. That is GDAL's
// rule for a north-up raster (pixel = floor((x - x0) / w), line =
// floor((top - y) / w)), so a point on a cell boundary lands in the same cell
// here, in qorvel-init, in the studies and in the GIS the DEM came from.

#include "core/AsciiGrid.h"

// The cell holding map point (x, y); false outside the grid (or for a point
// that is not finite).
bool cellOf(const AsciiGridHeader &grid, double x, double y, int &col, int &row);

// The centre of cell (col, row) in map coordinates.
void cellCentre(const AsciiGridHeader &grid, int col, int row, double &x, double &y);
