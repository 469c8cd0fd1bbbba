#include "tools/batch/BatchModel.h"

#include "core/AsciiGrid.h"
#include "core/CAModel.h"
#include "core/Configuration.h"
#include "core/FileError.h"
#include "core/NumberText.h"
#include "tools/batch/BatchOptions.h"

namespace {

std::string reasonOr(const std::string &fallback)
{
    return lastFileError().empty() ? fallback : lastFileError();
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
            return false;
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
