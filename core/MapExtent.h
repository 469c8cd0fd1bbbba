#pragma once

// The part of the ground a picture shows, in the grid's map coordinates, as
// a user writes it on a command line: "XMIN,YMIN,XMAX,YMAX".

#include "core/GridFrame.h"

#include <string>
#include <string_view>

struct MapExtent {
    double xmin = 0;
    double ymin = 0;
    double xmax = 0;
    double ymax = 0;
};

// Four finite numbers separated by commas, the minimum of each axis below its
// maximum; false with a message naming what is wrong otherwise.
bool parseMapExtent(std::string_view text, MapExtent &extent, std::string &error);

// Cells [col, col + cols) x [row, row + rows) of a grid, row 0 north.
struct CellWindow {
    int col = 0;
    int row = 0;
    int cols = 0;
    int rows = 0;
};

// The cells that `extent` overlaps, inside the grid; false with a message
// when it lies wholly outside the grid.
bool extentWindow(const AsciiGridHeader &grid, const MapExtent &extent, CellWindow &window,
                  std::string &error);
