// Built without GDAL: nothing to write GeoTIFFs with.

#include "core/OptionalPart.h"
#include "tools/batch/BatchOptions.h"
#include "tools/batch/RunGeoTiffs.h"

// The base class writes nothing and reports success. main has already refused --geotiff through
// geoTiffsUnavailable, so every run that gets here asks for no GeoTIFFs.
std::unique_ptr<RunGeoTiffs> makeRunGeoTiffs(const BatchOptions &, const CAModel &)
{
    return std::make_unique<RunGeoTiffs>();
}

std::string geoTiffsUnavailable(const BatchOptions &options)
{
    if (options.geotiffDir.empty())
        return "";
    return notInThisBuild("--geotiff", OptionalPart::Gdal);
}

bool readRasterRealEvent(const std::string &path, CAModel &, std::string &error)
{
    // The model is left untouched. The error joins the path with the missing GDAL part.
    error = path + ": not an ASCII grid; " + notInThisBuild("reading other rasters", OptionalPart::Gdal);
    return false;
}

const char *geoTiffsHelpNote()
{
    // Built once, on the first call, so the returned pointer stays valid.
    static const std::string note = "\n" + notInThisBuild("--geotiff", OptionalPart::Gdal) + ".\n";
    return note.c_str();
}
