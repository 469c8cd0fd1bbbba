#pragma once

// Rank 0's side of a calibration: what to run next and what was found.
//
// The search starts with a Latin hypercube of spec.startRuns parameter sets
// (every range cut into that many equal strata, each stratum used once per
// parameter), then refines the best spec.localSearches of them with NLopt's
// bounded Nelder-Mead, each refinement on a thread of its own that asks the
// engine for every evaluation and waits for its score. The rest of the budget
// is shared equally among the refinements. Every run has a fixed id (start
// run i is i; the refinements' runs follow in blocks), and a refinement's
// path depends only on its scores, so the runs and their scores are the same
// whatever the threads, processes or restarts; a resumed search replays
// finished runs from the checkpoint.

#include "calibration/CalibrationSpec.h"
#include "ensemble/EnsembleEngine.h"
#include "ensemble/StudyIdentity.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace calibration {

class CalibrationSearch : public ensemble::Coordinator {
public:
    CalibrationSearch(const CalibrationSpec &spec, const std::string &folder,
                      const ensemble::StudyIdentity &identity);
    // Ends the refinements still waiting for scores.
    ~CalibrationSearch() override;

    std::string checkpointPath() const;
    bool resume(std::string &error);
    int64_t resumedRuns() const { return resumed_; }

    Next next(ensemble::Ticket &ticket) override;
    void accept(ensemble::MemberResult &&result) override;
    // The checkpoint, then the partial outputs (see setOutputWriter).
    bool checkpoint(std::string &error) override;
    int64_t finishedMembers() const override;
    int64_t totalMembers() const override { return spec_.budget; }
    void setWake(std::function<void()> wake) override;

    using OutputWriter = std::function<bool(bool complete, std::string &error)>;
    void setOutputWriter(OutputWriter writer) { writeOutputs_ = std::move(writer); }

    // Read on the main thread once the engine has returned, or inside the
    // output writer. Only the best run keeps its footprint.
    const std::map<int64_t, ensemble::MemberResult> &results() const { return results_; }
    // The highest score, the lowest id among equals; null before any run.
    const ensemble::MemberResult *best() const;
    // The fitted values of a point in [0, 1] per parameter.
    std::vector<double> valuesAt(const std::vector<double> &unit) const;

private:
    struct Refinement {
        int phase = 0;             // 1, 2, ...
        std::vector<double> start; // in [0, 1] per parameter
        int64_t firstId = 0;
        int64_t budget = 0;
        int64_t used = 0;
        bool finished = false;
        std::thread thread;
    };

    ensemble::Ticket ticketFor(int64_t id, int phase, const std::vector<double> &unit) const;
    double scoreOf(const ensemble::MemberResult &result) const;
    bool startRunsDone() const;
    void startRefinements();
    void refine(Refinement &refinement);
    static double objective(unsigned n, const double *x, double *gradient, void *data);
    // Waits for the run's score; `stopped` once the search is being torn down.
    double evaluate(Refinement &refinement, const std::vector<double> &unit, bool &stopped);

    const CalibrationSpec &spec_;
    std::string folder_;
    ensemble::StudyIdentity identity_;
    std::vector<std::vector<double>> startPoints_; // the Latin hypercube, in [0, 1]
    int64_t nextStart_ = 0;
    int64_t resumed_ = 0;
    bool refining_ = false;
    std::vector<std::unique_ptr<Refinement>> refinements_;
    OutputWriter writeOutputs_;

    // Shared with the refinements' threads.
    mutable std::mutex mutex_;
    std::condition_variable scored_;
    std::deque<ensemble::Ticket> requests_;
    std::function<void()> wake_;
    std::map<int64_t, ensemble::MemberResult> results_;
    int64_t bestId_ = -1;
    bool stopping_ = false;
};

} // namespace calibration
