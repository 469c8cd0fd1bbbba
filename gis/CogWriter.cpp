/*
 * Writes a set of single-band rasters as Cloud Optimized GeoTIFFs into one folder, so that they
 * appear together or not at all. Each add wraps the caller's buffer as an in-memory GDAL dataset,
 * copies it through the COG driver into a temporary file beside its target, and syncs that file.
 * Commit then renames every temporary onto its target. written_ holds the temporary and target
 * pairs still to be renamed, and abandon removes those temporaries; this happens on any failure
 * and in the destructor. writeCogFiles runs prepare, an add for each raster, and commit.
 */
#include "gis/CogWriter.h"

#include "core/ReplaceFile.h"
#include "gis/GdalSupport.h"

#include <cpl_conv.h>
#include <cpl_error.h>
#include <cpl_string.h>
#include <gdal_priv.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <utility>

#include <unistd.h>

namespace gis {

namespace {

// Replaces every occurrence. The search resumes after the inserted text, so replacing "a" with
// "ab" in "aa" gives "abab" rather than looping.
std::string replaced(std::string text, const std::string &from, const std::string &to)
{
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// The files GDAL's COG driver may leave beside a target while it builds the
// overviews.
void removeWithHelpers(const std::string &path)
{
    // Failures of std::remove are ignored, since any of these files may not exist.
    for (const char *suffix : {"", ".ovr.tmp", ".msk.ovr.tmp"})
        std::remove((path + suffix).c_str());
}

} // namespace

CogFileSet::CogFileSet(std::string folder, const AsciiGridHeader &header, std::string wkt)
    : folder_(std::move(folder)), header_(header), wkt_(std::move(wkt))
{
}

CogFileSet::~CogFileSet()
{
    // After a commit written_ is empty, so only uncommitted temporaries are removed; targets are
    // never touched here.
    abandon();
}

void CogFileSet::abandon()
{
    for (const auto &file : written_)
        removeWithHelpers(file.first);
    written_.clear();
}

bool CogFileSet::prepare(std::string &error)
{
    // The work runs once. A failure leaves prepared_ false, so a later call tries again.
    if (prepared_)
        return true;
    registerGdal();
    std::error_code made;
    std::filesystem::create_directories(folder_, made);
    if (made) {
        error = folder_ + ": cannot be created: " + made.message();
        return false;
    }
    // Both drivers are needed: MEM holds the source band and COG writes the file.
    if (!GetGDALDriverManager()->GetDriverByName("MEM") || !GetGDALDriverManager()->GetDriverByName("COG")) {
        error = folder_ + ": this GDAL has no COG driver";
        return false;
    }
    prepared_ = true;
    return true;
}

bool CogFileSet::add(const CogRaster &raster, std::string &error)
{
    // A failed prepare also drops the files added before, so the set stays all or nothing.
    if (!prepare(error)) {
        abandon();
        return false;
    }
    const int ncols = header_.ncols;
    const int nrows = header_.nrows;
    const std::string target = (std::filesystem::path(folder_) / raster.file).string();
    const std::string temporary = temporaryNameFor(target);
    const GDALDataType type = raster.type == CogType::Byte ? GDT_Byte : GDT_Float32;

    // Rows run south from the north-west corner. GDAL 3.6 takes the array as non-const.
    double geoTransform[6] = {
        header_.xllcorner, header_.cellsize, 0, header_.yllcorner + nrows * header_.cellsize, 0,
        -header_.cellsize};

    GdalErrorCapture capture;
    // The buffer itself is the band of an in-memory dataset, which the COG
    // driver copies from: no second copy of the grid.
    DatasetPtr source(
        GetGDALDriverManager()->GetDriverByName("MEM")->Create("", ncols, nrows, 0, type, nullptr));
    // The MEM driver's DATAPOINTER option takes the buffer's address as text. The band then reads
    // raster.data directly, so the buffer must hold ncols by nrows values of the chosen type until
    // the copy is made.
    char pointer[64] = {};
    CPLPrintPointer(pointer, const_cast<void *>(raster.data), int(sizeof(pointer)) - 1);
    CPLStringList bandOptions;
    bandOptions.SetNameValue("DATAPOINTER", pointer);
    bool ok = raster.data && source && source->AddBand(type, bandOptions.List()) == CE_None;
    // errno is cleared so that a reason taken from it below comes from this call.
    errno = 0;
    if (ok) {
        source->SetGeoTransform(geoTransform);
        if (!wkt_.empty())
            source->SetProjection(wkt_.c_str());
        source->GetRasterBand(1)->SetNoDataValue(raster.noData);
        if (!raster.description.empty())
            source->GetRasterBand(1)->SetDescription(raster.description.c_str());
        if (!raster.unit.empty())
            source->GetRasterBand(1)->SetUnitType(raster.unit.c_str());

        CPLStringList options;
        options.SetNameValue("COMPRESS", "DEFLATE");
        options.SetNameValue("PREDICTOR", "YES");
        options.SetNameValue("RESAMPLING",
                             raster.resampling == CogResampling::Nearest ? "NEAREST" : "AVERAGE");
        // Resetting GDAL's last error lets the check after closing see only the copy and its
        // close.
        CPLErrorReset();
        errno = 0;
        GDALDriver *cog = GetGDALDriverManager()->GetDriverByName("COG");
        DatasetPtr copy(
            cog->CreateCopy(temporary.c_str(), source.get(), FALSE, options.List(), nullptr, nullptr));
        ok = copy != nullptr;
        // Closing writes what is still buffered: its failure is the file's.
        copy.reset();
        // Warnings pass; CE_Failure or worse, or a failed sync, refuses the file.
        ok = ok && CPLGetLastErrorType() < CE_Failure && syncFile(temporary);
    }
    if (!ok) {
        // The reason is GDAL's last message, or else errno's text, or else a fixed phrase.
        // Newlines become spaces to keep one line, and the temporary name is replaced by the
        // target the caller knows.
        std::string reason = capture.lastMessage();
        if (reason.empty())
            reason = errno ? std::strerror(errno) : "GDAL gave no reason";
        std::replace(reason.begin(), reason.end(), '\n', ' ');
        error = target + ": cannot be written: " + replaced(reason, temporary, target);
        // The failed temporary and its helper files are removed first, then every file added
        // before.
        removeWithHelpers(temporary);
        abandon();
        return false;
    }
    written_.emplace_back(temporary, target);
    return true;
}

bool CogFileSet::commit(std::string &error)
{
    for (size_t i = 0; i < written_.size(); ++i) {
        // If the i-th rename fails, the earlier pairs were already renamed. Erasing them leaves
        // abandon to remove only the temporaries not yet moved: with three files and a failure on
        // the second, the first stays in place as its target.
        if (std::rename(written_[i].first.c_str(), written_[i].second.c_str()) != 0) {
            error = written_[i].second + ": cannot be replaced: " + std::strerror(errno);
            written_.erase(written_.begin(), written_.begin() + long(i));
            abandon();
            return false;
        }
    }
    // Cleared so that the destructor removes nothing that was committed.
    written_.clear();
    return true;
}

bool writeCogFiles(const std::string &folder, const AsciiGridHeader &header, const std::string &wkt,
                   const std::vector<CogRaster> &rasters, std::string &error,
                   const std::function<bool()> &stopped)
{
    // Each early return destroys the set, whose destructor removes the temporaries written so far.
    CogFileSet files(folder, header, wkt);
    if (!files.prepare(error))
        return false;
    for (const CogRaster &raster : rasters) {
        // stopped is asked only before each raster, so a stop that comes after the last one still
        // commits.
        if (stopped && stopped()) {
            error = folder + ": stopped before the maps were all written";
            return false;
        }
        if (!files.add(raster, error))
            return false;
    }
    return files.commit(error);
}

} // namespace gis
