#pragma once

// The DEM as the automaton's terrain: a north-up grid of square cells in
// metres, cropped, resampled and if need be reprojected by GDAL, with every
// cell without data at the automaton's no-data value.

#include "core/AsciiGrid.h"
#include "gis/DemImport.h"

#include <string>
#include <vector>

namespace gis {

// What the morphology holds where the DEM has no data (any negative altitude
// is no-data to the automaton; this one is the files' customary value).
constexpr double kNoDataAltitude = -9999;

struct DemGrid {
    DemGrid() = default;
    ~DemGrid();
    DemGrid(const DemGrid &) = delete;
    DemGrid &operator=(const DemGrid &) = delete;

    AsciiGridHeader header;
    double **altitude = nullptr; // header.ncols x header.nrows, core/Grid.h layout; owned
    std::string gridCrs;         // WKT of the grid's coordinate system; "" when the DEM has none
    std::string demCrs;          // WKT of the DEM's own system (another one when reprojected)
    std::string crsName;         // "WGS 84 / UTM zone 33N (EPSG:32633)", for the user

    // The cell holding map point (x, y) of the grid's system; false outside.
    bool cellOf(double x, double y, int &col, int &row) const;
};

// Opens options.demPath and fills `grid` after options.bbox, cellSize,
// minElevation and offset. False with "path: reason" when the raster cannot
// be opened or used, the box misses it, the grid would not fit in memory, or
// cells with data lie below 0; the grid is then not to be used.
bool loadDemGrid(const DemImportOptions &options, DemGrid &grid, std::vector<std::string> &notes,
                 std::string &error);

// Whether the automaton's grids for ncols x nrows cells fit in the memory
// available now; false with a message that says how much they need.
bool gridFitsInMemory(long long ncols, long long nrows, const std::string &name, std::string &error);

} // namespace gis
