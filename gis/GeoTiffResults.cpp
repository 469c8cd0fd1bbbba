#include "gis/GeoTiffResults.h"

#include "core/CAModel.h"
#include "core/FlowFootprint.h"
#include "gis/CogWriter.h"
#include "gis/GdalSupport.h"
#include "gis/ProjectionFile.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

namespace gis {

namespace {

// Grids run along columns, GDAL's buffers along rows: a block of rows at a
// time touches each column a cache line at a time.
constexpr int kRowBlock = 8;

template <typename T, typename Convert>
void fillRows(std::vector<T> &rows, int ncols, int nrows, Convert convert)
{
    rows.resize(size_t(ncols) * size_t(nrows));
    for (int r0 = 0; r0 < nrows; r0 += kRowBlock) {
        const int r1 = std::min(r0 + kRowBlock, nrows);
        for (int c = 0; c < ncols; ++c)
            for (int r = r0; r < r1; ++r)
                rows[size_t(r) * size_t(ncols) + size_t(c)] = convert(c, r);
    }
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
    if (footprint.ncols() == model.ncols && footprint.nrows() == model.nrows) {
        grids.maxThickness = footprint.maxThickness();
        grids.arrivalTime = footprint.arrivalTime();
    }
    return grids;
}

GeoTiffResults::GeoTiffResults(const AsciiGridHeader &header, const std::string &projection) : header_(header)
{
    registerGdal();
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
    auto floats = [&](double **grid) {
        return [altitude, grid](int c, int r) {
            return altitude[c][r] < 0 ? kFloatNoData : static_cast<float>(grid[c][r]);
        };
    };
    double **arrival = grids.arrivalTime;
    double **thickness = grids.thickness;
    double **solidified = grids.solidified;
    double **temperature = grids.temperature;
    struct Product {
        const char *file;
        std::function<float(int, int)> value; // Float32 products
        const char *description;
        const char *unit;
    };
    const Product products[] = {
        {"thickness.tif", floats(grids.thickness), "Lava thickness", "m"},
        // A temperature where there is no lava would read as lava at 0 K.
        {"temperature.tif",
         [&](int c, int r) {
             return altitude[c][r] < 0 || !(thickness[c][r] > 0) ? kFloatNoData
                                                                 : static_cast<float>(temperature[c][r]);
         },
         "Lava temperature", "K"},
        {"solidified.tif", floats(grids.solidified), "Solidified lava thickness", "m"},
        {"max_thickness.tif", floats(grids.maxThickness), "Largest lava thickness of the run", "m"},
        {"arrival_time.tif",
         [&](int c, int r) {
             return altitude[c][r] < 0 || arrival[c][r] < 0 ? kFloatNoData
                                                            : static_cast<float>(arrival[c][r]);
         },
         "First arrival of lava, from the eruption's start", "s"},
        {"inundation.tif", nullptr, "Reached by lava (1) or not (0), solidified lava included", ""},
    };

    CogFileSet files(folder, header_, wkt_);
    if (!files.prepare(error))
        return false;
    std::vector<float> floatRows;
    std::vector<uint8_t> byteRows;
    for (const Product &product : products) {
        CogRaster raster;
        raster.file = product.file;
        raster.description = product.description;
        raster.unit = product.unit;
        if (product.value) {
            fillRows(floatRows, ncols, nrows, product.value);
            raster.data = floatRows.data();
            raster.noData = kFloatNoData;
        } else {
            fillRows(byteRows, ncols, nrows, [&](int c, int r) -> uint8_t {
                if (altitude[c][r] < 0)
                    return kByteNoData;
                return thickness[c][r] > 0 || solidified[c][r] > 0 ? 1 : 0;
            });
            raster.type = CogType::Byte;
            raster.data = byteRows.data();
            raster.noData = kByteNoData;
            // Overviews of a category must not blend 0 and 1.
            raster.resampling = CogResampling::Nearest;
        }
        if (!files.add(raster, error))
            return false;
    }
    return files.commit(error);
}

} // namespace gis
