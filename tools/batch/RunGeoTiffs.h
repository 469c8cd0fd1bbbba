#pragma once

// The GeoTIFFs of a run (--geotiff): the products of the state at every
// --save-every time and at the end. They need GDAL: tools/CMakeLists.txt
// links the implementation that writes them (GdalRunGeoTiffs.cpp) or, in a
// build without GDAL, the one that only says it is missing
// (NoRunGeoTiffs.cpp).

#include <memory>
#include <string>

struct BatchOptions;
class CAModel;

// Writes nothing: the GeoTIFFs of a run that asks for none.
class RunGeoTiffs {
public:
    virtual ~RunGeoTiffs() = default;
    // After every step: what the products remember of the run so far.
    virtual void afterStep(const CAModel &) {}
    // At a --save-every time; false with the reason when they cannot be written.
    virtual bool write(const CAModel &, std::string &) { return true; }
    // After the last step.
    virtual bool finish(const CAModel &, std::string &) { return true; }
};

// The GeoTIFFs of a run of the loaded model; may print a warning.
std::unique_ptr<RunGeoTiffs> makeRunGeoTiffs(const BatchOptions &options, const CAModel &model);

// Why this build cannot write what the options ask for (a usage error); ""
// when it can.
std::string geoTiffsUnavailable(const BatchOptions &options);

// The real event from any raster GDAL reads (a GeoTIFF of a mapped flow),
// taken at the centre of each cell of the loaded morphology: lava where the
// pixel holds a value above 0. False with "path: reason" when it cannot be
// read, and in a build without GDAL.
bool readRasterRealEvent(const std::string &path, CAModel &model, std::string &error);

// What --help adds when this build cannot write GeoTIFFs; "" otherwise.
const char *geoTiffsHelpNote();
