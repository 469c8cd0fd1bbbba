// qorvel-calibrate: parameters fitted to a mapped lava flow, by a search of
// many runs on the threads of one machine or, under mpirun or srun, on the
// processes of a cluster.

#include "calibration/CalibrationOutputs.h"
#include "calibration/CalibrationSearch.h"
#include "calibration/CalibrationSpec.h"
#include "calibration/CalibrationWorker.h"
#include "calibration/FitScore.h"
#include "calibration/RealEvent.h"
#include "core/CAModel.h"
#include "core/Configuration.h"
#include "core/ReadError.h"
#include "core/TokenReader.h"
#include "ensemble/Checkpoint.h"
#include "ensemble/EnsembleEngine.h"
#include "ensemble/EnsembleProgress.h"
#include "ensemble/StudyCommand.h"
#include "ensemble/Transport.h"

#include <CLI/CLI.hpp>

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

const char *const kFooter =
    "The SPEC (JSON) names the configuration and the mapped flow (its real event), the parameters to\n"
    "fit with their ranges, the objective (e1 or e2), the number of runs and a seed; see\n"
    "doc/calibration-spec.md. DIR receives best.cfg (with its companions: qorvel-batch DIR/best.cfg\n"
    "runs it), runs.csv, summary.json, fit.png, convergence.png and checkpoint.bin, which --resume\n"
    "continues from.\n"
    "\n"
    "Across processes: mpirun -np N qorvel-calibrate SPEC --out DIR (or srun).\n"
    "\n"
    "Exit status: 0 success, 1 bad input or a failure, 2 usage error, 130/143 stopped by\n"
    "SIGINT/SIGTERM after a checkpoint.";

struct Options {
    std::string spec;
    std::string out;
    int threads = 0;
    bool resume = false;
    bool json = false;
    bool quiet = false;
    double checkpointSeconds = 300;
};

std::string configurationName(const std::string &path)
{
    std::string name = std::filesystem::path(path).stem().string();
    const size_t step = name.rfind('_');
    if (step != std::string::npos && name.size() - step == 13)
        name.erase(step);
    return name;
}

class Run {
public:
    explicit Run(ensemble::Transport &transport) : transport_(transport) {}

    // Only rank 0 speaks; the other ranks see the same inputs and fail alike.
    int fail(const std::string &message) const
    {
        if (transport_.rank() == 0)
            std::fprintf(stderr, "qorvel-calibrate: %s\n", message.c_str());
        return 1;
    }

    int main(const Options &options);

private:
    ensemble::Transport &transport_;
};

bool loadConfiguration(const std::string &path, CAModel &model, std::string &error)
{
    clearReadError();
    if (readConfiguration(path.c_str(), model))
        return true;
    error = lastReadError().empty() ? path + ": cannot load the configuration" : lastReadError();
    return false;
}

int Run::main(const Options &options)
{
    calibration::CalibrationSpec spec;
    std::string error;
    if (!calibration::readCalibrationSpec(options.spec, spec, error))
        return fail(error);
    CAModel base;
    if (!loadConfiguration(spec.configuration, base, error))
        return fail(error);
    const AsciiGridHeader header = morphologyHeader;
    const std::string projection = morphologyProjection;
    std::vector<float> realThickness;
    if (!calibration::loadRealEvent(spec, base, header, realThickness, error))
        return fail(error);
    if (base.vents.empty())
        return fail(spec.configuration + ": the configuration has no vent");

    const int threads = options.threads > 0 ? options.threads : ensemble::defaultWorkerThreads();
    // The calibration is its SPEC on its configuration: a checkpoint of another is refused.
    const uint64_t studyKey = ensemble::fingerprint(
        ensemble::fileText(options.spec) + "|" + ensemble::fileText(spec.configuration) + "|" +
        std::to_string(header.ncols) + "x" + std::to_string(header.nrows));

    std::unique_ptr<calibration::CalibrationSearch> search;
    CAModel saved; // the outputs' copy of the configuration
    calibration::CalibrationOutputs outputs;
    ensemble::EnsembleProgress progress(stderr, !options.quiet && transport_.rank() == 0, "runs");
    if (transport_.rank() == 0) {
        std::error_code made;
        std::filesystem::create_directories(options.out, made);
        if (made)
            return fail(options.out + ": cannot be created: " + made.message());
        search = std::make_unique<calibration::CalibrationSearch>(spec, options.out, studyKey);
        if (options.resume) {
            if (!search->resume(error))
                return fail(error);
            progress.setAlreadyDone(search->resumedRuns());
        } else if (std::filesystem::exists(search->checkpointPath())) {
            return fail(options.out + " holds a calibration's checkpoint: add --resume to continue it, or "
                                      "choose another --out folder");
        }
        if (!loadConfiguration(spec.configuration, saved, error))
            return fail(error);
        outputs.spec = &spec;
        outputs.search = search.get();
        outputs.folder = options.out;
        outputs.configuration = &saved;
        outputs.header = header;
        outputs.projection = projection;
        outputs.name = configurationName(spec.configuration);
        outputs.realThickness = &realThickness;
        outputs.processes = transport_.size();
        outputs.threads = threads;
        search->setOutputWriter(
            [&](bool complete, std::string &why) { return outputs.write(complete, why); });
    }

    ensemble::catchStopSignals();
    ensemble::EngineOptions engine;
    engine.threads = threads;
    engine.checkpointSeconds = options.checkpointSeconds;
    engine.makeWorker = [&]() -> std::unique_ptr<ensemble::Worker> {
        return std::make_unique<calibration::CalibrationWorker>(spec, base, realThickness);
    };
    engine.stopRequested = [] { return ensemble::stopSignal() != 0; };
    engine.progress = &progress;
    const ensemble::EngineEnd end = ensemble::runEnsemble(transport_, engine, search.get(), error);

    if (transport_.rank() != 0) {
        if (end == ensemble::EngineEnd::Failed)
            std::fprintf(stderr, "qorvel-calibrate: process %d: %s\n", transport_.rank(), error.c_str());
        return end == ensemble::EngineEnd::Finished ? 0 : 1;
    }
    progress.finish(search->finishedMembers(), search->totalMembers());
    const int exitCode = ensemble::exitStatus(end);
    if (end == ensemble::EngineEnd::Failed) {
        fail(error);
    } else if (end == ensemble::EngineEnd::Finished) {
        // The final checkpoint lets --resume rewrite the outputs without a run.
        if (!ensemble::writeCheckpoint(search->checkpointPath(), studyKey, search->results(), error) ||
            !outputs.write(true, error))
            return fail(error);
        const std::filesystem::path folder(options.out);
        if (options.json) {
            std::fputs(ensemble::fileText((folder / "summary.json").string()).c_str(), stdout);
        } else if (!options.quiet) {
            const ensemble::MemberResult *best = search->best();
            std::printf("runs: %lld of %lld\n", (long long)search->finishedMembers(), (long long)spec.budget);
            if (best) {
                std::printf("best %s: %s (run %lld)\n", calibration::objectiveName(spec.objective),
                            formatFixed(best->values[calibration::scoreColumn(spec)], 4).c_str(),
                            (long long)best->id);
                for (size_t i = 0; i < spec.parameters.size(); ++i)
                    std::printf("  %s = %s\n", spec.parameters[i].key.c_str(),
                                formatFixed(best->values[i + 1], 6).c_str());
            }
            std::printf("wrote %s\n", (folder / "best.cfg").string().c_str());
        }
    } else {
        std::fprintf(stderr,
                     "qorvel-calibrate: stopped; %lld of %lld runs are in the checkpoint, and --resume "
                     "continues the calibration\n",
                     (long long)search->finishedMembers(), (long long)search->totalMembers());
    }
    if (exitCode != 0 && transport_.size() > 1)
        transport_.abort(exitCode);
    return exitCode;
}

} // namespace

int main(int argc, char **argv)
{
    std::string error;
    std::unique_ptr<ensemble::Transport> transport = ensemble::openTransport(argc, argv, error);
    if (!transport) {
        std::fprintf(stderr, "qorvel-calibrate: %s\n", error.c_str());
        return 1;
    }
    CLI::App app("Fits a configuration's parameters to a mapped lava flow.", "qorvel-calibrate");
    app.footer(kFooter);
    Options options;
    app.add_option("SPEC", options.spec, "the calibration, a JSON file")->required()->option_text("FILE");
    app.add_option("--out", options.out, "the folder of the results and checkpoint")
        ->required()
        ->option_text("DIR REQUIRED");
    app.add_option("--threads", options.threads, "runs at once in each process (default: the cores)")
        ->check(CLI::PositiveNumber)
        ->option_text("N");
    app.add_flag("--resume", options.resume, "continue the calibration from DIR's checkpoint");
    app.add_flag("--json", options.json, "print the summary as JSON");
    app.add_flag("--quiet", options.quiet, "no progress and no summary (with --json: the JSON only)");
    app.add_option("--checkpoint-every", options.checkpointSeconds,
                   "seconds between checkpoints (default 300)")
        ->check(CLI::PositiveNumber)
        ->option_text("SECONDS");
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError &e) {
        if (transport->rank() == 0)
            app.exit(e);
        return e.get_exit_code() == 0 ? 0 : 2;
    }
    Run run(*transport);
    return run.main(options);
}
