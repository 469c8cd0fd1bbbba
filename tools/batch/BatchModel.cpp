#include "tools/batch/BatchModel.h"

#include "core/AsciiGrid.h"
#include "core/CAModel.h"
#include "core/Configuration.h"
#include "core/FileError.h"
#include "core/NumberText.h"
#include "tools/batch/BatchOptions.h"
#include "tools/batch/RunGeoTiffs.h"

#include <cctype>
#include <cstdio>
#include <filesystem>

namespace {

std::string reasonOr(const std::string &fallback)
{
    return lastFileError().empty() ? fallback : lastFileError();
}

// An ASCII grid starts with its header's first key; anything else is left to GDAL.
bool looksLikeAsciiGrid(const std::string &path)
{
    std::error_code code;
    std::FILE *file = std::filesystem::is_regular_file(path, code) ? std::fopen(path.c_str(), "rb") : nullptr;
    if (!file)
        return true; // the grid reader has already said why it cannot be read
    char start[6] = {};
    const size_t got = std::fread(start, 1, sizeof start, file);
    std::fclose(file);
    std::string key(start, got);
    for (char &c : key)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return key.rfind("ncols", 0) == 0 || key.rfind("nrows", 0) == 0 ||
           key.find_first_not_of(" \t\r\n") == std::string::npos;
}

} // namespace

bool loadBatchModel(const BatchOptions &options, CAModel &model, std::string &error)
{
    clearFileError();
    if (!readConfiguration(options.config.c_str(), model)) {
        error = reasonOr("cannot load the configuration " + options.config);
        return false;
    }
    if (!options.realEventFile.empty()) {
        clearFileError();
        if (!readRealEvent(options.realEventFile.c_str(), model)) {
            error = reasonOr("cannot read the real event " + options.realEventFile);
            // Not an ASCII grid at all (a GeoTIFF, say): any raster GDAL reads will do.
            std::string rasterError;
            if (!looksLikeAsciiGrid(options.realEventFile)) {
                if (!readRasterRealEvent(options.realEventFile, model, rasterError)) {
                    error = rasterError;
                    return false;
                }
            } else {
                return false;
            }
        }
    }
    model.setStepThreads(options.threads > 0 ? options.threads : CAModel::defaultStepThreads());
    if (model.currentStep == 0)
        model.initFreshStart();
    else
        model.initResume();
    // Running until the emission ends needs time to advance: a Pclock of 0
    // or less (or one so small that a billion steps would not get there)
    // would keep the runner going for ever.
    constexpr double kMostStepsToEmissionEnd = 1e9;
    const double emissionLeft = model.emissionDuration - model.elapsedTime;
    if (options.steps < 0 && emissionLeft > 0 &&
        !(model.Pclock > 0 && emissionLeft / model.Pclock <= kMostStepsToEmissionEnd)) {
        error = options.config + ": Pclock is " + formatExponent(model.Pclock) +
                " s, so the emission's end would never be reached; give a positive Pclock or --steps N";
        return false;
    }
    return true;
}
