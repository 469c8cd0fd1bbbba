/*
 * Wraps the parts of GDAL this module shares: driver registration done once, error capture per
 * thread, and a dataset's list of files. While a GdalErrorCapture lives, collectMessage receives
 * GDAL's messages and keeps the latest one in a thread-local string that lastMessage reads.
 */
#include "gis/GdalSupport.h"

#include <cpl_error.h>
#include <gdal_priv.h>

#include <mutex>

namespace gis {

namespace {

// GDAL keeps an error handler per thread; the capture is per thread too.
thread_local std::string capturedMessage;

void CPL_STDCALL collectMessage(CPLErr level, CPLErrorNum, const char *message)
{
    // Only warnings and errors are kept, and each new one replaces the previous one.
    if (level >= CE_Warning && message)
        capturedMessage = message;
}

} // namespace

void registerGdal()
{
    static std::once_flag once;
    std::call_once(once, [] { GDALAllRegister(); });
}

GdalErrorCapture::GdalErrorCapture()
{
    capturedMessage.clear();
    // Captures nest: each one pushes its own handler, but all of them share one string, so an
    // inner capture clears what an outer one had caught.
    CPLPushErrorHandler(collectMessage);
}

GdalErrorCapture::~GdalErrorCapture()
{
    CPLPopErrorHandler();
}

std::string GdalErrorCapture::lastMessage() const
{
    return capturedMessage;
}

std::vector<std::string> rasterFiles(const std::string &path)
{
    registerGdal();
    GdalErrorCapture quiet;
    std::vector<std::string> files{path};
    DatasetPtr dataset(GDALDataset::FromHandle(
        GDALOpenEx(path.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY, nullptr, nullptr, nullptr)));
    if (!dataset)
        return files;
    char **list = dataset->GetFileList();
    for (char **name = list; name && *name; ++name)
        if (*name != path)
            files.emplace_back(*name);
    CSLDestroy(list);
    return files;
}

void DatasetCloser::operator()(GDALDataset *dataset) const
{
    if (dataset)
        GDALClose(GDALDataset::ToHandle(dataset));
}

} // namespace gis
