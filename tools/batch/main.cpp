// qorvel-batch: runs a configuration without a display and reports the result.

#include "core/AsciiGrid.h"
#include "core/CAModel.h"
#include "core/Configuration.h"
#include "core/FileError.h"
#include "core/FlowFootprint.h"
#include "core/NumberText.h"
#include "tools/batch/BatchOptions.h"
#include "tools/batch/Progress.h"
#include "tools/batch/RunSummary.h"
#ifdef QORVEL_WITH_PICTURES
#include "tools/batch/MovieRecorder.h"
#endif
#ifdef QORVEL_WITH_MAPS
#include "tools/batch/DepositMap.h"
#endif
#ifdef QORVEL_WITH_GEOTIFF
#include "gis/GeoTiffResults.h"
#endif

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

namespace {

volatile std::sig_atomic_t stopSignal = 0;

void onStopSignal(int signal)
{
    stopSignal = signal;
}

int fail(const std::string &message)
{
    std::fprintf(stderr, "qorvel-batch: %s\n", message.c_str());
    return 1;
}

std::string reasonOr(const std::string &fallback)
{
    return lastFileError().empty() ? fallback : lastFileError();
}

long long windowCells(const CAModel &model)
{
    if (model.activeMaxCol < model.activeMinCol || model.activeMaxRow < model.activeMinRow)
        return 0;
    return (long long)(model.activeMaxCol - model.activeMinCol + 1) *
           (model.activeMaxRow - model.activeMinRow + 1);
}

bool save(const std::string &base, const CAModel &model, SavePrecision precision)
{
    // A base in a folder that does not exist yet is what users of --save mean.
    const std::filesystem::path folder = std::filesystem::path(base).parent_path();
    std::error_code ignored;
    if (!folder.empty())
        std::filesystem::create_directories(folder, ignored);
    clearFileError();
    if (writeConfiguration(base.c_str(), model, precision))
        return true;
    std::string name;
    stepFileName(base, model.currentStep, "", ".cfg", name);
    fail("cannot save the configuration " + name + ": " + reasonOr("write failed"));
    return false;
}

#ifdef QORVEL_WITH_GEOTIFF
// The products of the present state in DIR/<step>/, the step in twelve
// digits like the saves' names, so that the folders sort in time order.
bool writeGeoTiffs(const gis::GeoTiffResults &writer, const std::string &dir, const CAModel &model,
                   const FlowFootprint &footprint)
{
    char step[16];
    std::snprintf(step, sizeof(step), "%012d", int(model.currentStep));
    std::string error;
    if (writer.write((std::filesystem::path(dir) / step).string(), gis::resultGrids(model, footprint), error))
        return true;
    fail(error);
    return false;
}
#endif

} // namespace

int main(int argc, char **argv)
{
    BatchOptions options;
    std::string usageError;
    if (!parseBatchOptions(argc, argv, options, usageError)) {
        std::fprintf(stderr, "qorvel-batch: %s\n\n%s", usageError.c_str(), batchUsage());
        return 2;
    }
    if (options.help) {
        std::fputs(batchUsage(), stdout);
#ifndef QORVEL_WITH_PICTURES
        std::fputs("\n--movie, --snapshot, --view and --size are not available in this build\n"
                   "(built without the desktop parts).\n",
                   stdout);
#endif
#ifndef QORVEL_WITH_MAPS
        std::fputs("\n--map is not available in this build (built without the desktop parts).\n", stdout);
#endif
#ifndef QORVEL_WITH_GEOTIFF
        std::fputs("\n--geotiff is not available in this build (built without GDAL).\n", stdout);
#endif
        return 0;
    }
    const bool wantsPictures = !options.moviePath.empty() || !options.snapshotPath.empty();
#ifndef QORVEL_WITH_PICTURES
    if (wantsPictures) {
        std::fprintf(stderr,
                     "qorvel-batch: %s is not available in this build "
                     "(built without the desktop parts)\n",
                     options.moviePath.empty() ? "--snapshot" : "--movie");
        return 2;
    }
#endif
#ifndef QORVEL_WITH_MAPS
    if (!options.mapPath.empty()) {
        std::fprintf(
            stderr, "qorvel-batch: --map is not available in this build (built without the desktop parts)\n");
        return 2;
    }
#endif
#ifndef QORVEL_WITH_GEOTIFF
    if (!options.geotiffDir.empty()) {
        std::fprintf(stderr, "qorvel-batch: --geotiff is not available in this build (built without GDAL)\n");
        return 2;
    }
#endif

    CAModel model;
    clearFileError();
    if (!readConfiguration(options.config.c_str(), model))
        return fail(reasonOr("cannot load the configuration " + options.config));
    if (!options.realEventFile.empty()) {
        clearFileError();
        if (!readRealEvent(options.realEventFile.c_str(), model))
            return fail(reasonOr("cannot read the real event " + options.realEventFile));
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
        !(model.Pclock > 0 && emissionLeft / model.Pclock <= kMostStepsToEmissionEnd))
        return fail(options.config + ": Pclock is " + formatExponent(model.Pclock) +
                    " s, so the emission's end would never be reached; give a positive Pclock or --steps N");

#ifdef QORVEL_WITH_PICTURES
    std::unique_ptr<MovieRecorder> pictures;
    if (wantsPictures) {
        pictures = std::make_unique<MovieRecorder>();
        PictureSettings settings;
        settings.view2d = options.view2d;
        settings.width = options.width;
        settings.height = options.height;
        std::string error;
        if (!pictures->open(model, settings, error))
            return fail(error);
    }
    bool lastStepFilmed = false;
#endif
    bool pictureFailed = false;

    // Kept only for the GeoTIFFs: a run without them does not pay for it.
    std::unique_ptr<FlowFootprint> footprint;
#ifdef QORVEL_WITH_GEOTIFF
    std::unique_ptr<gis::GeoTiffResults> geotiff;
    if (!options.geotiffDir.empty()) {
        geotiff = std::make_unique<gis::GeoTiffResults>(morphologyHeader, morphologyProjection);
        if (!geotiff->projectionProblem().empty())
            std::fprintf(stderr, "qorvel-batch: warning: %s; the GeoTIFFs carry no coordinate system\n",
                         geotiff->projectionProblem().c_str());
        footprint = std::make_unique<FlowFootprint>();
        footprint->start(model);
    }
    int geotiffStep = -1; // the step of the last GeoTIFFs written
#endif
    bool geotiffFailed = false;

    std::signal(SIGINT, onStopSignal);
    std::signal(SIGTERM, onStopSignal);

    const LavaCensus start = takeCensus(model);
    const double startTime = model.elapsedTime;
    Progress progress(stderr, !options.quiet, options.steps);
    const auto wallStart = std::chrono::steady_clock::now();
    long long stepsDone = 0;
    double cellsVisited = 0;
    bool saveFailed = false;

    while (!stopSignal && (options.steps < 0 || stepsDone < options.steps)) {
        const double before = model.elapsedTime;
        model.currentStep += 1;
        const int status = model.transitionStep();
        if (footprint)
            footprint->record(model);
        ++stepsDone;
        cellsVisited += double(windowCells(model));
        progress.update(stepsDone, model.elapsedTime - startTime);

        if (options.saveEverySeconds > 0 && std::floor(model.elapsedTime / options.saveEverySeconds) >
                                                std::floor(before / options.saveEverySeconds)) {
            // Stop at once: a long run whose time series cannot be written is wasted.
            if (!options.saveBase.empty() && !save(options.saveBase, model, options.savePrecision)) {
                saveFailed = true;
                break;
            }
#ifdef QORVEL_WITH_GEOTIFF
            if (geotiff) {
                if (!writeGeoTiffs(*geotiff, options.geotiffDir, model, *footprint)) {
                    geotiffFailed = true;
                    break;
                }
                geotiffStep = model.currentStep;
            }
#endif
        }
#ifdef QORVEL_WITH_PICTURES
        lastStepFilmed = false;
        if (!options.moviePath.empty() &&
            movieFrameDue(before, model.elapsedTime, options.movieEverySeconds)) {
            std::string error;
            if (!pictures->addFrame(model, options.moviePath, error)) {
                fail(error);
                pictureFailed = true;
                break;
            }
            lastStepFilmed = true;
        }
#endif
        if (options.steps < 0 && status == kStepEmissionOver)
            break;
    }
#ifdef QORVEL_WITH_PICTURES
    if (pictures && !pictureFailed) {
        std::string error;
        // The movie always ends on the final state (the start, for a run of no steps).
        if (!options.moviePath.empty() && !lastStepFilmed &&
            !pictures->addFrame(model, options.moviePath, error)) {
            fail(error);
            pictureFailed = true;
        }
        if (!pictureFailed && !pictures->finishMovie(error)) {
            fail(error);
            pictureFailed = true;
        }
        if (!pictureFailed && !options.snapshotPath.empty() &&
            !pictures->snapshot(model, options.snapshotPath, error)) {
            fail(error);
            pictureFailed = true;
        }
    }
#endif
#ifdef QORVEL_WITH_MAPS
    if (!pictureFailed && !options.mapPath.empty()) {
        std::string error;
        if (!writeDepositMap(model, configurationName(options.config), options.mapPath, options.mapWidth,
                             options.mapHeight, error)) {
            fail(error);
            pictureFailed = true;
        }
    }
#endif

    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    progress.finish(stepsDone, model.elapsedTime - startTime);

    if (!options.saveBase.empty() && !saveFailed)
        saveFailed = !save(options.saveBase, model, options.savePrecision);
#ifdef QORVEL_WITH_GEOTIFF
    // A last step that was a --save-every time has its GeoTIFFs already.
    if (geotiff && !geotiffFailed && geotiffStep != model.currentStep)
        geotiffFailed = !writeGeoTiffs(*geotiff, options.geotiffDir, model, *footprint);
#endif

    const RunSummary summary =
        summarise(model, start, stepsDone, model.elapsedTime - startTime, wall, cellsVisited);
    std::fputs(formatSummary(summary, options.json).c_str(), stdout);
    std::fflush(stdout);

    if (stopSignal == SIGINT)
        return 130;
    if (stopSignal == SIGTERM)
        return 143;
    return saveFailed || geotiffFailed || pictureFailed ? 1 : 0;
}
