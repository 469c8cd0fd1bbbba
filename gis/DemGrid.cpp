/*
 * Loads a DEM through GDAL into a DemGrid of altitudes, one column array per grid column.
 * loadDemGrid first checks the file, its georeferencing and its coordinate system, then takes the
 * extent from the four corners of the geotransform and crops it to the optional box. A north-up
 * DEM with square pixels of the wanted size is read directly through a pixel window. Any other DEM
 * is warped bilinearly into an in-memory Float64 grid, and a lon/lat DEM is also reprojected to
 * the UTM zone of its centre. Every value passes through AltitudeRule, whose counts produce the
 * notes and the final checks, and the memory check always runs before the grid is allocated.
 */
#include "gis/DemGrid.h"

#include "core/CellGeometry.h"
#include "core/Grid.h"
#include "core/InputFile.h"
#include "core/NumberText.h"
#include "gis/CsvTable.h"
#include "gis/GdalSupport.h"
#include "gis/ProjectionFile.h"

#include <cpl_vsi.h>
#include <gdal_priv.h>
#include <gdal_utils.h>
#include <ogr_spatialref.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <limits>
#include <memory>

#include <unistd.h>

namespace gis {

namespace {

// What CAModel::allocateGrids holds per cell: eight double grids, the int32
// vents map and the byte border mask. The import itself needs less (the
// altitudes twice and the vents map).
constexpr double kAutomatonBytesPerCell = 8 * 8 + 4 + 1;
// Grid sides are cast to int32_t, so any count above this is refused before the cast.
constexpr double kMaxGridSide = std::numeric_limits<int32_t>::max();

// Bytes that can be had now without swapping: the kernel's MemAvailable,
// else the physical memory.
double availableMemory()
{
    // Each line of /proc/meminfo is read as a key and a number, and getline drops the rest (the
    // "kB"). When neither source gives a figure, infinity lets gridFitsInMemory accept any grid.
    std::ifstream meminfo("/proc/meminfo");
    std::string key;
    std::string unit;
    long long kilobytes = 0;
    while (meminfo >> key >> kilobytes) {
        if (key == "MemAvailable:")
            return double(kilobytes) * 1024.0;
        std::getline(meminfo, unit);
    }
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGE_SIZE);
    if (pages > 0 && pageSize > 0)
        return double(pages) * double(pageSize);
    return std::numeric_limits<double>::infinity();
}

struct Extent {
    double xmin = 0, ymin = 0, xmax = 0, ymax = 0;
    // Written as a negation so that NaN bounds also count as empty.
    bool empty() const { return !(xmin < xmax && ymin < ymax); }
};

std::string describe(const Extent &e)
{
    return "x " + formatNumber(e.xmin) + " to " + formatNumber(e.xmax) + ", y " + formatNumber(e.ymin) +
           " to " + formatNumber(e.ymax);
}

std::string nameOf(const OGRSpatialReference &srs)
{
    if (srs.IsEmpty())
        return {};
    // The authority is appended as " (AUTHORITY:CODE)" only when both parts are known; an empty
    // system gives "".
    std::string name = srs.GetName() ? srs.GetName() : "unnamed coordinate system";
    const char *authority = srs.GetAuthorityName(nullptr);
    const char *code = srs.GetAuthorityCode(nullptr);
    if (authority && code)
        name += std::string(" (") + authority + ":" + code + ")";
    return name;
}

// The UTM zone of the point, on the geographic system of `geographic`, under
// its EPSG code (and name) when it has one.
OGRSpatialReference utmFor(const OGRSpatialReference &geographic, double lon, double lat)
{
    // Zones are 6 degrees wide from -180: longitude 15 gives floor(195 / 6) + 1 = 33, and the
    // clamp keeps longitude 180 (which would give 61) in zone 60.
    const int zone = std::clamp(static_cast<int>(std::floor((lon + 180) / 6)) + 1, 1, 60);
    OGRSpatialReference utm;
    utm.CopyGeogCSFrom(&geographic);
    utm.SetUTM(zone, lat >= 0);
    // When the built definition matches a registry entry, the registry's own definition replaces
    // it, so the name and code shown come from there; otherwise the built one stays.
    utm.AutoIdentifyEPSG();
    const char *code = utm.GetAuthorityCode(nullptr);
    OGRSpatialReference byCode;
    if (code && byCode.importFromEPSG(std::atoi(code)) == OGRERR_NONE)
        utm = byCode;
    // Set after the possible replacement so that x stays the easting in either case.
    utm.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    return utm;
}

// How a value of the DEM becomes an altitude of the morphology, and the
// counts the user is told about.
struct AltitudeRule {
    bool hasNoData = false;
    double noData = 0;
    // Pixels of a Float32 band hold the no-data value rounded to float: a declared 0.1 reads back
    // as 0.100000001490116, so both sides are compared as floats.
    bool float32 = false; // the DEM's no-data value compares as a float
    std::optional<double> minElevation;
    double offset = 0;

    long long valid = 0;
    long long below = 0;
    long long cutOff = 0;
    double lowest = std::numeric_limits<double>::infinity();

    // Order matters: non-finite values (NaN from a mask or the warper) and no-data go first, cells
    // under the minimum are cut off before the offset and are not counted as valid, and values
    // below 0 after the offset count as valid and as below.
    double apply(double value)
    {
        if (!std::isfinite(value))
            return kNoDataAltitude;
        if (hasNoData &&
            (float32 ? static_cast<float>(value) == static_cast<float>(noData) : value == noData))
            return kNoDataAltitude;
        if (minElevation && value < *minElevation) {
            ++cutOff;
            return kNoDataAltitude;
        }
        value += offset;
        ++valid;
        if (value < 0) {
            ++below;
            lowest = std::min(lowest, value);
        }
        return value;
    }
};

// Reads the grid's window of band 1, starting at pixel (xoff, yoff), through
// the rule. Rows are read in chunks and turned into the grid's columns.
bool readBand(GDALRasterBand *band, int xoff, int yoff, DemGrid &grid, AltitudeRule &rule)
{
    const int ncols = grid.header.ncols;
    const int nrows = grid.header.nrows;
    int blockX = 0;
    int blockY = 0;
    band->GetBlockSize(&blockX, &blockY);
    blockY = std::max(1, blockY);
    // Whole GDAL blocks of about 128 rows: a block height of 1 or 16 gives 128 rows, one of 256
    // gives 256, and never more than the grid's rows.
    const int chunk = std::min(nrows, blockY * std::max(1, 128 / blockY));

    // A mask other than the no-data value (an alpha band, a .msk file).
    const int flags = band->GetMaskFlags();
    // A mask that is all valid or built from the no-data value is skipped, since rule.apply
    // already handles that value; any other mask is read as bytes, where 0 turns the value into
    // NaN.
    GDALRasterBand *mask = (flags & (GMF_ALL_VALID | GMF_NODATA)) ? nullptr : band->GetMaskBand();

    std::vector<double> values(size_t(ncols) * size_t(chunk));
    std::vector<unsigned char> validity(mask ? values.size() : 0);
    for (int r0 = 0; r0 < nrows; r0 += chunk) {
        const int rows = std::min(chunk, nrows - r0);
        if (band->RasterIO(GF_Read, xoff, yoff + r0, ncols, rows, values.data(), ncols, rows, GDT_Float64, 0,
                           0, nullptr) != CE_None)
            return false;
        if (mask) {
            if (mask->RasterIO(GF_Read, xoff, yoff + r0, ncols, rows, validity.data(), ncols, rows, GDT_Byte,
                               0, 0, nullptr) != CE_None)
                return false;
            for (size_t i = 0; i < size_t(ncols) * size_t(rows); ++i)
                if (!validity[i])
                    values[i] = std::numeric_limits<double>::quiet_NaN();
        }
        // A column takes `rows` values a line apart; those lines stay in
        // cache from one column to the next.
        for (int c = 0; c < ncols; ++c) {
            // Row i of the chunk is grid row r0 + i, counted from the window's top row, as
            // RasterIO reads from the north.
            double *column = grid.altitude[c] + r0;
            for (int i = 0; i < rows; ++i)
                column[i] = rule.apply(values[size_t(i) * size_t(ncols) + size_t(c)]);
        }
    }
    return true;
}

} // namespace

DemGrid::~DemGrid()
{
    // The grid is freed as ncols column arrays, the layout readBand fills.
    freeGrid(altitude, header.ncols);
}

bool DemGrid::cellOf(double x, double y, int &col, int &row) const
{
    return ::cellOf(header, x, y, col, row);
}

// Estimates the automaton's footprint, not the import's: 10000 x 10000 cells at 69 bytes each need
// 6.9e9 bytes, shown as "6.9 GB". Unlike fail(), this writes its own error, starting with `name`.
bool gridFitsInMemory(long long ncols, long long nrows, const std::string &name, std::string &error)
{
    const double needed = double(ncols) * double(nrows) * kAutomatonBytesPerCell;
    const double available = availableMemory();
    if (needed <= available)
        return true;
    error = name + ": a grid of " + std::to_string(ncols) + " x " + std::to_string(nrows) +
            " cells needs about " + formatFixed(needed / 1e9, 1) + " GB for the simulation (" +
            std::to_string(static_cast<int>(kAutomatonBytesPerCell)) + " bytes per cell), more than the " +
            formatFixed(available / 1e9, 1) +
            " GB of memory available; crop it with --bbox or use larger cells "
            "with --cellsize";
    return false;
}

bool loadDemGrid(const DemImportOptions &options, DemGrid &grid, std::vector<std::string> &notes,
                 std::string &error)
{
    registerGdal();
    // The capture gathers GDAL's messages during the load, and gdalReason appends the last one as
    // ": message", or nothing when there is none.
    GdalErrorCapture capture;
    const std::string &path = options.demPath;
    const auto fail = [&](const std::string &reason) {
        error = path + ": " + reason;
        return false;
    };
    const auto gdalReason = [&]() {
        const std::string message = capture.lastMessage();
        return message.empty() ? std::string() : ": " + message;
    };

    // GDAL would read a device or a FIFO without end.
    if (const std::string problem = rasterFileProblem(path); !problem.empty())
        return fail("cannot be read: " + problem);
    DatasetPtr dem(GDALDataset::FromHandle(
        GDALOpenEx(path.c_str(), GDAL_OF_RASTER | GDAL_OF_VERBOSE_ERROR, nullptr, nullptr, nullptr)));
    // After a failed open, a stat that also fails means the file is missing; otherwise GDAL did
    // not recognize the format.
    if (!dem) {
        VSIStatBufL status;
        if (VSIStatL(path.c_str(), &status) != 0)
            return fail("cannot open: no such file");
        return fail("not a raster GDAL can open" + gdalReason());
    }
    if (dem->GetRasterCount() < 1)
        return fail("holds no raster band");
    // Pixel (c, r) lies at x = gt[0] + c*gt[1] + r*gt[2], y = gt[3] + c*gt[4] + r*gt[5].
    double gt[6];
    if (dem->GetGeoTransform(gt) != CE_None)
        return fail("has no georeferencing: its pixels have no map coordinates");

    OGRSpatialReference demSrs;
    if (const OGRSpatialReference *srs = dem->GetSpatialRef())
        demSrs = *srs;
    // Traditional GIS order keeps x as easting or longitude whatever axis order the system
    // declares.
    demSrs.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    const bool hasCrs = !demSrs.IsEmpty();
    if (hasCrs && demSrs.IsGeocentric())
        return fail("its coordinate system is geocentric; the automaton needs a map projection");
    if (hasCrs && demSrs.IsProjected()) {
        const char *unit = nullptr;
        // GetLinearUnits returns metres per map unit, so a system in feet gives about 0.3048 and
        // is refused.
        const double metres = demSrs.GetLinearUnits(&unit);
        if (std::fabs(metres - 1) > 1e-12)
            return fail(std::string("its map units are ") + (unit ? unit : "not metres") +
                        ", the automaton needs metres: reproject it first (gdalwarp -t_srs)");
    }
    // A grid in degrees would give cells of a fraction of a metre: such a DEM
    // is reprojected to the UTM zone of its centre, which any DEM of a volcano
    // fits, so that SRTM tiles and other lon/lat rasters work as they are.
    const bool geographic = hasCrs && demSrs.IsGeographic();
    if (!hasCrs)
        notes.push_back(path + ": has no coordinate system; its map units are taken as metres and no .prj "
                               "is written");

    const int width = dem->GetRasterXSize();
    const int height = dem->GetRasterYSize();
    Extent source{std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity(),
                  -std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
    // The four corners are taken together so that a rotated or sheared geotransform still gives an
    // extent enclosing the whole raster.
    for (const int c : {0, width}) {
        for (const int r : {0, height}) {
            const double x = gt[0] + c * gt[1] + r * gt[2];
            const double y = gt[3] + c * gt[4] + r * gt[5];
            source = {std::min(source.xmin, x), std::min(source.ymin, y), std::max(source.xmax, x),
                      std::max(source.ymax, y)};
        }
    }
    Extent wanted = source;
    if (options.bbox) {
        const std::array<double, 4> &b = *options.bbox;
        const Extent box{b[0], b[1], b[2], b[3]};
        if (box.empty())
            return fail("the box " + describe(box) + " is empty: it needs XMIN < XMAX and YMIN < YMAX");
        // The box is cut to the DEM, so a box only partly over it keeps the overlap.
        wanted = {std::max(box.xmin, source.xmin), std::max(box.ymin, source.ymin),
                  std::min(box.xmax, source.xmax), std::min(box.ymax, source.ymax)};
        if (wanted.empty())
            return fail("the box " + describe(box) + " lies outside the DEM (" + describe(source) + ")");
    }

    GDALRasterBand *band = dem->GetRasterBand(1);
    AltitudeRule rule;
    int hasNoData = 0;
    rule.noData = band->GetNoDataValue(&hasNoData);
    rule.hasNoData = hasNoData != 0;
    rule.float32 = band->GetRasterDataType() == GDT_Float32;
    rule.minElevation = options.minElevation;
    rule.offset = options.offset.value_or(0);

    // North-up means no rotation terms, x growing to the east and y falling down the rows; square
    // needs gt[5] == -gt[1] within a relative 1e-9, and sameSize compares the requested cell size
    // the same way.
    const bool northUp = gt[2] == 0 && gt[4] == 0 && gt[1] > 0 && gt[5] < 0;
    const bool square = northUp && std::fabs(gt[1] + gt[5]) <= 1e-9 * gt[1];
    const bool sameSize = !options.cellSize || std::fabs(*options.cellSize - gt[1]) <= 1e-9 * gt[1];
    OGRSpatialReference gridSrs = demSrs;
    AsciiGridHeader &header = grid.header;
    header.NODATA_value = kNoDataAltitude;
    DatasetPtr warped;
    int xoff = 0;
    int yoff = 0;

    if (!geographic && square && sameSize) {
        // The DEM's own cells, cropped to the pixels the box touches.
        const double size = gt[1];
        constexpr double kEdge = 1e-9; // of a cell: a box drawn on cell edges takes no extra row
        const auto clampTo = [](double v, int limit) {
            return static_cast<int>(std::clamp(v, 0.0, double(limit)));
        };
        // With gt[0] = 500000 and 10 m cells, a box from x 500025 to 500100 gives columns 2 (floor
        // of 2.5) to 10; kEdge keeps a quotient of 10.0000000001, from rounding, at 10.
        const int c0 = clampTo(std::floor((wanted.xmin - gt[0]) / size + kEdge), width);
        const int c1 = clampTo(std::ceil((wanted.xmax - gt[0]) / size - kEdge), width);
        const int r0 = clampTo(std::floor((gt[3] - wanted.ymax) / size + kEdge), height);
        const int r1 = clampTo(std::ceil((gt[3] - wanted.ymin) / size - kEdge), height);
        if (c1 <= c0 || r1 <= r0)
            return fail("the box holds no whole cell of the DEM");
        header.ncols = c1 - c0;
        header.nrows = r1 - r0;
        header.cellsize = size;
        header.xllcorner = gt[0] + c0 * size;
        // Rows count down from the top edge gt[3], so the grid's lower edge lies r1 cells below
        // it.
        header.yllcorner = gt[3] - r1 * size;
        xoff = c0;
        yoff = r0;
        if (!gridFitsInMemory(header.ncols, header.nrows, path, error))
            return false;
    } else {
        Extent target = wanted;
        // The lengths of a pixel's two sides, which hypot keeps right for rotated pixels: 30 by 20
        // m pixels give 20 m cells.
        double automaticSize = std::min(std::hypot(gt[1], gt[4]), std::hypot(gt[2], gt[5]));
        if (geographic) {
            const double lon = (wanted.xmin + wanted.xmax) / 2;
            const double lat = (wanted.ymin + wanted.ymax) / 2;
            gridSrs = utmFor(demSrs, lon, lat);
            std::unique_ptr<OGRCoordinateTransformation> toGrid(
                OGRCreateCoordinateTransformation(&demSrs, &gridSrs));
            if (!toGrid)
                return fail("cannot be reprojected to " + nameOf(gridSrs) + gdalReason());
            // The pixel's sides in metres at the centre of the area.
            double xs[3] = {lon, lon + gt[1], lon + gt[2]};
            double ys[3] = {lat, lat + gt[4], lat + gt[5]};
            // TransformBounds densifies each edge with 21 points, so a curved edge's extreme still
            // lies inside the target extent.
            if (!toGrid->TransformBounds(wanted.xmin, wanted.ymin, wanted.xmax, wanted.ymax, &target.xmin,
                                         &target.ymin, &target.xmax, &target.ymax, 21) ||
                !toGrid->Transform(3, xs, ys))
                return fail("cannot be reprojected to " + nameOf(gridSrs) + gdalReason());
            automaticSize =
                std::min(std::hypot(xs[1] - xs[0], ys[1] - ys[0]), std::hypot(xs[2] - xs[0], ys[2] - ys[0]));
            // Whole centimetres keep the grid's header short and exact.
            automaticSize = std::max(0.01, std::round(automaticSize * 100) / 100);
        }
        const double size = options.cellSize.value_or(automaticSize);
        // Written as !(size > 0) so that NaN is refused too.
        if (!(size > 0) || !std::isfinite(size))
            return fail("the cell size must be a number of metres > 0");
        if (geographic) {
            // Cell edges on multiples of the cell size, as a new grid is usually laid.
            target = {std::floor(target.xmin / size) * size, std::floor(target.ymin / size) * size,
                      std::ceil(target.xmax / size) * size, std::ceil(target.ymax / size) * size};
        }
        // Counts are rounded and at least 1; clamping to 1e15 before the cast to long long keeps
        // huge or infinite counts convertible, so the memory message comes first.
        const double cols = std::max(1.0, std::round((target.xmax - target.xmin) / size));
        const double rows = std::max(1.0, std::round((target.ymax - target.ymin) / size));
        if (!gridFitsInMemory(static_cast<long long>(std::min(cols, 1e15)),
                              static_cast<long long>(std::min(rows, 1e15)), path, error))
            return false;
        if (cols > kMaxGridSide || rows > kMaxGridSide)
            return fail(
                "a grid of " + formatNumber(cols) + " x " + formatNumber(rows) +
                " cells has a side beyond the automaton's 2147483647; use larger cells with --cellsize");
        header.ncols = static_cast<int32_t>(cols);
        header.nrows = static_cast<int32_t>(rows);
        header.cellsize = size;
        header.xllcorner = target.xmin;
        // The top edge stays at target.ymax and the rounded row count fixes the bottom; the right
        // edge is likewise xllcorner + ncols * size in the -te below.
        header.yllcorner = target.ymax - rows * size;

        if (geographic)
            notes.push_back(path +
                            ": its coordinates are longitudes and latitudes; the grid is reprojected to " +
                            nameOf(gridSrs) + " with cells of " + formatNumber(size) + " m");
        else if (!options.cellSize)
            notes.push_back(path + ": its pixels are " +
                            (northUp ? formatNumber(gt[1]) + " x " + formatNumber(-gt[5]) + " m"
                                     : std::string("not aligned north-up")) +
                            "; resampled bilinearly to square cells of " + formatNumber(size) +
                            " m, the smaller side");

        // -te and -ts together make each output pixel exactly `size` wide, so the warped raster
        // matches the header cell for cell; formatExact passes the coordinates without rounding.
        std::vector<std::string> args = {"-of",
                                         "MEM",
                                         "-ot",
                                         "Float64",
                                         "-r",
                                         "bilinear",
                                         "-dstnodata",
                                         "nan",
                                         "-te",
                                         formatExact(header.xllcorner),
                                         formatExact(header.yllcorner),
                                         formatExact(header.xllcorner + header.ncols * size),
                                         formatExact(target.ymax),
                                         "-ts",
                                         std::to_string(header.ncols),
                                         std::to_string(header.nrows)};
        if (geographic) {
            args.push_back("-t_srs");
            args.push_back(wkt2(gridSrs));
        }
        // GDALWarpAppOptionsNew takes a null-terminated array of char pointers into `args`, so the
        // strings must stay unchanged until the options are made.
        std::vector<char *> argv;
        for (std::string &arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        GDALWarpAppOptions *warpOptions = GDALWarpAppOptionsNew(argv.data(), nullptr);
        GDALDatasetH sourceHandle = GDALDataset::ToHandle(dem.get());
        int usageError = 0;
        warped.reset(
            GDALDataset::FromHandle(GDALWarp("", nullptr, 1, &sourceHandle, warpOptions, &usageError)));
        GDALWarpAppOptionsFree(warpOptions);
        if (!warped)
            return fail("cannot be resampled" + gdalReason());
        // The warped raster is exactly the grid, so xoff and yoff stay 0.
        band = warped->GetRasterBand(1);
        rule.hasNoData = false; // the warper wrote NaN wherever the DEM had no data
        rule.float32 = false;
    }

    // Allocated only after the size and memory checks, and before reading, which fills every cell.
    grid.altitude = allocDoubleGrid(header.ncols, header.nrows);
    if (!readBand(band, xoff, yoff, grid, rule))
        return fail("read failed" + gdalReason());
    // gridCrs differs from demCrs only when the grid was reprojected to UTM.
    grid.gridCrs = wkt2(gridSrs);
    grid.demCrs = wkt2(demSrs);
    grid.crsName = nameOf(gridSrs);

    if (rule.cutOff > 0)
        notes.push_back(path + ": " + std::to_string(rule.cutOff) + " cells below " +
                        formatNumber(*options.minElevation) + " became no-data");
    // Checked after the cut-off note is added, so a fully cut-off DEM is reported both ways.
    if (rule.valid == 0)
        return fail(rule.cutOff > 0 ? "no cell with data is left above the minimum elevation"
                                    : "no cell of the grid holds data");
    if (rule.below > 0) {
        std::string reason = std::to_string(rule.below) + " cells with data lie below 0";
        if (options.offset)
            reason += " after the offset of " + formatNumber(*options.offset) + " m";
        // A caller may replace the advice through belowZeroHelp; otherwise the message names the
        // two command-line options that fix it.
        const std::string help = options.belowZeroHelp.empty()
                                     ? "give --min-elevation VALUE (cells below VALUE become no-data) or "
                                       "--offset METRES (raises the whole DEM)"
                                     : options.belowZeroHelp;
        return fail(reason + " (the lowest at " + formatFixed(rule.lowest, 2) +
                    "); the automaton takes negative altitudes as no-data, so " + help);
    }
    return true;
}

} // namespace gis
