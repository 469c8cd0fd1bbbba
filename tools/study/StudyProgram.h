#pragma once

// What the study programs (qorvel-hazard, qorvel-calibrate) share around
// their own study: the transport, the command line, one voice for messages,
// the output folder's checkpoint rule, the engine's run and how it ends.

#include "core/MapExtent.h"
#include "ensemble/EnsembleEngine.h"
#include "ensemble/StudyFolder.h"
#include "ensemble/Transport.h"

#include <CLI/CLI.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace study {

struct StudyOptions {
    std::string spec;
    std::string out;
    int threads = 0; // 0: ensemble::defaultWorkerThreads()
    bool resume = false;
    bool json = false;
    bool quiet = false;
    double checkpointSeconds = 300;
    double rankTimeoutSeconds = 0;   // 0: the engine's own rule
    std::optional<MapExtent> extent; // of the pictures; none: what the study reached
    std::string pathsFrom;           // where the study file's relative paths start; "": its folder
    double progressSeconds = 30;     // between progress lines in a log (not a terminal)
};

// The most --threads takes: four per hardware thread.
int maxWorkerThreads();

// The texts that differ between the programs.
struct StudyTexts {
    const char *program;  // "qorvel-hazard"
    const char *study;    // "study", "calibration"
    const char *counted;  // "members", "runs"
    const char *specHelp; // "the study, a JSON file"
    const char *outHelp;  // "the folder of the maps, tables and checkpoint"
};

class StudyProgram {
public:
    explicit StudyProgram(const StudyTexts &texts) : texts_(texts) {}

    // Opens the transport and reads the command line into `options`.
    // Returns -1 to go on, or the exit status (0 after --help, 1 when MPI
    // cannot start, 2 for a usage error, said by rank 0 only).
    int start(int argc, char **argv, CLI::App &app, StudyOptions &options);
    // The same for a study run inside another program (the Python module):
    // one process, no command line, and any earlier stop forgotten.
    void startInProcess(const StudyOptions &options);

    ensemble::Transport &transport() { return *transport_; }
    bool leads() const { return transport_->rank() == 0; }
    int threads() const;
    // Says `message` (rank 0 only: the others see the same inputs and fail
    // alike) and returns 1.
    int fail(const std::string &message) const;
    // The last line fail() or finish() said, for callers that report it
    // their own way.
    const std::string &failure() const { return failure_; }

    // Rank 0: makes the folder and locks it for the job's life (a second
    // job on it is refused), and takes an existing checkpoint only with
    // --resume (a fresh start would write over a study that is not finished).
    bool prepareFolder(const std::string &checkpointPath, std::string &error);

    // Runs the engine on this process.
    ensemble::EngineEnd run(const std::function<std::unique_ptr<ensemble::Worker>()> &makeWorker,
                            ensemble::Coordinator *coordinator, ensemble::EnsembleProgress &progress,
                            std::string &error);

    // Rank 0, once every member is in: runs `write` (the final results),
    // which asks the function it is given whether a stop signal arrived. A
    // stop turns `end` into Stopped; the checkpoint already holds every member.
    bool writeFinal(const std::function<bool(const std::function<bool()> &stopped)> &write,
                    ensemble::EngineEnd &end, std::string &error);
    // Rank 0: each line on stderr as a warning.
    void warn(const std::vector<std::string> &warnings) const;

    // On ranks other than 0: their exit status after the engine.
    int followerStatus(ensemble::EngineEnd end, const std::string &error) const;
    // On rank 0, after the outputs: says why the study failed or stopped,
    // ends the other processes when it did not finish, and returns the exit
    // status.
    int finish(ensemble::EngineEnd end, const std::string &error, int64_t finished, int64_t total);

private:
    StudyTexts texts_;
    StudyOptions options_;
    std::unique_ptr<ensemble::Transport> transport_;
    std::unique_ptr<ensemble::StudyFolder> folder_;
    int lostRanks_ = 0; // processes given up on, still running or stopped
    mutable std::string failure_;
};

} // namespace study
