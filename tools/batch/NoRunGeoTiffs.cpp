// Built without GDAL: nothing to write GeoTIFFs with.

#include "tools/batch/BatchOptions.h"
#include "tools/batch/RunGeoTiffs.h"

std::unique_ptr<RunGeoTiffs> makeRunGeoTiffs(const BatchOptions &, const CAModel &)
{
    return std::make_unique<RunGeoTiffs>();
}

std::string geoTiffsUnavailable(const BatchOptions &options)
{
    if (options.geotiffDir.empty())
        return "";
    return "--geotiff is not available in this build (built without GDAL)";
}

bool readRasterRealEvent(const std::string &path, CAModel &, std::string &error)
{
    error = path + ": not an ASCII grid, and this build reads no other raster (built without GDAL)";
    return false;
}

const char *geoTiffsHelpNote()
{
    return "\n--geotiff is not available in this build (built without GDAL).\n";
}
