#pragma once

// A raster read at the cells of a grid: for each cell, the first band's pixel
// under the cell's centre (nearest pixel, no resampling), the raster taken to
// be in the grid's coordinate system. Used for maps given on another raster,
// such as a vent-opening probability.

#include "core/AsciiGrid.h"

#include <functional>
#include <string>

namespace gis {

// Calls take(col, row, value) for every cell that `wanted` accepts whose
// centre lies on a pixel with a finite value (not the band's no-data, not
// masked). The raster is read a grid row at a time. False with
// "path: reason" when it cannot be opened or read, or has no georeferencing.
bool sampleRasterAtCells(const std::string &path, const AsciiGridHeader &grid,
                         const std::function<bool(int col, int row)> &wanted,
                         const std::function<void(int col, int row, double value)> &take, std::string &error);

} // namespace gis
