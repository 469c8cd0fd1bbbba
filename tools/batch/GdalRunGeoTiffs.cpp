// The GeoTIFFs written with GDAL, through the gis module.

#include "core/AsciiGrid.h"
#include "core/CAModel.h"
#include "core/FlowFootprint.h"
#include "core/Grid.h"
#include "gis/GeoTiffResults.h"
#include "gis/RasterSampling.h"
#include "tools/batch/BatchOptions.h"
#include "tools/batch/RunGeoTiffs.h"

#include <cstdio>
#include <filesystem>

namespace {

class GdalRunGeoTiffs : public RunGeoTiffs {
public:
    GdalRunGeoTiffs(const std::string &dir, const CAModel &model)
        : dir_(dir), writer_(model.frame.header, model.frame.projection)
    {
        if (!writer_.projectionProblem().empty())
            std::fprintf(stderr, "qorvel-batch: warning: %s; the GeoTIFFs carry no coordinate system\n",
                         writer_.projectionProblem().c_str());
        footprint_.start(model);
    }

    void afterStep(const CAModel &model) override { footprint_.record(model); }

    // The products of the present state in DIR/<step>/, the step in twelve
    // digits like the saves' names, so that the folders sort in time order.
    bool write(const CAModel &model, std::string &error) override
    {
        char step[16];
        std::snprintf(step, sizeof(step), "%012d", int(model.currentStep));
        if (!writer_.write((std::filesystem::path(dir_) / step).string(), gis::resultGrids(model, footprint_),
                           error))
            return false;
        writtenStep_ = model.currentStep;
        return true;
    }

    // A last step that was a --save-every time has its GeoTIFFs already.
    bool finish(const CAModel &model, std::string &error) override
    {
        return writtenStep_ == model.currentStep || write(model, error);
    }

private:
    std::string dir_;
    gis::GeoTiffResults writer_;
    FlowFootprint footprint_;
    int writtenStep_ = -1;
};

} // namespace

std::unique_ptr<RunGeoTiffs> makeRunGeoTiffs(const BatchOptions &options, const CAModel &model)
{
    // A run without GeoTIFFs does not pay for the footprint.
    if (options.geotiffDir.empty())
        return std::make_unique<RunGeoTiffs>();
    return std::make_unique<GdalRunGeoTiffs>(options.geotiffDir, model);
}

std::string geoTiffsUnavailable(const BatchOptions &)
{
    return "";
}

const char *geoTiffsHelpNote()
{
    return "";
}

bool readRasterRealEvent(const std::string &path, CAModel &model, std::string &error)
{
    if (!model.hasGrids()) {
        error = path + ": load a morphology before a real event";
        return false;
    }
    double **real = allocDoubleGrid(model.ncols, model.nrows);
    const bool read = gis::sampleRasterAtCells(
        path, model.frame.header, [&](int col, int row) { return model.altitude[col][row] >= 0; },
        [&](int col, int row, double value) {
            if (value > 0)
                real[col][row] = value;
        },
        error);
    if (!read) {
        freeGrid(real, model.ncols);
        return false;
    }
    freeGrid(model.realEvent, model.ncols);
    model.realEvent = real;
    return true;
}
