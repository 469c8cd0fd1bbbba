// A run's GeoTIFFs opened again with GDAL: placed, referenced and filled as
// the run left its grids, and written whole or not at all.

#include "gis/GeoTiffResults.h"

#include "core/AsciiGrid.h"
#include "core/Configuration.h"
#include "core/FileError.h"
#include "core/FlowFootprint.h"
#include "core/tests/ModelSupport.h"
#include "core/tests/TestSupport.h"
#include "gis/GdalSupport.h"
#include "gis/ProjectionFile.h"

#include <cpl_conv.h>
#include <cpl_string.h>
#include <gdal_priv.h>
#include <ogr_spatialref.h>

#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const char *const kFloatProducts[] = {"thickness.tif", "temperature.tif", "solidified.tif",
                                      "max_thickness.tif", "arrival_time.tif"};
const std::set<std::string> kAllProducts = {"thickness.tif",     "temperature.tif",  "solidified.tif",
                                            "max_thickness.tif", "arrival_time.tif", "inundation.tif"};

struct Opened {
    gis::DatasetPtr dataset;
    std::vector<double> values; // row-major, north first, as GDAL reads them
    double noData = 0;
    bool hasNoData = false;
};

Opened openTif(const std::string &path)
{
    Opened opened;
    opened.dataset.reset(GDALDataset::Open(path.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY));
    if (!opened.dataset)
        return opened;
    GDALRasterBand *band = opened.dataset->GetRasterBand(1);
    int hasNoData = 0;
    opened.noData = band->GetNoDataValue(&hasNoData);
    opened.hasNoData = hasNoData != 0;
    const int ncols = opened.dataset->GetRasterXSize();
    const int nrows = opened.dataset->GetRasterYSize();
    opened.values.resize(size_t(ncols) * size_t(nrows));
    if (band->RasterIO(GF_Read, 0, 0, ncols, nrows, opened.values.data(), ncols, nrows, GDT_Float64, 0, 0) !=
        CE_None)
        opened.values.clear();
    return opened;
}

std::set<std::string> filesIn(const std::string &folder)
{
    std::set<std::string> names;
    for (const auto &entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

// A cone in UTM coordinates with a vent on its flank and a lake (no-data) in
// one corner, saved as a configuration and loaded back as the runner does,
// then run for some steps with its footprint taken.
class GeoTiffRun : public ::testing::Test {
protected:
    void runConfiguration(int ncols, int nrows, const std::string &projection, int steps)
    {
        auto made = makeModel(ncols, nrows, 30, [&](int c, int r) {
            if (c < ncols / 5 && r > nrows - nrows / 4)
                return -9999.0;
            return 400.0 - 3.0 * std::hypot(c - ncols / 2.0, r - nrows / 3.0);
        });
        addVent(*made, ncols / 2, nrows / 3 + 2, {40.0, 20.0}, 600);
        made->frame = GridFrame{AsciiGridHeader{ncols, nrows, 480000, 4150000, 30, -9999}, projection};
        base = dir.file("volcano");
        ASSERT_EQ(writeConfiguration(base.c_str(), *made), 1) << lastFileError();

        ASSERT_EQ(readConfiguration(base.c_str(), model), 1) << lastFileError();
        ASSERT_EQ(model.frame.projection, projection);
        model.initFreshStart();
        footprint.start(model);
        for (int i = 0; i < steps; ++i) {
            runSteps(model, 1);
            footprint.record(model);
        }
        // Long runs leave many cells holding only rock; a short one, few.
        // Half the covered cells are made so, as if their lava had solidified.
        for (int c = 0; c < ncols; ++c) {
            for (int r = 0; r < nrows; ++r) {
                if (model.thickness[c][r] > 0 && (c + r) % 2 == 0) {
                    model.solidified[c][r] += model.thickness[c][r];
                    model.thickness[c][r] = model.thicknessNext[c][r] = 0;
                }
            }
        }
    }

    bool write(const std::string &folder, std::string &error)
    {
        const gis::GeoTiffResults writer(model.frame.header, model.frame.projection);
        return writer.write(folder, gis::resultGrids(model, footprint), error);
    }

    // Every product against the run's grids, cell by cell.
    void expectProductsOfTheRun(const std::string &folder)
    {
        const double expectedTransform[6] = {480000, 30, 0, 4150000 + 30.0 * model.nrows, 0, -30};
        double **const sources[] = {model.thickness, model.temperature, model.solidified,
                                    footprint.maxThickness(), footprint.arrivalTime()};
        std::vector<Opened> floats;
        for (size_t k = 0; k < 5; ++k) {
            SCOPED_TRACE(kFloatProducts[k]);
            floats.push_back(openTif(folder + "/" + kFloatProducts[k]));
            Opened &tif = floats.back();
            ASSERT_TRUE(tif.dataset);
            ASSERT_EQ(tif.dataset->GetRasterXSize(), model.ncols);
            ASSERT_EQ(tif.dataset->GetRasterYSize(), model.nrows);
            EXPECT_EQ(tif.dataset->GetRasterBand(1)->GetRasterDataType(), GDT_Float32);
            double transform[6] = {};
            ASSERT_EQ(tif.dataset->GetGeoTransform(transform), CE_None);
            for (int i = 0; i < 6; ++i)
                EXPECT_EQ(transform[i], expectedTransform[i]) << i;
            EXPECT_TRUE(tif.hasNoData);
            EXPECT_EQ(tif.noData, -9999);
            ASSERT_EQ(tif.values.size(), size_t(model.ncols) * size_t(model.nrows));
            for (int c = 0; c < model.ncols; ++c) {
                for (int r = 0; r < model.nrows; ++r) {
                    const double value = tif.values[size_t(r) * size_t(model.ncols) + size_t(c)];
                    const double source = sources[k][c][r];
                    // Arrival where lava never came, temperature where there is no lava: no-data.
                    const bool noData = model.altitude[c][r] < 0 || (k == 4 && source < 0) ||
                                        (k == 1 && !(model.thickness[c][r] > 0));
                    ASSERT_EQ(value, noData ? -9999.0 : double(static_cast<float>(source)))
                        << "col " << c << " row " << r;
                }
            }
        }

        Opened inundation = openTif(folder + "/inundation.tif");
        ASSERT_TRUE(inundation.dataset);
        EXPECT_EQ(inundation.dataset->GetRasterBand(1)->GetRasterDataType(), GDT_Byte);
        EXPECT_TRUE(inundation.hasNoData);
        EXPECT_EQ(inundation.noData, 255);
        long long covered = 0;
        long long rockOnly = 0;
        for (int c = 0; c < model.ncols; ++c) {
            for (int r = 0; r < model.nrows; ++r) {
                const size_t i = size_t(r) * size_t(model.ncols) + size_t(c);
                const double flag = inundation.values[i];
                if (model.altitude[c][r] < 0) {
                    ASSERT_EQ(flag, 255) << c << "," << r;
                    continue;
                }
                const bool lava = model.thickness[c][r] > 0 || model.solidified[c][r] > 0;
                ASSERT_EQ(flag, lava ? 1 : 0) << c << "," << r;
                covered += lava;
                rockOnly += lava && !(model.thickness[c][r] > 0);
                // Lava that covers a cell arrived there, by the end of the run.
                const double arrival = floats[4].values[i];
                if (lava) {
                    ASSERT_NE(arrival, -9999) << c << "," << r;
                    ASSERT_LE(arrival, model.elapsedTime);
                }
                ASSERT_GE(floats[3].values[i], floats[0].values[i]) << "largest below the present thickness";
            }
        }
        EXPECT_GT(covered, 10) << "the run should have spread lava";
        EXPECT_GT(rockOnly, 0) << "no cell holds only rock";
    }

    TempDir dir;
    std::string base;
    CAModel model;
    FlowFootprint footprint;
};

TEST_F(GeoTiffRun, ProductsArePlacedReferencedAndFilledAsTheRunLeftThem)
{
    runConfiguration(48, 36, kUtm33Prj, 40);
    std::string error;
    ASSERT_TRUE(write(dir.file("tif/000000000040"), error)) << error;
    EXPECT_EQ(filesIn(dir.file("tif/000000000040")), kAllProducts) << "no temporary is left";
    expectProductsOfTheRun(dir.file("tif/000000000040"));

    OGRSpatialReference prj;
    ASSERT_EQ(prj.importFromWkt(kUtm33Prj.c_str()), OGRERR_NONE);
    for (const std::string &name : kAllProducts) {
        gis::DatasetPtr tif(GDALDataset::Open(dir.file("tif/000000000040/" + name).c_str(), GDAL_OF_RASTER));
        ASSERT_TRUE(tif) << name;
        const OGRSpatialReference *crs = tif->GetSpatialRef();
        ASSERT_NE(crs, nullptr) << name;
        EXPECT_TRUE(crs->IsSame(&prj)) << name;
        const char *compression = tif->GetMetadataItem("COMPRESSION", "IMAGE_STRUCTURE");
        EXPECT_STREQ(compression ? compression : "", "DEFLATE") << name;
        const char *layout = tif->GetMetadataItem("LAYOUT", "IMAGE_STRUCTURE");
        EXPECT_STREQ(layout ? layout : "", "COG") << name;
    }
}

// A grid larger than a tile: the files get overviews, and the cells are those
// of the run all the same.
TEST_F(GeoTiffRun, LargeGridsGetOverviews)
{
    runConfiguration(700, 530, kUtm33Prj, 15);
    std::string error;
    ASSERT_TRUE(write(dir.file("tif"), error)) << error;
    expectProductsOfTheRun(dir.file("tif"));
    gis::DatasetPtr tif(GDALDataset::Open(dir.file("tif/max_thickness.tif").c_str(), GDAL_OF_RASTER));
    ASSERT_TRUE(tif);
    EXPECT_GE(tif->GetRasterBand(1)->GetOverviewCount(), 1);
}

TEST_F(GeoTiffRun, AConfigurationWithoutAPrjGivesFilesWithoutACoordinateSystem)
{
    runConfiguration(48, 36, "", 40);
    EXPECT_FALSE(fs::exists(base + "_000000000000_Morphology.prj"));
    std::string error;
    ASSERT_TRUE(write(dir.file("tif"), error)) << error;
    expectProductsOfTheRun(dir.file("tif"));
    for (const std::string &name : kAllProducts) {
        gis::DatasetPtr tif(GDALDataset::Open(dir.file("tif/" + name).c_str(), GDAL_OF_RASTER));
        ASSERT_TRUE(tif) << name;
        EXPECT_EQ(tif->GetSpatialRef(), nullptr) << name;
    }

    // A .prj GDAL cannot read is said, and the files are written without one.
    const gis::GeoTiffResults unreadable(model.frame.header, "not a coordinate system");
    EXPECT_FALSE(unreadable.hasCoordinateSystem());
    EXPECT_NE(unreadable.projectionProblem().find(".prj"), std::string::npos)
        << unreadable.projectionProblem();
    ASSERT_TRUE(unreadable.write(dir.file("tif2"), gis::resultGrids(model, footprint), error)) << error;
    EXPECT_EQ(filesIn(dir.file("tif2")), kAllProducts);
}

// The forms a .prj is found in: each one GDAL reads gives the GeoTIFFs its
// system, anything else a warning and no system, and a path in the text is
// never opened.
TEST(GeoTiffProjection, EveryFormOfAPrjGdalReadsAndNothingElse)
{
    TempDir dir;
    OGRSpatialReference utm;
    ASSERT_EQ(utm.importFromEPSG(32633), OGRERR_NONE);
    char *wkt2 = nullptr;
    const char *const wkt2Options[] = {"FORMAT=WKT2_2019", nullptr};
    ASSERT_EQ(utm.exportToWkt(&wkt2, wkt2Options), OGRERR_NONE);
    const std::string utmWkt2 = wkt2;
    CPLFree(wkt2);
    struct Case {
        const char *name;
        std::string text;
        bool read;
    };
    const Case cases[] = {
        {"ESRI WKT1, Windows line end", kUtm33Prj + "\r\n", true},
        {"WKT2", utmWkt2, true},
        {"ESRI keywords",
         "Projection    UTM\nZone          33\nDatum         WGS84\nSpheroid      WGS84\n"
         "Units         METERS\nZunits        NO\nParameters\n",
         true},
        {"EPSG code", "EPSG:32633\n", true},
        {"PROJ string", "+proj=utm +zone=33 +datum=WGS84 +units=m +no_defs", true},
        {"prose", "not a coordinate system", false},
        {"broken WKT", kUtm33Prj.substr(0, 60), false},
        {"a file's path", dir.write("utm.prj", kUtm33Prj), false},
    };
    const AsciiGridHeader header{4, 3, 0, 0, 10, -9999};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const gis::GeoTiffResults results(header, c.text);
        EXPECT_EQ(results.hasCoordinateSystem(), c.read) << results.projectionProblem();
        std::string wkt;
        std::string reason;
        EXPECT_EQ(gis::wktOfProjectionText(c.text, wkt, reason), c.read) << reason;
        if (c.read) {
            EXPECT_TRUE(results.projectionProblem().empty()) << results.projectionProblem();
            OGRSpatialReference read;
            ASSERT_EQ(read.importFromWkt(wkt.c_str()), OGRERR_NONE);
            EXPECT_TRUE(read.IsSame(&utm)) << wkt;
        } else {
            EXPECT_NE(results.projectionProblem().find(".prj"), std::string::npos)
                << results.projectionProblem();
        }
    }
    const gis::GeoTiffResults blank(header, " \r\n");
    EXPECT_FALSE(blank.hasCoordinateSystem());
    EXPECT_TRUE(blank.projectionProblem().empty()) << "a blank .prj is no .prj";
}

// Failures leave no file behind, neither a half-written one nor the first
// products of a set that could not be completed.
TEST_F(GeoTiffRun, AFailedWriteLeavesNothing)
{
    runConfiguration(48, 36, kUtm33Prj, 10);
    std::string error;

    // The file system refuses files beyond a size the first product exceeds.
    fs::create_directories(dir.file("full"));
    bool written = false;
    {
        const FileSizeLimit limit(600);
        ASSERT_TRUE(limit.ok());
        written = write(dir.file("full"), error);
    }
    EXPECT_FALSE(written);
    EXPECT_NE(error.find(dir.file("full/thickness.tif") + ": cannot be written"), std::string::npos) << error;
    EXPECT_EQ(error.find(".tmp-"), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    EXPECT_TRUE(filesIn(dir.file("full")).empty());

    // The last product cannot take its place: the error says so, and only
    // whole files are left (the ones that took theirs before it).
    fs::create_directories(dir.file("blocked/inundation.tif/inside"));
    EXPECT_FALSE(write(dir.file("blocked"), error));
    EXPECT_NE(error.find(dir.file("blocked/inundation.tif") + ": cannot be replaced"), std::string::npos)
        << error;
    EXPECT_EQ(filesIn(dir.file("blocked")), kAllProducts);
    for (const char *name : kFloatProducts)
        EXPECT_FALSE(openTif(dir.file("blocked/") + name).values.empty()) << name;

    // A folder that cannot be made.
    dir.write("file", "x");
    EXPECT_FALSE(write(dir.file("file/tif"), error));
    EXPECT_NE(error.find(dir.file("file/tif") + ": cannot be created"), std::string::npos) << error;
}

} // namespace
