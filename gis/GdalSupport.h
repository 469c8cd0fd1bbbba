#pragma once

// What every user of GDAL in this module needs: the drivers registered once,
// GDAL's own messages caught rather than printed, and datasets that close
// themselves.

#include <memory>
#include <string>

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

struct DatasetCloser {
    void operator()(GDALDataset *dataset) const;
};
using DatasetPtr = std::unique_ptr<GDALDataset, DatasetCloser>;

} // namespace gis
