#pragma once

// What every user of GDAL in this module needs: the drivers registered once,
// GDAL's own messages caught rather than printed, and datasets that close
// themselves.

#include <memory>
#include <string>
#include <vector>

class GDALDataset;

namespace gis {

// Registers GDAL's drivers (once per process; safe from any thread).
void registerGdal();

// While alive, GDAL's error messages are collected instead of printed to
// stderr; lastMessage() gives the last one ("" when there was none).
class GdalErrorCapture {
public:
    GdalErrorCapture();
    ~GdalErrorCapture();
    GdalErrorCapture(const GdalErrorCapture &) = delete;
    GdalErrorCapture &operator=(const GdalErrorCapture &) = delete;
    std::string lastMessage() const;
};

// Every file GDAL reads for the raster at `path` (the file itself, then its
// companions: .prj, .aux.xml, .hdr...); just `path` when GDAL cannot open it.
std::vector<std::string> rasterFiles(const std::string &path);

struct DatasetCloser {
    void operator()(GDALDataset *dataset) const;
};
using DatasetPtr = std::unique_ptr<GDALDataset, DatasetCloser>;

} // namespace gis
