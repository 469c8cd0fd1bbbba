/*
 * Turns the model's column-major grids into six Cloud-Optimized GeoTIFFs that carry the
 * morphology's header and coordinate system. resultGrids gathers the model's grids, and the
 * footprint's grids when its size matches. write then converts each product into a row-major
 * buffer with fillRows and hands it to a CogFileSet, which commits the files only after all six
 * are added. Cells with a negative altitude become no-data in every product, and cells outside a
 * product's box read as 0 without touching the grid.
 */
#include "gis/GeoTiffResults.h"

#include "core/CAModel.h"
#include "core/FlowFootprint.h"
#include "gis/CogWriter.h"
#include "gis/GdalSupport.h"
#include "gis/ProjectionFile.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace gis {

namespace {

// Grids run along columns, GDAL's buffers along rows: a block of rows at a
// time touches each column a cache line at a time.
constexpr int kRowBlock = 8;

template <typename T, typename Convert>
void fillRows(std::vector<T> &rows, int ncols, int nrows, Convert convert)
{
    // Row-major with row 0 first: cell (c, r) lands at r * ncols + c. Example: 3 columns and 10
    // rows are filled as rows 0-7, then rows 8-9, each block walked column by column.
    rows.resize(size_t(ncols) * size_t(nrows));
    for (int r0 = 0; r0 < nrows; r0 += kRowBlock) {
        const int r1 = std::min(r0 + kRowBlock, nrows);
        for (int c = 0; c < ncols; ++c)
            for (int r = r0; r < r1; ++r)
                rows[size_t(r) * size_t(ncols) + size_t(c)] = convert(c, r);
    }
}

// The value of grid[c][r], +0 outside the box where it holds values.
inline double held(double **grid, const CellBox &box, int c, int r)
{
    return box.contains(c, r) ? grid[c][r] : 0.0;
}

} // namespace

ResultGrids resultGrids(const CAModel &model, const FlowFootprint &footprint)
{
    ResultGrids grids;
    grids.ncols = model.ncols;
    grids.nrows = model.nrows;
    grids.altitude = model.altitude;
    grids.thickness = model.thickness;
    grids.temperature = model.temperature;
    grids.solidified = model.solidified;
    // A footprint of another size is left out. Its grids stay null, and write then refuses these
    // results.
    if (footprint.ncols() == model.ncols && footprint.nrows() == model.nrows) {
        grids.maxThickness = footprint.maxThickness();
        grids.arrivalTime = footprint.arrivalTimeNearFlow();
        grids.footprintBox = footprint.nearFlow();
    }
    grids.lavaBox = model.stateBox;
    return grids;
}

GeoTiffResults::GeoTiffResults(const AsciiGridHeader &header, const std::string &projection) : header_(header)
{
    registerGdal();
    // A blank .prj means no coordinate system and no problem. An unreadable one leaves wkt_ empty
    // and records why in problem_.
    if (projection.find_first_not_of(" \t\r\n") == std::string::npos)
        return;
    std::string reason;
    if (!wktOfProjectionText(projection, wkt_, reason))
        problem_ = "the morphology's .prj: " + reason;
}

bool GeoTiffResults::write(const std::string &folder, const ResultGrids &grids, std::string &error) const
{
    const int ncols = grids.ncols;
    const int nrows = grids.nrows;
    if (ncols != header_.ncols || nrows != header_.nrows || !grids.altitude || !grids.thickness ||
        !grids.temperature || !grids.solidified || !grids.maxThickness || !grids.arrivalTime) {
        error = folder + ": the results do not match the morphology's grid";
        return false;
    }
    double **altitude = grids.altitude;
    double **thickness = grids.thickness;
    double **solidified = grids.solidified;
    const CellBox &lava = grids.lavaBox;
    const CellBox &reached = grids.footprintBox;
    // Each product's value at a cell; the lambdas are called directly, once
    // per cell, so the compiler sees through them.
    auto floats = [altitude](double **grid, const CellBox &box) {
        return [altitude, grid, &box](int c, int r) {
            // A negative altitude is the morphology's no-data, so these cells never read the
            // product's grid.
            return altitude[c][r] < 0 ? kFloatNoData : static_cast<float>(held(grid, box, c, r));
        };
    };
    // A temperature where there is no lava would read as lava at 0 K.
    auto temperature = [&, grid = grids.temperature](int c, int r) {
        // Writing !(x > 0) also makes a NaN thickness no-data.
        return altitude[c][r] < 0 || !(held(thickness, lava, c, r) > 0) ? kFloatNoData
                                                                        : static_cast<float>(grid[c][r]);
    };
    auto arrival = [&, grid = grids.arrivalTime](int c, int r) {
        // A negative arrival time marks a cell that lava never reached, so it becomes no-data like
        // cells outside the footprint box.
        if (altitude[c][r] < 0 || !reached.contains(c, r) || grid[c][r] < 0)
            return kFloatNoData;
        return static_cast<float>(grid[c][r]);
    };
    auto inundation = [&](int c, int r) -> uint8_t {
        if (altitude[c][r] < 0)
            return kByteNoData;
        // A cell counts as inundated when either live or solidified lava is positive there.
        return held(thickness, lava, c, r) > 0 || held(solidified, lava, c, r) > 0 ? 1 : 0;
    };

    CogFileSet files(folder, header_, wkt_);
    if (!files.prepare(error))
        return false;
    std::vector<float> floatRows;
    std::vector<uint8_t> byteRows;
    // floatRows is refilled for each product. The && chain stops at the first file that cannot be
    // added, with error already set.
    auto addFloats = [&](const char *file, const char *description, const char *unit, auto value) {
        fillRows(floatRows, ncols, nrows, value);
        CogRaster raster;
        raster.file = file;
        raster.description = description;
        raster.unit = unit;
        raster.data = floatRows.data();
        raster.noData = kFloatNoData;
        return files.add(raster, error);
    };
    const bool added =
        addFloats("thickness.tif", "Lava thickness", "m", floats(thickness, lava)) &&
        addFloats("temperature.tif", "Lava temperature", "K", temperature) &&
        addFloats("solidified.tif", "Solidified lava thickness", "m", floats(solidified, lava)) &&
        addFloats("max_thickness.tif", "Largest lava thickness of the run", "m",
                  floats(grids.maxThickness, reached)) &&
        addFloats("arrival_time.tif", "First arrival of lava, from the eruption's start", "s", arrival);
    if (!added)
        return false;
    fillRows(byteRows, ncols, nrows, inundation);
    CogRaster raster;
    raster.file = "inundation.tif";
    raster.description = "Reached by lava (1) or not (0), solidified lava included";
    raster.type = CogType::Byte;
    raster.data = byteRows.data();
    raster.noData = kByteNoData;
    // Overviews of a category must not blend 0 and 1.
    raster.resampling = CogResampling::Nearest;
    if (!files.add(raster, error))
        return false;
    return files.commit(error);
}

} // namespace gis
