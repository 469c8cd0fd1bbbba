#include "tools/batch/BatchRun.h"

#include "core/CAModel.h"
#include "core/Configuration.h"
#include "core/FileError.h"
#include "tools/batch/BatchModel.h"
#include "tools/batch/BatchOptions.h"
#include "tools/batch/Progress.h"
#include "tools/batch/RunGeoTiffs.h"
#include "tools/batch/RunPictures.h"
#include "tools/batch/RunSummary.h"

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
    fail("cannot save the configuration " + name + ": " +
         (lastFileError().empty() ? std::string("write failed") : lastFileError()));
    return false;
}

// True when the step from `before` to `after` passed a --save-every time.
bool saveDue(const BatchOptions &options, double before, double after)
{
    return options.saveEverySeconds > 0 &&
           std::floor(after / options.saveEverySeconds) > std::floor(before / options.saveEverySeconds);
}

// Each output that failed; a failed output is told once and not written again.
struct Failures {
    bool save = false;
    bool geotiff = false;
    bool picture = false;
};

struct Stepping {
    long long steps = 0;
    double cellsVisited = 0; // cells of the active window, summed over the steps
    Failures failed;
};

// Without --steps, the run takes the steps that start before the emission's
// end, the last one ending when it does: a hazard or calibration member with
// no cooling time stops at the same step (ensemble::MemberModel), so that an
// eruption leaves the same deposit in the runner and in a study.
bool stepsLeft(const BatchOptions &options, const CAModel &model, long long done)
{
    if (options.steps >= 0)
        return done < options.steps;
    return model.elapsedTime < model.emissionDuration;
}

// Steps the model until the run's end, a stop signal or an output that cannot
// be written.
Stepping stepToTheEnd(const BatchOptions &options, CAModel &model, RunPictures &pictures,
                      RunGeoTiffs &geotiffs, Progress &progress)
{
    const double startTime = model.elapsedTime;
    Stepping run;
    std::string error;
    while (!stopSignal && stepsLeft(options, model, run.steps)) {
        const double before = model.elapsedTime;
        model.currentStep += 1;
        model.transitionStep();
        geotiffs.afterStep(model);
        ++run.steps;
        run.cellsVisited += double(windowCells(model));
        progress.update(run.steps, model.elapsedTime - startTime);

        if (saveDue(options, before, model.elapsedTime)) {
            // Stop at once: a long run whose time series cannot be written is wasted.
            if (!options.saveBase.empty() && !save(options.saveBase, model, options.savePrecision)) {
                run.failed.save = true;
                break;
            }
            if (!geotiffs.write(model, error)) {
                fail(error);
                run.failed.geotiff = true;
                break;
            }
        }
        if (!pictures.afterStep(model, before, error)) {
            fail(error);
            run.failed.picture = true;
            break;
        }
    }
    return run;
}

} // namespace

int runBatch(const BatchOptions &options)
{
    CAModel model;
    std::string error;
    if (!loadBatchModel(options, model, error))
        return fail(error);
    const std::unique_ptr<RunPictures> pictures = makeRunPictures(options);
    if (!pictures->start(model, error))
        return fail(error);
    const std::unique_ptr<RunGeoTiffs> geotiffs = makeRunGeoTiffs(options, model);

    std::signal(SIGINT, onStopSignal);
    std::signal(SIGTERM, onStopSignal);

    const LavaCensus start = takeCensus(model);
    const double startTime = model.elapsedTime;
    Progress progress(stderr, !options.quiet, options.steps);
    const auto wallStart = std::chrono::steady_clock::now();
    Stepping run = stepToTheEnd(options, model, *pictures, *geotiffs, progress);
    Failures &failed = run.failed;
    if (!failed.picture && !pictures->finish(model, error)) {
        fail(error);
        failed.picture = true;
    }
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    progress.finish(run.steps, model.elapsedTime - startTime);

    if (!options.saveBase.empty() && !failed.save)
        failed.save = !save(options.saveBase, model, options.savePrecision);
    if (!failed.geotiff && !geotiffs->finish(model, error)) {
        fail(error);
        failed.geotiff = true;
    }

    const RunSummary summary =
        summarise(model, start, run.steps, model.elapsedTime - startTime, wall, run.cellsVisited);
    std::fputs(formatSummary(summary, options.json).c_str(), stdout);
    std::fflush(stdout);
    if (summary.substepsCapped > 0)
        std::fprintf(
            stderr,
            "qorvel-batch: warning: %lld of %lld sub-steps were longer than stability allows (a step "
            "is cut into at most %d): the results are not converged; lower Pclock\n",
            summary.substepsCapped, summary.substeps, kMaxBinghamSubsteps);

    if (stopSignal == SIGINT)
        return 130;
    if (stopSignal == SIGTERM)
        return 143;
    return failed.save || failed.geotiff || failed.picture ? 1 : 0;
}
