// A configuration from a DEM made here with GDAL: vents land on the cells an
// independent transformation names, the files load in the automaton with the
// DEM's georeferencing, and bad input is one line naming the file and leaves
// nothing behind.

#include "gis/DemImport.h"

#include "core/AsciiGrid.h"
#include "core/CAModel.h"
#include "core/Configuration.h"
#include "core/FileError.h"
#include "core/ParametersFile.h"
#include "core/tests/TestSupport.h"
#include "gis/BasaltParameters.h"
#include "gis/CsvTable.h"
#include "gis/GdalSupport.h"
#include "gis/ProjectionFile.h"

#include <gdal_priv.h>
#include <ogr_spatialref.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Grids hold two decimals.
constexpr double kWrittenPrecision = 0.005;

// 40 x 30 cells of 30 m in UTM zone 33N, the north-west corner at (500000, 4181000).
constexpr int kWidth = 40;
constexpr int kHeight = 30;
constexpr double kLeft = 500000;
constexpr double kTop = 4181000;
constexpr double kCell = 30;
// The DEM's no-data value; the written configuration uses -9999 instead, which is why the
// georeferencing test expects -9999 on these cells.
constexpr double kNoData = -32768;

// Elevation falls by 2.5 m for each cell of distance from the peak at column 20, row 15. For
// example, (39, 29) lies hypot(19, 14) ≈ 23.6 cells away, so it is about 941 m. Every cell with
// data stays well above zero, so no case on this DEM needs --min-elevation or --offset.
double cone(int col, int row)
{
    // The three north-western cells have no data.
    if (col < 3 && row == 0)
        return kNoData;
    return 1000 - 2.5 * std::hypot(col - 20, row - 15);
}

// Traditional GIS order puts easting or longitude first for every system. The Transform calls
// below therefore take and return (lon, lat) for EPSG:4326 rather than its authority order of
// latitude first.
OGRSpatialReference srsOf(const char *definition)
{
    OGRSpatialReference srs;
    srs.SetFromUserInput(definition);
    srs.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    return srs;
}

// A Float32 GeoTIFF with the given pixels, geotransform and system ("" for none).
std::string makeDem(const std::string &path, int width, int height, const std::array<double, 6> &transform,
                    const char *crs, const std::function<double(int, int)> &value)
{
    // GDAL's drivers must be registered before the manager can return the GTiff driver.
    gis::registerGdal();
    GDALDriver *driver = GetGDALDriverManager()->GetDriverByName("GTiff");
    // The dataset is local, so it is released when makeDem returns and before importDem opens the
    // same path.
    gis::DatasetPtr dataset(driver->Create(path.c_str(), width, height, 1, GDT_Float32, nullptr));
    std::array<double, 6> gt = transform;
    dataset->SetGeoTransform(gt.data());
    // An empty string (first character zero) leaves the GeoTIFF without any coordinate system.
    if (*crs) {
        const OGRSpatialReference srs = srsOf(crs);
        dataset->SetSpatialRef(&srs);
    }
    // Row-major with the north row first, index r * width + c, while the value callback takes
    // (col, row).
    std::vector<float> pixels(size_t(width) * size_t(height));
    for (int r = 0; r < height; ++r)
        for (int c = 0; c < width; ++c)
            pixels[size_t(r) * size_t(width) + size_t(c)] = static_cast<float>(value(c, r));
    GDALRasterBand *band = dataset->GetRasterBand(1);
    // Declaring -32768 as no-data is what makes the cone's three north-western cells read as
    // missing.
    band->SetNoDataValue(kNoData);
    EXPECT_EQ(band->RasterIO(GF_Write, 0, 0, width, height, pixels.data(), width, height, GDT_Float32, 0, 0,
                             nullptr),
              CE_None);
    return path;
}

// Lists only the names directly in the folder, not recursively. It is used to check that a failed
// import left the output folder empty, or that a good one wrote exactly the expected set.
std::set<std::string> filesIn(const std::string &folder)
{
    std::set<std::string> names;
    for (const auto &entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

// The centre of cell (col, row) of the cone's grid.
double centreX(int col)
{
    // For example, centreX(10) = 500000 + 10.5 × 30 = 500315, and centreY(12) = 4181000 − 12.5 ×
    // 30 = 4180625.
    return kLeft + (col + 0.5) * kCell;
}
double centreY(int row)
{
    return kTop - (row + 0.5) * kCell;
}

// Each test gets a fresh temporary folder with the cone DEM and an empty out folder. Its default
// options give one rate of 20 for 86400 s and no vents yet.
class DemImport : public ::testing::Test {
protected:
    void SetUp() override
    {
        demPath = makeDem(dir.file("cone.tif"), kWidth, kHeight, {kLeft, kCell, 0, kTop, 0, -kCell},
                          "EPSG:32633", cone);
        // The out folder exists beforehand so that filesIn can list it even when an import writes
        // nothing.
        fs::create_directory(dir.file("out"));
        options.demPath = demPath;
        options.outBase = dir.file("out/etna");
        // Tests that use a rates table reset rate and duration, because giving both a rate and a
        // table is itself an error.
        options.rate = 20;
        options.duration = 86400;
    }

    bool import()
    {
        // Cleared before every call so that a case inside a loop never sees the result or message
        // of the previous one.
        result = gis::DemImportResult();
        error.clear();
        return gis::importDem(options, result, error);
    }

    // Loads the written configuration as qorvel-batch does.
    void load(CAModel &model)
    {
        // Clears any earlier message so that a failure shows only this read's reason.
        // readConfiguration returns 1 on success.
        clearFileError();
        ASSERT_EQ(readConfiguration(options.outBase.c_str(), model), 1) << lastFileError();
    }

    TempDir dir;
    std::string demPath;
    gis::DemImportOptions options;
    gis::DemImportResult result;
    std::string error;
};

// (col, row) -> id of a loaded configuration's vents.
std::map<std::pair<int, int>, int> ventCells(const CAModel &model)
{
    // A fissure gives several cells the same id, so each of its points becomes its own entry.
    std::map<std::pair<int, int>, int> cells;
    for (const Vent &vent : model.vents)
        cells[{vent.col, vent.row}] = vent.id;
    return cells;
}

TEST_F(DemImport, VentsGivenInAnySystemLandOnTheCellHoldingThem)
{
    // Vent 1 off a cell's centre, vent 2 a fissure of two points; their
    // lon/lat come from a transformation of the test's own.
    const double x[3] = {centreX(10) + 7, centreX(25), centreX(26)};
    // Offsets of +7 m east and −3 m north stay inside the 15 m half-cell, so vent 1 still belongs
    // to column 10, row 12.
    const double y[3] = {centreY(12) - 3, centreY(20), centreY(20)};
    const int ids[3] = {1, 2, 2};
    const OGRSpatialReference utm = srsOf("EPSG:32633");
    const OGRSpatialReference wgs84 = srsOf("EPSG:4326");
    // The expected lon/lat come from GDAL directly rather than from importDem. The import's
    // transformation back to UTM is then checked against an independent one.
    std::unique_ptr<OGRCoordinateTransformation> toLonLat(OGRCreateCoordinateTransformation(&utm, &wgs84));
    double lon[3] = {x[0], x[1], x[2]};
    double lat[3] = {y[0], y[1], y[2]};
    // Transforms the arrays in place, so lon and lat end up holding longitudes and latitudes of
    // the UTM points.
    ASSERT_TRUE(toLonLat->Transform(3, lon, lat));
    const std::map<std::pair<int, int>, int> expected = {{{10, 12}, 1}, {{25, 20}, 2}, {{26, 20}, 2}};

    std::string csvXY = "id,x,y\n";
    // This CSV checks that a comment line, mixed case, spaces around the commas and CRLF line ends
    // are all tolerated. Its lon,lat header alone implies WGS 84, since the case passes no crs.
    std::string csvLonLat = "# fissure 2 runs east\nID , Lon , Lat\r\n";
    std::string geojson = R"({"type": "FeatureCollection", "features": [)";
    for (int i = 0; i < 3; ++i) {
        csvXY += std::to_string(ids[i]) + "," + gis::formatExact(x[i]) + "," + gis::formatExact(y[i]) + "\n";
        csvLonLat += std::to_string(ids[i]) + " , " + gis::formatExact(lon[i]) + " , " +
                     gis::formatExact(lat[i]) + "\r\n";
    }
    // Feature 2 gives its id as the string "2" and its two points as a MultiPoint; both forms are
    // expected to be accepted.
    geojson +=
        R"({"type": "Feature", "properties": {"id": 1}, "geometry": {"type": "Point", "coordinates": [)" +
        gis::formatExact(lon[0]) + "," + gis::formatExact(lat[0]) + R"(]}},)" +
        R"({"type": "Feature", "properties": {"id": "2"}, "geometry": {"type": "MultiPoint", "coordinates": [[)" +
        gis::formatExact(lon[1]) + "," + gis::formatExact(lat[1]) + "],[" + gis::formatExact(lon[2]) + "," +
        gis::formatExact(lat[2]) + "]]}}]}";

    // A vent source is either coordinates given directly or a file written into the test folder;
    // an empty crs means the source's own or the DEM's system.
    struct Case {
        const char *name;
        std::vector<gis::VentCoordinate> vents;
        std::string file; // name of a vents file in the test folder
        std::string text;
        std::string crs;
    };
    const Case cases[] = {
        {"coordinates in the DEM's system", {{1, x[0], y[0]}, {2, x[1], y[1]}, {2, x[2], y[2]}}, "", "", ""},
        {"coordinates in EPSG:4326",
         {{1, lon[0], lat[0]}, {2, lon[1], lat[1]}, {2, lon[2], lat[2]}},
         "",
         "",
         "EPSG:4326"},
        {"CSV of id,x,y", {}, "vents.csv", csvXY, ""},
        {"CSV of id,lon,lat", {}, "lonlat.csv", csvLonLat, ""},
        {"GeoJSON", {}, "vents.geojson", geojson, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        options.vents = c.vents;
        // A file is written only for cases naming one. Otherwise ventsFile stays empty and the
        // vents come from options.vents.
        options.ventsFile = c.file.empty() ? "" : dir.write(c.file, c.text);
        options.ventCrs = c.crs;
        ASSERT_TRUE(import()) << error;
        // Three entries, because each point of the fissure becomes a separate vent with id 2.
        ASSERT_EQ(result.vents.size(), 3u);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(expected.at({result.vents[size_t(i)].col, result.vents[size_t(i)].row}), ids[i]) << i;
        CAModel model;
        load(model);
        // The loaded configuration's Vents grid must hold the same cells and ids as the import's
        // result.
        EXPECT_EQ(ventCells(model), expected);
    }
}

TEST_F(DemImport, WrittenConfigurationCarriesTheDemsGeoreferencing)
{
    // One vent on the peak cell (20, 15).
    options.vents = {{1, centreX(20), centreY(15)}};
    // Lava of an earlier configuration of the name would be read with the new terrain: it goes.
    std::filesystem::create_directories(dir.file("out"));
    // Stale grids sharing the output base name must be removed by the import; the file set
    // compared below proves they are gone.
    dir.write("out/etna_000000000000_Thickness.stt", "left by an earlier run");
    dir.write("out/etna_000000000000_RealEvent.prj", "left by an earlier run");
    ASSERT_TRUE(import()) << error;
    CAModel model;
    load(model);

    EXPECT_EQ(model.ncols, kWidth);
    EXPECT_EQ(model.nrows, kHeight);
    EXPECT_TRUE(nearlyEqual(model.frame.header.xllcorner, kLeft));
    // The lower-left corner lies at the south edge: 4181000 − 30 × 30 = 4180100.
    EXPECT_TRUE(nearlyEqual(model.frame.header.yllcorner, kTop - kHeight * kCell));
    EXPECT_TRUE(nearlyEqual(model.frame.header.cellsize, kCell));
    for (const auto &[col, row] :
         {std::pair{0, 0}, std::pair{2, 0}, std::pair{3, 0}, std::pair{20, 15}, std::pair{39, 29}}) {
        // (0,0) and (2,0) are no-data cells, (3,0) is the first cell with data, (20,15) is the
        // 1000 m peak and (39,29) is the far corner. No-data comes back as -9999.
        const double expected = cone(col, row) == kNoData ? -9999 : cone(col, row);
        EXPECT_NEAR(model.altitude[col][row], expected, kWrittenPrecision) << col << ", " << row;
    }
    // A single rate with a duration of 86400 s becomes one emission interval of that length.
    EXPECT_EQ(model.emissionTime, 86400u);
    ASSERT_EQ(model.vents.size(), 1u);
    EXPECT_EQ(model.vents[0].rates, std::vector<double>{20});
    // The basalt set under the BINGHAM rule, its pairs read back from the file.
    EXPECT_EQ(model.algorithm, kAlgorithmBingham);
    EXPECT_TRUE(nearlyEqual(model.PTvent, 1360));
    EXPECT_TRUE(nearlyEqual(model.Pcool, 100));
    EXPECT_TRUE(nearlyEqual(model.PmuTvent, 1000));
    EXPECT_TRUE(nearlyEqual(model.PtauTsol, 5e4));
    EXPECT_TRUE(nearlyEqual(model.substepFactor, 0.5));

    // Exactly six files are written. No Thickness or RealEvent file remains from the earlier run.
    const std::set<std::string> written = {"etna_000000000000.cfg",
                                           "etna_000000000000_Morphology.stt",
                                           "etna_000000000000_Morphology.prj",
                                           "etna_000000000000_Vents.stt",
                                           "etna_000000000000_Vents.prj",
                                           "etna_000000000000_EmissionRate.txt"};
    EXPECT_EQ(filesIn(dir.file("out")), written);
    EXPECT_EQ(result.configPath, options.outBase + "_000000000000.cfg");

    // The .prj holds the DEM's system, and GDAL reads each grid with it.
    const OGRSpatialReference utm = srsOf("EPSG:32633");
    for (const char *grid : {"Morphology", "Vents"}) {
        SCOPED_TRACE(grid);
        const std::string stt = options.outBase + "_000000000000_" + grid + ".stt";
        std::string wkt;
        std::string reason;
        // projectionFileName gives the .prj beside the .stt, and its text must parse as WKT of UTM
        // zone 33N.
        ASSERT_TRUE(gis::wktOfProjectionText(readWholeFile(projectionFileName(stt)), wkt, reason)) << reason;
        OGRSpatialReference fromPrj;
        ASSERT_EQ(fromPrj.importFromWkt(wkt.c_str()), OGRERR_NONE);
        EXPECT_TRUE(fromPrj.IsSame(&utm));

        // Opening the .stt with GDAL checks that the grid and its .prj are read as one
        // georeferenced raster. Square, north-up 30 m pixels give back the DEM's own geotransform.
        gis::DatasetPtr opened(GDALDataset::Open(stt.c_str(), GDAL_OF_RASTER));
        ASSERT_TRUE(opened);
        ASSERT_TRUE(opened->GetSpatialRef());
        EXPECT_TRUE(opened->GetSpatialRef()->IsSame(&utm));
        double gt[6];
        ASSERT_EQ(opened->GetGeoTransform(gt), CE_None);
        const double expected[6] = {kLeft, kCell, 0, kTop, 0, -kCell};
        for (int i = 0; i < 6; ++i)
            EXPECT_TRUE(nearlyEqual(gt[i], expected[i])) << i;
    }
}

TEST_F(DemImport, PixelsBecomeSquareNorthUpCellsInMetres)
{
    // With these terms, each pixel edge vector such as (side, side) is 30 m long, so the pixels
    // are 30 m squares turned by 45 degrees.
    const double side = kCell / std::sqrt(2.0);
    struct Case {
        const char *name;
        std::array<double, 6> transform;
        const char *crs;
        std::optional<double> cellSize;
        int ncols, nrows; // 0: not checked
        double cellsize;  // 0: checked to be about a pixel's shorter side in metres
        const char *note; // "" for none about the grid
    };
    // The sizes follow from the 1200 × 900 m extent. 15 m cells give 80 × 30, 60 m cells give 20 ×
    // 15, and 45 m cells give 1200 / 45 ≈ 26.7 rounded up to 27 columns and exactly 20 rows.
    const Case cases[] = {
        {"pixels 30 x 15 m",
         {kLeft, 30, 0, kTop, 0, -15},
         "EPSG:32633",
         {},
         80,
         30,
         15,
         "square cells of 15 m"},
        {"--cellsize 60", {kLeft, kCell, 0, kTop, 0, -kCell}, "EPSG:32633", 60, 20, 15, 60, ""},
        {"--cellsize 45, not a divisor",
         {kLeft, kCell, 0, kTop, 0, -kCell},
         "EPSG:32633",
         45,
         27,
         20,
         45,
         ""},
        {"pixels turned by 45 degrees",
         {kLeft, side, side, kTop, side, -side},
         "EPSG:32633",
         {},
         0,
         0,
         kCell,
         "not aligned north-up"},
        {"longitudes and latitudes",
         {14.99, 0.0003, 0, 37.78, 0, -0.0003},
         "EPSG:4326",
         {},
         0,
         0,
         0,
         "reprojected to WGS 84 / UTM zone 33N"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        options.demPath = makeDem(dir.file("pixels.tif"), kWidth, kHeight, c.transform, c.crs, cone);
        options.cellSize = c.cellSize;
        // A vent at the middle of the DEM, in its own system.
        const double middleX =
            c.transform[0] + kWidth / 2.0 * c.transform[1] + kHeight / 2.0 * c.transform[2];
        // The DEM's middle through the geotransform at column 20, row 15. For the first case this
        // is x = 500000 + 20 × 30 = 500600 and y = 4181000 − 15 × 15 = 4180775.
        const double middleY =
            c.transform[3] + kWidth / 2.0 * c.transform[4] + kHeight / 2.0 * c.transform[5];
        options.vents = {{1, middleX, middleY}};
        ASSERT_TRUE(import()) << error;
        CAModel model;
        load(model);
        const AsciiGridHeader header = model.frame.header;
        // ncols of zero skips the size check for the turned and geographic DEMs, whose resampled
        // size is not fixed here.
        if (c.ncols) {
            EXPECT_EQ(header.ncols, c.ncols);
            EXPECT_EQ(header.nrows, c.nrows);
        }
        if (c.cellsize > 0) {
            EXPECT_TRUE(nearlyEqual(header.cellsize, c.cellsize));
        } else { // 0.0003 degrees of longitude at 37.78 N, the shorter side
            EXPECT_NEAR(header.cellsize, 26.4, 0.1);
        }
        // When a case has no note, nothing is searched and noted must stay false, so the check
        // only fails if a note is expected and absent.
        bool noted = false;
        for (const std::string &note : result.notes)
            noted = noted || (*c.note && note.find(c.note) != std::string::npos);
        EXPECT_EQ(noted, *c.note != 0) << testing::PrintToString(result.notes);

        // The vent's cell, found from the written header and a transformation of the test's own.
        const OGRSpatialReference demSrs = srsOf(c.crs);
        const OGRSpatialReference utm = srsOf("EPSG:32633");
        // For the UTM cases this transformation is the identity; for the lon/lat case it
        // reproduces the reprojection to UTM zone 33N.
        std::unique_ptr<OGRCoordinateTransformation> toGrid(OGRCreateCoordinateTransformation(&demSrs, &utm));
        double x = middleX;
        double y = middleY;
        ASSERT_TRUE(toGrid->Transform(1, &x, &y));
        // Rows are counted down from the top edge, at yllcorner + nrows × cellsize, just as
        // columns are counted right from xllcorner.
        const int col = static_cast<int>(std::floor((x - header.xllcorner) / header.cellsize));
        const int row = static_cast<int>(
            std::floor((header.yllcorner + header.nrows * header.cellsize - y) / header.cellsize));
        EXPECT_EQ(ventCells(model), (std::map<std::pair<int, int>, int>{{{col, row}, 1}}));
        // Resampled elevations stay within the cone's.
        EXPECT_NEAR(model.altitude[col][row], 1000, 2.5 * 2);

        std::string wkt;
        std::string reason;
        ASSERT_TRUE(gis::wktOfProjectionText(
            readWholeFile(projectionFileName(options.outBase + "_000000000000_Morphology.stt")), wkt,
            reason));
        OGRSpatialReference fromPrj;
        fromPrj.importFromWkt(wkt.c_str());
        EXPECT_TRUE(fromPrj.IsSame(&utm));
    }
}

TEST_F(DemImport, CellsWithDataBelowZeroNeedAnExplicitChoice)
{
    // A coast: columns 0 to 9 below the sea, column 10 at exactly 0.
    options.demPath = makeDem(dir.file("coast.tif"), kWidth, kHeight, {kLeft, kCell, 0, kTop, 0, -kCell},
                              "EPSG:32633", [](int col, int) { return col - 10.0; });
    // The vent sits at column 30, whose elevation of 20 m keeps it on land in every case.
    options.vents = {{1, centreX(30), centreY(10)}};
    struct Case {
        const char *name;
        std::optional<double> minElevation, offset;
        const char *failure; // "" when the import succeeds
        double column0, column10;
    };
    // In the last case, column 0's −10 lies below the minimum of −5 and becomes no-data, while
    // column 10 is lifted to 5.
    const Case cases[] = {
        {"as it is", {}, {}, "300 cells with data lie below 0 (the lowest at -10.00)", 0, 0},
        {"--min-elevation 0", 0.0, {}, "", -9999, 0},
        {"--offset 10", {}, 10.0, "", 0, 10},
        {"--offset 5",
         {},
         5.0,
         "150 cells with data lie below 0 after the offset of 5 m (the lowest at -5.00)",
         0,
         0},
        {"--min-elevation -5 --offset 5", -5.0, 5.0, "", -9999, 5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        options.minElevation = c.minElevation;
        options.offset = c.offset;
        const bool imported = import();
        if (*c.failure) {
            EXPECT_FALSE(imported);
            // The message must begin its reason right after the DEM's path, and it must point to
            // --min-elevation as the way out.
            EXPECT_NE(error.find(options.demPath + ": " + c.failure), std::string::npos) << error;
            EXPECT_NE(error.find("--min-elevation"), std::string::npos) << error;
            EXPECT_TRUE(filesIn(dir.file("out")).empty());
            continue;
        }
        ASSERT_TRUE(imported) << error;
        CAModel model;
        load(model);
        EXPECT_NEAR(model.altitude[0][5], c.column0, kWrittenPrecision);
        EXPECT_NEAR(model.altitude[10][5], c.column10, kWrittenPrecision);
        // Successful cases empty the out folder, so the next failing case can check that nothing
        // was written.
        for (const auto &entry : fs::directory_iterator(dir.file("out")))
            fs::remove(entry.path());
    }
}

TEST_F(DemImport, RatesTableBecomesIntervalsOfOneLength)
{
    // The rates table takes the place of the single rate and duration, which would otherwise
    // conflict.
    options.rate.reset();
    options.duration.reset();
    options.vents = {{1, centreX(20), centreY(15)}, {2, centreX(10), centreY(10)}};
    struct Case {
        const char *name;
        const char *table;
        uint32_t time;
        std::vector<double> vent1, vent2;
        bool noted;
    };
    // In the second case, the durations 3600 and 1800 share the divisor 1800. The first row splits
    // into two intervals, giving vent 1 the rates 10, 10, 20 and vent 2 the rates 5, 5, 0. Only
    // this split is noted.
    const Case cases[] = {
        {"equal durations", "duration_s,1,2\n3600,10,5\n3600,20,0\n", 3600, {10, 20}, {5, 0}, false},
        {"columns in any order, durations of a common divisor",
         "2,duration_s,1\n5,3600,10\n0,1800,20\n",
         1800,
         {10, 10, 20},
         {5, 5, 0},
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        options.ratesFile = dir.write("rates.csv", c.table);
        ASSERT_TRUE(import()) << error;
        CAModel model;
        load(model);
        EXPECT_EQ(model.emissionTime, c.time);
        for (const Vent &vent : model.vents)
            EXPECT_EQ(vent.rates, vent.id == 1 ? c.vent1 : c.vent2) << vent.id;
        bool noted = false;
        for (const std::string &note : result.notes)
            noted = noted || note.find("intervals of 1800 s") != std::string::npos;
        EXPECT_EQ(noted, c.noted);
    }
}

// MIN and PROP take the step from the cell size (30 m cells: at most 10 s)
// and say which they used; BINGHAM keeps the file's, which only reports.
TEST_F(DemImport, StepFollowsTheCellSizeForTheRulesWhoseStepMatters)
{
    struct Case {
        const char *name;
        int algorithm;
        double Pclock;
        double expected;
        const char *note; // "" when nothing is said
    };
    // PROP's step of 60 s is cut to 10 s for 30 m cells, while MIN keeps 4 s or 10 s. BINGHAM
    // keeps 60 s and gives no Pclock note.
    const Case cases[] = {
        {"PROP, too long a step", kAlgorithmProp, 60, 10, "Pclock: 10 s for PROP on 30 m cells"},
        {"MIN, a shorter step kept", kAlgorithmMin, 4, 4, "Pclock: 4 s from"},
        {"MIN, the longest step kept", kAlgorithmMin, 10, 10, "Pclock: 10 s from"},
        {"BINGHAM", kAlgorithmBingham, 60, 60, ""},
    };
    options.vents = {{1, centreX(20), centreY(15)}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CAModel written;
        // The parameters file is written from the basalt set with the case's rule and step; the
        // import reads it through paramsPath.
        gis::setBasaltParameters(written);
        written.algorithm = c.algorithm;
        written.Pclock = c.Pclock;
        options.paramsPath = dir.file("params.cfg");
        ASSERT_EQ(writeParameters(options.paramsPath.c_str(), written), 1);
        ASSERT_TRUE(import()) << error;
        CAModel model;
        load(model);
        EXPECT_EQ(model.Pclock, c.expected);
        std::string said;
        for (const std::string &note : result.notes)
            if (note.rfind("Pclock", 0) == 0)
                said = note;
        if (*c.note == 0)
            EXPECT_EQ(said, "");
        else
            EXPECT_NE(said.find(c.note), std::string::npos) << said;
    }
}

TEST_F(DemImport, BadInputIsOneLineNamingTheFileAndWritesNothing)
{
    // A DEM far too large for any memory, cheap to make: a VRT without sources.
    const std::string huge = dir.file("huge.vrt");
    {
        // Creating a VRT without sources writes no pixels. The block ends before import so that
        // the dataset is released first.
        gis::DatasetPtr vrt(GetGDALDriverManager()->GetDriverByName("VRT")->Create(
            huge.c_str(), 1000000, 1000000, 1, GDT_Float32, nullptr));
        double gt[6] = {kLeft, 1, 0, kTop, 0, -1};
        vrt->SetGeoTransform(gt);
    }
    const std::string text = dir.write("dem.txt", "not a raster\n");
    const std::string badParameters = dir.write("p.cfg", "maximum_steps_(0_for_loop) 0\nPclock 10\n");
    // Every case starts from a valid set of options whose output goes into out/new. That folder
    // must never be created by a failed import.
    const gis::DemImportOptions good = [&] {
        gis::DemImportOptions o = options;
        o.outBase = dir.file("out/new/etna");
        o.vents = {{1, centreX(20), centreY(15)}};
        return o;
    }();
    using Options = gis::DemImportOptions;
    struct Case {
        const char *name;
        std::function<void(Options &)> change;
        std::string message; // the start of the error, or a part of it after "..."
    };
    const Case cases[] = {
        {"not a raster", [&](Options &o) { o.demPath = text; }, text + ": not a raster GDAL can open"},
        {"no such DEM", [&](Options &o) { o.demPath = dir.file("none.tif"); },
         dir.file("none.tif") + ": cannot open"},
        {"vent outside",
         [&](Options &o) {
             // 10 m west of the grid's left edge at 500000.
             o.vents = {{1, 499990, 4180990}};
         },
         demPath + ": vent 1 at 499990, 4180990 lies outside the grid"},
        {"vent on no-data",
         [&](Options &o) {
             // centreX(1) = 500045 and centreY(0) = 4180985, on cell (1, 0), which is one of the
             // cone's no-data cells.
             o.vents.push_back({2, centreX(1), centreY(0)});
         },
         demPath + ": vent 2 at 500045, 4180985 falls on a cell without data of " + demPath +
             " (column 1, row 0)"},
        {"two ids on one cell",
         [&](Options &o) {
             // centreX(20) + 1 = 500616 and centreY(15) = 4180535 still lie in cell (20, 15),
             // where vent 1 already is.
             o.vents.push_back({2, centreX(20) + 1, centreY(15)});
         },
         demPath + ": vent 2 at 500616, 4180535 falls on the cell of vent 1 (column 20, row 15)"},
        {"unknown system", [&](Options &o) { o.ventCrs = "EPSG:99999"; },
         "--vent-crs: unknown coordinate system \"EPSG:99999\""},
        {"empty box",
         [&](Options &o) {
             // The box's x range runs backwards, from 500100 to 500050, so it holds nothing.
             o.bbox = std::array<double, 4>{kLeft + 100, kTop - 100, kLeft + 50, kTop};
         },
         "--bbox 500100,4180900,500050,4181000 is empty"},
        {"box outside",
         [&](Options &o) {
             // The DEM spans x 500000 to 500000 + 40 × 30 = 501200 and y 4181000 − 30 × 30 =
             // 4180100 to 4181000, so this box misses it entirely.
             o.bbox = std::array<double, 4>{0, 0, 10, 10};
         },
         demPath + ": the box x 0 to 10, y 0 to 10 lies outside the DEM (x 500000 to 501200, y 4180100 to "
                   "4181000)"},
        {"too large for memory", [&](Options &o) { o.demPath = huge; },
         huge + ": a grid of 1000000 x 1000000 cells needs about 69000.0 GB"},
        {"rate without duration", [&](Options &o) { o.duration.reset(); }, "--rate needs --duration SECONDS"},
        {"both kinds of rates", [&](Options &o) { o.ratesFile = "rates.csv"; }, "give one rate"},
        {"no vents", [&](Options &o) { o.vents.clear(); }, "no vent given"},
        {"vents as coordinates and a file", [&](Options &o) { o.ventsFile = "v.csv"; }, "give the vents as"},
        {"duration not whole seconds", [&](Options &o) { o.duration = 90.5; },
         "the duration must be a whole number of seconds"},
        {"malformed CSV",
         [&](Options &o) {
             // The coordinates are cleared, because giving vents both as coordinates and as a file
             // is a separate error.
             o.vents.clear();
             o.ventsFile = dir.write("vents.csv", "id,x,y\n1,500615,4180535\n2,east,4180535\n");
         },
         dir.file("vents.csv") + ":3: x must be a number, not \"east\""},
        {"CSV without coordinates",
         [&](Options &o) {
             o.vents.clear();
             o.ventsFile = dir.write("vents.csv", "id,easting,northing\n1,500615,4180535\n");
         },
         dir.file("vents.csv") + ": the header must name the columns id,x,y or id,lon,lat"},
        {"malformed GeoJSON",
         [&](Options &o) {
             o.vents.clear();
             o.ventsFile =
                 dir.write("vents.geojson", "{\"type\": \"FeatureCollection\",\n\"features\": [\n}");
         },
         dir.file("vents.geojson") + ":3: not valid JSON"},
        {"GeoJSON point without id",
         [&](Options &o) {
             // A lone Feature counts as feature 1.
             o.vents.clear();
             o.ventsFile = dir.write("v.geojson", R"({"type": "Feature", "properties": {"name": "A"},
                 "geometry": {"type": "Point", "coordinates": [15.0, 37.75]}})");
         },
         dir.file("v.geojson") + ": feature 1: needs a property \"id\""},
        {"rates without a vent's column",
         [&](Options &o) {
             o.rate.reset();
             o.duration.reset();
             o.vents.push_back({2, centreX(10), centreY(10)});
             // The table has a column for vent 1 only, while the options now carry vents 1 and 2.
             o.ratesFile = dir.write("rates.csv", "duration_s,1\n3600,10\n");
         },
         dir.file("rates.csv") + ": no rates for vent id 2"},
        {"rates with a bad duration",
         [&](Options &o) {
             o.rate.reset();
             o.duration.reset();
             o.ratesFile = dir.write("rates.csv", "duration_s,1\n0,10\n");
         },
         dir.file("rates.csv") + ":2: duration_s must be a whole number of seconds"},
        {"bad parameters", [&](Options &o) { o.paramsPath = badParameters; },
         "..." + badParameters + ": line 2"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Resetting to the valid options before each change keeps the cases from piling their
        // changes on one another.
        options = good;
        c.change(options);
        EXPECT_FALSE(import());
        // A message starting with "..." may appear anywhere in the error; any other message must
        // begin it.
        if (c.message.rfind("...", 0) == 0) {
            EXPECT_NE(error.find(c.message.substr(3)), std::string::npos) << error;
        } else {
            EXPECT_EQ(error.substr(0, c.message.size()), c.message) << error;
        }
        // The error is one line, without any newline.
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
        EXPECT_FALSE(fs::exists(dir.file("out/new"))) << error;
        EXPECT_TRUE(filesIn(dir.file("out")).empty());
    }
}

} // namespace
