/*
 * Samples the first band of a georeferenced raster at the centres of a grid's cells and hands each
 * usable value to a callback. sampleRasterAtCells first checks the file, opens it through GDAL and
 * inverts the geotransform, so that cell centres in map coordinates become pixel and line indices.
 * For each grid row it then reads only the window that covers the pixels under that row's wanted
 * cells. Each value must pass the mask, no-data and finiteness tests before take is called. The
 * first open or read failure ends the walk with a "path: reason" message.
 */
#include "gis/RasterSampling.h"

#include "core/CellGeometry.h"
#include "core/InputFile.h"
#include "gis/GdalSupport.h"

#include <cpl_vsi.h>
#include <gdal_priv.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace gis {

bool sampleRasterAtCells(const std::string &path, const AsciiGridHeader &grid,
                         const std::function<bool(int col, int row)> &wanted,
                         const std::function<void(int col, int row, double value)> &take, std::string &error)
{
    registerGdal();
    // Errors GDAL raises while capture lives are kept, so the failure messages below can quote the
    // last one.
    GdalErrorCapture capture;
    const auto fail = [&](const std::string &reason) {
        error = path + ": " + reason;
        return false;
    };
    // GDAL would read a device or a FIFO without end.
    if (const std::string problem = rasterFileProblem(path); !problem.empty())
        return fail("cannot be read: " + problem);
    DatasetPtr raster(GDALDataset::FromHandle(
        GDALOpenEx(path.c_str(), GDAL_OF_RASTER | GDAL_OF_VERBOSE_ERROR, nullptr, nullptr, nullptr)));
    // When the open fails, a stat of the path tells a missing file apart from a file that GDAL
    // cannot parse.
    if (!raster) {
        VSIStatBufL status;
        if (VSIStatL(path.c_str(), &status) != 0)
            return fail("cannot open: no such file");
        const std::string message = capture.lastMessage();
        return fail("not a raster GDAL can open" + (message.empty() ? std::string() : ": " + message));
    }
    if (raster->GetRasterCount() < 1)
        return fail("holds no raster band");
    double gt[6];
    double inverse[6];
    // The inverse maps map coordinates back to fractional pixel and line positions. A transform
    // that cannot be inverted counts as no georeferencing.
    if (raster->GetGeoTransform(gt) != CE_None || !GDALInvGeoTransform(gt, inverse))
        return fail("has no usable georeferencing: its pixels have no map coordinates");
    GDALRasterBand *band = raster->GetRasterBand(1);
    int hasNoData = 0;
    const double noData = band->GetNoDataValue(&hasNoData);
    // For Float32 bands both sides are rounded to float before comparing. A no-data value held as
    // a double then matches pixels stored at float precision.
    const bool float32 = band->GetRasterDataType() == GDT_Float32;
    const int flags = band->GetMaskFlags();
    // No separate mask is read when every pixel is valid or the mask only repeats the no-data
    // value, which the comparison further down already covers.
    GDALRasterBand *mask = (flags & (GMF_ALL_VALID | GMF_NODATA)) ? nullptr : band->GetMaskBand();
    const int width = raster->GetRasterXSize();
    const int height = raster->GetRasterYSize();

    // Row by row of the grid: the pixels under a row's cell centres lie in
    // a few lines of the raster (one when it is north-up).
    std::vector<double> pixel(size_t(grid.ncols));
    std::vector<double> line(size_t(grid.ncols));
    std::vector<double> values;
    std::vector<unsigned char> validity;
    for (int row = 0; row < grid.nrows; ++row) {
        double x = 0, y = 0;
        cellCentre(grid, 0, row, x, y);
        double pmin = std::numeric_limits<double>::infinity(), pmax = -pmin, lmin = pmin, lmax = -pmin;
        for (int col = 0; col < grid.ncols; ++col) {
            cellCentre(grid, col, row, x, y);
            // floor rather than a cast: a centre at pixel position -0.3 gives -1 and fails the
            // range test, where a cast would put it on pixel 0.
            pixel[col] = std::floor(inverse[0] + x * inverse[1] + y * inverse[2]);
            line[col] = std::floor(inverse[3] + x * inverse[4] + y * inverse[5]);
            if (pixel[col] >= 0 && pixel[col] < width && line[col] >= 0 && line[col] < height &&
                wanted(col, row)) {
                pmin = std::min(pmin, pixel[col]);
                pmax = std::max(pmax, pixel[col]);
                lmin = std::min(lmin, line[col]);
                lmax = std::max(lmax, line[col]);
            }
        }
        // When no wanted cell of the row lies on the raster, pmin stays +inf and pmax -inf, so the
        // row is skipped without a read.
        if (!(pmin <= pmax))
            continue;
        const int x0 = static_cast<int>(pmin);
        const int y0 = static_cast<int>(lmin);
        const int w = static_cast<int>(pmax) - x0 + 1;
        const int h = static_cast<int>(lmax) - y0 + 1;
        values.resize(size_t(w) * size_t(h));
        if (band->RasterIO(GF_Read, x0, y0, w, h, values.data(), w, h, GDT_Float64, 0, 0, nullptr) != CE_None)
            return fail("cannot be read" +
                        (capture.lastMessage().empty() ? "" : ": " + capture.lastMessage()));
        if (mask) {
            validity.resize(values.size());
            if (mask->RasterIO(GF_Read, x0, y0, w, h, validity.data(), w, h, GDT_Byte, 0, 0, nullptr) !=
                CE_None)
                return fail("its mask cannot be read");
        }
        for (int col = 0; col < grid.ncols; ++col) {
            // Every index inside the window's ranges came from an in-range pixel, so this test
            // also drops cells that are off the raster. wanted is called a second time here, so it
            // must give the same answer both times.
            if (!(pixel[col] >= pmin && pixel[col] <= pmax && line[col] >= lmin && line[col] <= lmax) ||
                !wanted(col, row))
                continue;
            const size_t at = size_t(line[col] - lmin) * size_t(w) + size_t(pixel[col] - pmin);
            const double v = values[at];
            if (mask && !validity[at])
                continue;
            if (hasNoData && (float32 ? static_cast<float>(v) == static_cast<float>(noData) : v == noData))
                continue;
            // NaN and infinite values are dropped even when the band has no no-data value.
            if (std::isfinite(v))
                take(col, row, v);
        }
    }
    return true;
}

} // namespace gis
