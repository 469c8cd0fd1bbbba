// qorvel-hazard: a probabilistic hazard map from an ensemble of runs over the
// candidate vents and eruption scenarios of a study, on the threads of one
// machine or, under mpirun or srun, on the processes of a cluster.

#include "core/CAModel.h"
#include "ensemble/Checkpoint.h"
#include "ensemble/EnsembleEngine.h"
#include "ensemble/EnsembleProgress.h"
#include "ensemble/StudyCommand.h"
#include "ensemble/Transport.h"
#include "hazard/HazardSpec.h"
#include "hazard/HazardStudy.h"
#include "hazard/HazardWorker.h"
#include "hazard/ProbabilityPicture.h"
#include "hazard/StudyTerrain.h"

#include <CLI/CLI.hpp>

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

const char *const kFooter =
    "The SPEC (JSON) names the configuration or DEM, the candidate vents, the members, the eruption\n"
    "scenario and parameter distributions and a seed; see doc/hazard-spec.md. DIR receives\n"
    "probability.tif, mean_thickness.tif, exceedance_<T>m.tif, arrival_time_p50.tif, members.csv,\n"
    "summary.json, probability.png and checkpoint.bin, which --resume continues from.\n"
    "\n"
    "Across processes: mpirun -np N qorvel-hazard SPEC --out DIR (or srun); every process runs\n"
    "--threads members at a time.\n"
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

class Run {
public:
    explicit Run(ensemble::Transport &transport) : transport_(transport) {}

    // Only rank 0 speaks; the other ranks see the same inputs and fail alike.
    int fail(const std::string &message) const
    {
        if (transport_.rank() == 0)
            std::fprintf(stderr, "qorvel-hazard: %s\n", message.c_str());
        return 1;
    }

    int main(const Options &options);

private:
    void printSummary(const hazard::HazardSummary &summary, const std::string &folder, bool json) const;

    ensemble::Transport &transport_;
};

void Run::printSummary(const hazard::HazardSummary &summary, const std::string &folder, bool json) const
{
    if (json) {
        std::fputs(ensemble::fileText((std::filesystem::path(folder) / "summary.json").string()).c_str(),
                   stdout);
        return;
    }
    std::printf("members: %lld of %lld (%lld failed, %lld capped)\n", (long long)summary.finished,
                (long long)summary.members, (long long)summary.failed, (long long)summary.capped);
    std::printf("vents: %d\nrun on: %d process%s x %d thread%s\n", summary.vents, summary.processes,
                summary.processes == 1 ? "" : "es", summary.threads, summary.threads == 1 ? "" : "s");
    std::printf("wall time: %.1f s (%.0f members per hour)\n", summary.wallSeconds, summary.membersPerHour);
}

int Run::main(const Options &options)
{
    hazard::HazardSpec spec;
    std::string error;
    if (!hazard::readHazardSpec(options.spec, spec, error))
        return fail(error);
    CAModel base;
    hazard::StudyTerrain terrain;
    if (!hazard::loadStudyTerrain(spec, base, terrain, error))
        return fail(error);
    std::vector<hazard::PlacedVent> vents;
    if (!hazard::placeVents(spec, terrain.header, base.initialAltitude, vents, error))
        return fail(error);

    const int threads = options.threads > 0 ? options.threads : ensemble::defaultWorkerThreads();
    // The study is its SPEC on its terrain: a checkpoint of another is refused.
    const uint64_t studyKey = ensemble::fingerprint(
        ensemble::fileText(options.spec) + "|" + std::to_string(terrain.header.ncols) + "x" +
        std::to_string(terrain.header.nrows) + "|" + std::to_string(terrain.header.cellsize));

    std::unique_ptr<hazard::HazardStudy> study;
    ensemble::EnsembleProgress progress(stderr, !options.quiet && transport_.rank() == 0);
    if (transport_.rank() == 0) {
        std::error_code made;
        std::filesystem::create_directories(options.out, made);
        if (made)
            return fail(options.out + ": cannot be created: " + made.message());
        study = std::make_unique<hazard::HazardStudy>(spec, vents, terrain, base.initialAltitude, options.out,
                                                      studyKey);
        if (options.resume) {
            if (!study->resume(error))
                return fail(error);
            progress.setAlreadyDone(study->resumedMembers());
        } else if (std::filesystem::exists(study->checkpointPath())) {
            return fail(options.out + " holds a study's checkpoint: add --resume to continue it, or choose "
                                      "another --out folder");
        }
        study->setRunDescription(transport_.size(), threads);
        if (hazard::probabilityPictureBuiltIn()) {
            study->setPicture(
                [&](const std::string &path, const hazard::HazardGrids &grids, std::string &why) {
                    return hazard::writeProbabilityPicture(
                        path, terrain.header, terrain.projection, base.initialAltitude, vents, grids,
                        "Probability of lava inundation · " + terrain.name, 1600, 1200, why);
                });
        }
    }

    ensemble::catchStopSignals();
    ensemble::EngineOptions engine;
    engine.threads = threads;
    engine.checkpointSeconds = options.checkpointSeconds;
    engine.makeWorker = [&]() -> std::unique_ptr<ensemble::Worker> {
        return std::make_unique<hazard::HazardWorker>(spec, vents, base);
    };
    engine.stopRequested = [] { return ensemble::stopSignal() != 0; };
    engine.progress = &progress;
    const ensemble::EngineEnd end = ensemble::runEnsemble(transport_, engine, study.get(), error);

    if (transport_.rank() != 0) {
        if (end == ensemble::EngineEnd::Failed)
            std::fprintf(stderr, "qorvel-hazard: process %d: %s\n", transport_.rank(), error.c_str());
        return end == ensemble::EngineEnd::Finished ? 0 : 1;
    }
    if (study)
        progress.finish(study->finishedMembers(), study->totalMembers());
    const int exitCode = ensemble::exitStatus(end);
    if (end == ensemble::EngineEnd::Failed) {
        fail(error);
    } else if (end == ensemble::EngineEnd::Finished) {
        if (!study->writeOutputs(true, error))
            return fail(error);
        if (!options.quiet || options.json)
            printSummary(study->summary(), options.out, options.json);
    } else {
        std::fprintf(stderr,
                     "qorvel-hazard: stopped; %lld of %lld members are in the checkpoint, and "
                     "--resume continues the study\n",
                     (long long)study->finishedMembers(), (long long)study->totalMembers());
    }
    // The other processes may be in the middle of members: end them all.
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
        std::fprintf(stderr, "qorvel-hazard: %s\n", error.c_str());
        return 1;
    }

    CLI::App app("Probabilistic lava-flow hazard maps from an ensemble of runs.", "qorvel-hazard");
    app.footer(kFooter);
    Options options;
    app.add_option("SPEC", options.spec, "the study, a JSON file")->required()->option_text("FILE");
    app.add_option("--out", options.out, "the folder of the maps, tables and checkpoint")
        ->required()
        ->option_text("DIR REQUIRED");
    app.add_option("--threads", options.threads, "members run at once by each process (default: the cores)")
        ->check(CLI::PositiveNumber)
        ->option_text("N");
    app.add_flag("--resume", options.resume, "continue the study from DIR's checkpoint");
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
