#pragma once

// What a map shows of the terrain: a hillshade and contour lines, computed
// from an altitude grid addressed grid[col][row] (row 0 north, as the
// automaton's grids), where a negative altitude is a cell without data.

#include <vector>

namespace maps {

// Shade of each cell under a distant light from azimuth degrees clockwise
// from north and altitude degrees above the horizon: 0 dark to 1 fully lit,
// row-major from the northern row; flat ground gets sin(altitude). Slopes
// come from Horn's 3 x 3 estimate (Horn 1981, "Hill shading and the
// reflectance map", Proc. IEEE 69(1)); a neighbour outside the grid or
// without data continues the slope from the opposite neighbour (so that the
// edges shade like the inside), or is level with the cell when that one is
// missing too. No-data cells get -1.
std::vector<float> hillshade(double **altitude, int ncols, int nrows, double cellsize,
                             double azimuthDegrees = 315, double altitudeDegrees = 45);

struct ContourPoint {
    double x; // columns, 0 at the centre of column 0
    double y; // rows, 0 at the centre of row 0
};

struct ContourLine {
    double level;
    std::vector<ContourPoint> points;
    bool closed;
};

// The lines at each level through the cell centres (marching squares; a
// saddle is resolved by the mean of its four corners). Squares with a corner
// without data are left out, so lines stop at no-data cells and at the edge.
// Segments are joined into the longest lines they form.
std::vector<ContourLine> contourLines(double **altitude, int ncols, int nrows,
                                      const std::vector<double> &levels);

} // namespace maps
