/*
 * Runs a calibration study under the shared study program. It reads the spec, loads the base
 * configuration and the real event, and checks them before any run starts. program.run then drives
 * the workers, which are built from the spec, the base model and the real thickness. Only the
 * leading process owns the search, its checkpoint, the progress display and the output writer;
 * followers return their status as soon as the run ends. After a finished run, the leader writes a
 * final checkpoint and the outputs, then prints summary.json or the best run with the accepted
 * intervals.
 */
#include "tools/calibrate/CalibrationProgram.h"

#include "calibration/AcceptedSet.h"
#include "calibration/CalibrationIdentity.h"
#include "calibration/CalibrationOutputs.h"
#include "calibration/CalibrationSearch.h"
#include "calibration/CalibrationSpec.h"
#include "calibration/CalibrationWorker.h"
#include "calibration/FitScore.h"
#include "calibration/RealEvent.h"
#include "core/CAModel.h"
#include "core/Configuration.h"
#include "core/FileError.h"
#include "core/NumberText.h"
#include "ensemble/Checkpoint.h"
#include "ensemble/EnsembleProgress.h"
#include "ensemble/StudyCommand.h"

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

// In a result's values, the score sits at scoreColumn(spec) and parameter i sits at column i + 1.
// When no run has finished, best is null and only the counts and the accepted set are printed.
void printBest(const calibration::CalibrationSpec &spec, const calibration::CalibrationSearch &search,
               const std::string &folder)
{
    std::printf("runs: %lld of %lld\n", (long long)search.finishedMembers(), (long long)spec.budget);
    if (const ensemble::MemberResult *best = search.best()) {
        std::printf("best %s: %s (run %lld)\n", calibration::objectiveName(spec.objective),
                    formatFixed(best->values[calibration::scoreColumn(spec)], 4).c_str(),
                    (long long)best->id);
        for (size_t i = 0; i < spec.parameters.size(); ++i)
            std::printf("  %s = %s\n", spec.parameters[i].key.c_str(),
                        formatFixed(best->values[i + 1], 6).c_str());
    }
    // The accepted set is recomputed here from all results, not read back from the outputs.
    const calibration::AcceptedSet accepted = calibration::acceptRuns(spec, search.results());
    std::printf("accepted: %lld runs from %s %s\n", (long long)accepted.runs.size(),
                calibration::objectiveName(spec.objective), formatFixed(accepted.lowestScore, 4).c_str());
    for (const calibration::AcceptedInterval &interval : accepted.intervals)
        std::printf("  %s in [%s, %s], median %s\n", interval.key.c_str(),
                    formatFixed(interval.lowest, 6).c_str(), formatFixed(interval.highest, 6).c_str(),
                    formatFixed(interval.q50, 6).c_str());
    std::printf("wrote %s\n", (std::filesystem::path(folder) / "best.cfg").string().c_str());
}

// The error is cleared first so that a message left by an earlier failure is not reported for this
// path. The fallback covers a reader that fails without setting one.
bool loadConfiguration(const std::string &path, CAModel &model, std::string &error)
{
    clearFileError();
    if (readConfiguration(path.c_str(), model))
        return true;
    error = lastFileError().empty() ? path + ": cannot load the configuration" : lastFileError();
    return false;
}

} // namespace

int runCalibrationStudy(study::StudyProgram &program, const study::StudyOptions &options)
{
    calibration::CalibrationSpec spec;
    std::string error;
    if (!calibration::readCalibrationSpec(options.spec, spec, error, options.pathsFrom))
        return program.fail(error);
    CAModel base;
    if (!loadConfiguration(spec.configuration, base, error))
        return program.fail(error);
    // Fails early when the spec sets a parameter that the configuration's algorithm does not use.
    if (!calibration::checkParametersUsed(spec, base.algorithm, error))
        return program.fail(error);
    const AsciiGridHeader header = base.frame.header;
    const std::string projection = base.frame.projection;
    // This only checks --extent against the grid, so a bad extent fails before any run. The window
    // is not kept.
    if (CellWindow window; options.extent && !extentWindow(header, *options.extent, window, error))
        return program.fail("--extent: " + error);
    std::vector<float> realThickness;
    if (!calibration::loadRealEvent(spec, base, header, realThickness, error))
        return program.fail(error);
    // With no vent, no lava could flow, so every run would be pointless.
    if (base.vents.empty())
        return program.fail(spec.configuration + ": the configuration has no vent");

    // A checkpoint written for other inputs is refused, naming the one that changed.
    ensemble::StudyIdentity identity;
    if (!calibration::calibrationIdentity(spec, identity, error))
        return program.fail(error);

    std::unique_ptr<calibration::CalibrationSearch> search;
    // This is a second load, kept apart from base, which the workers are built from.
    CAModel saved; // the outputs' copy of the configuration
    calibration::CalibrationOutputs outputs;
    // Only the leader shows progress, and only when not quiet.
    ensemble::EnsembleProgress progress(stderr, !options.quiet && program.leads(), "runs",
                                        options.progressSeconds);
    if (program.leads()) {
        // The folder is prepared before resuming so that the checkpoint path exists to be read.
        search = std::make_unique<calibration::CalibrationSearch>(spec, options.out, identity);
        if (!program.prepareFolder(search->checkpointPath(), error))
            return program.fail(error);
        if (options.resume) {
            if (!search->resume(error))
                return program.fail(error);
            // Resumed runs count as done, so the progress display starts where the earlier study
            // stopped.
            progress.setAlreadyDone(search->resumedRuns());
        }
        if (!loadConfiguration(spec.configuration, saved, error))
            return program.fail(error);
        outputs.spec = &spec;
        outputs.search = search.get();
        outputs.folder = options.out;
        outputs.configuration = &saved;
        outputs.header = header;
        outputs.projection = projection;
        outputs.name = configurationName(spec.configuration);
        outputs.pictures = calibration::makeCalibrationPictures(options.extent);
        outputs.realThickness = &realThickness;
        outputs.processes = program.transport().size();
        outputs.threads = program.threads();
        // The writer captures outputs by reference; outputs and search live until this function
        // returns, beyond every call the search can make.
        search->setOutputWriter(
            [&](bool complete, std::string &why) { return outputs.write(complete, why); });
    }

    // Followers pass a null search; only the leader's search hands out the members to run.
    ensemble::EngineEnd end = program.run(
        [&]() -> std::unique_ptr<ensemble::Worker> {
            return std::make_unique<calibration::CalibrationWorker>(spec, base, realThickness);
        },
        search.get(), progress, error);
    // Followers must stop here, because search is null for them and everything below dereferences
    // it.
    if (!program.leads())
        return program.followerStatus(end, error);

    progress.finish(search->finishedMembers(), search->totalMembers());
    // The final checkpoint lets --resume rewrite the outputs without a run.
    if (end == ensemble::EngineEnd::Finished &&
        ensemble::writeCheckpoint(search->checkpointPath(), identity, search->results(), error) &&
        program.writeFinal([&](const auto &stopped) { return outputs.write(true, error, stopped); }, end,
                           error)) {
        // The JSON output is the text of summary.json as the outputs wrote it, so stdout and the
        // file match.
        if (options.json)
            std::fputs(
                ensemble::fileText((std::filesystem::path(options.out) / "summary.json").string()).c_str(),
                stdout);
        else if (!options.quiet)
            printBest(spec, *search, options.out);
    }
    // Warnings are reported whatever the outcome, including after a stopped or failed run.
    program.warn(outputs.warnings());
    return program.finish(end, error, search->finishedMembers(), search->totalMembers());
}
