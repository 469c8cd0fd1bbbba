#include "gis/GeoTiffResults.h"

#include "core/CAModel.h"
#include "core/FlowFootprint.h"
#include "gis/GdalSupport.h"
#include "gis/ProjectionFile.h"

#include <cpl_conv.h>
#include <cpl_error.h>
#include <cpl_string.h>
#include <gdal_priv.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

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

std::string replaced(std::string text, const std::string &from, const std::string &to)
{
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

bool syncFile(const std::string &path)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = fsync(fd) == 0;
    close(fd);
    return ok;
}

// The files GDAL's COG driver may leave beside a target while it builds the
// overviews.
void removeWithHelpers(const std::string &path)
{
    for (const char *suffix : {"", ".ovr.tmp", ".msk.ovr.tmp"})
        std::remove((path + suffix).c_str());
}

struct Raster {
    GDALDataType type;
    void *data;
    double noData;
    // Overviews of a category must not blend 0 and 1.
    const char *resampling;
};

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
    std::error_code made;
    std::filesystem::create_directories(folder, made);
    if (made) {
        error = folder + ": cannot be created: " + made.message();
        return false;
    }
    GDALDriver *memory = GetGDALDriverManager()->GetDriverByName("MEM");
    GDALDriver *cog = GetGDALDriverManager()->GetDriverByName("COG");
    if (!memory || !cog) {
        error = folder + ": this GDAL has no COG driver";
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
    struct Product {
        const char *file;
        std::function<float(int, int)> value; // Float32 products
    };
    const Product products[] = {
        {"thickness.tif", floats(grids.thickness)},
        {"temperature.tif", floats(grids.temperature)},
        {"solidified.tif", floats(grids.solidified)},
        {"max_thickness.tif", floats(grids.maxThickness)},
        {"arrival_time.tif",
         [&](int c, int r) {
             return altitude[c][r] < 0 || arrival[c][r] < 0 ? kFloatNoData
                                                            : static_cast<float>(arrival[c][r]);
         }},
        {"inundation.tif", nullptr},
    };

    // Rows run south from the north-west corner. GDAL 3.6 takes the array as non-const.
    double geoTransform[6] = {
        header_.xllcorner, header_.cellsize, 0, header_.yllcorner + nrows * header_.cellsize, 0,
        -header_.cellsize};
    const std::string suffix = ".tmp-" + std::to_string(getpid());
    std::vector<std::string> written; // temporaries complete on disk
    auto abandon = [&]() {
        for (const std::string &temporary : written)
            removeWithHelpers(temporary);
    };

    std::vector<float> floatRows;
    std::vector<uint8_t> byteRows;
    GdalErrorCapture capture;
    for (const Product &product : products) {
        const std::string target = (std::filesystem::path(folder) / product.file).string();
        const std::string temporary =
            (std::filesystem::path(folder) / ("." + std::string(product.file))).string() + suffix;
        Raster raster{};
        if (product.value) {
            fillRows(floatRows, ncols, nrows, product.value);
            raster = {GDT_Float32, floatRows.data(), kFloatNoData, "AVERAGE"};
        } else {
            fillRows(byteRows, ncols, nrows, [&](int c, int r) -> uint8_t {
                if (altitude[c][r] < 0)
                    return kByteNoData;
                return thickness[c][r] > 0 || solidified[c][r] > 0 ? 1 : 0;
            });
            raster = {GDT_Byte, byteRows.data(), kByteNoData, "NEAREST"};
        }

        // The buffer itself is the band of an in-memory dataset, which the
        // COG driver copies from: no second copy of the grid.
        DatasetPtr source(memory->Create("", ncols, nrows, 0, raster.type, nullptr));
        char pointer[64] = {};
        CPLPrintPointer(pointer, raster.data, int(sizeof(pointer)) - 1);
        CPLStringList bandOptions;
        bandOptions.SetNameValue("DATAPOINTER", pointer);
        bool ok = source && source->AddBand(raster.type, bandOptions.List()) == CE_None;
        if (ok) {
            source->SetGeoTransform(geoTransform);
            if (!wkt_.empty())
                source->SetProjection(wkt_.c_str());
            source->GetRasterBand(1)->SetNoDataValue(raster.noData);

            CPLStringList options;
            options.SetNameValue("COMPRESS", "DEFLATE");
            options.SetNameValue("PREDICTOR", "YES");
            options.SetNameValue("RESAMPLING", raster.resampling);
            CPLErrorReset();
            errno = 0;
            DatasetPtr copy(
                cog->CreateCopy(temporary.c_str(), source.get(), FALSE, options.List(), nullptr, nullptr));
            ok = copy != nullptr;
            // Closing writes what is still buffered: its failure is the file's.
            copy.reset();
            ok = ok && CPLGetLastErrorType() < CE_Failure && syncFile(temporary);
        }
        if (!ok) {
            std::string reason = capture.lastMessage();
            if (reason.empty())
                reason = errno ? std::strerror(errno) : "GDAL gave no reason";
            std::replace(reason.begin(), reason.end(), '\n', ' ');
            error = target + ": cannot be written: " + replaced(reason, temporary, target);
            removeWithHelpers(temporary);
            abandon();
            return false;
        }
        written.push_back(temporary);
    }

    for (size_t i = 0; i < written.size(); ++i) {
        const std::string target = (std::filesystem::path(folder) / products[i].file).string();
        if (std::rename(written[i].c_str(), target.c_str()) != 0) {
            error = target + ": cannot be replaced: " + std::strerror(errno);
            written.erase(written.begin(), written.begin() + long(i));
            abandon();
            return false;
        }
    }
    return true;
}

} // namespace gis
