// The search on the engine with a stand-in run (a smooth score of the
// values): the same runs, values and scores whatever the thread count and
// after a restart, the refinements improving on the start runs, every run
// inside the ranges, and the start runs a Latin hypercube.

#include "calibration/CalibrationSearch.h"
#include "calibration/CalibrationWorker.h"
#include "ensemble/ByteCodec.h"
#include "ensemble/Transport.h"

#include "core/tests/TestSupport.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include <gtest/gtest.h>

namespace {

using namespace calibration;

CalibrationSpec spec()
{
    CalibrationSpec s;
    s.parameters = {{"Pcool", 20, 400}, {kEmissionRateScale, 0.5, 2}};
    s.budget = 60;
    s.startRuns = 20;
    s.localSearches = 2;
    s.seed = 5;
    return s;
}

// Highest (1) at Pcool 150, scale 1.2; the values laid out as a run's, or
// as they were before runs recorded their runout.
class SmoothRun : public ensemble::Worker {
public:
    explicit SmoothRun(bool olderLayout) : olderLayout_(olderLayout) {}
    bool run(const ensemble::Ticket &ticket, const std::atomic<bool> &,
             ensemble::MemberResult &result) override
    {
        const double pcool = ticket.payload[1];
        const double scale = ticket.payload[2];
        const double d2 = std::pow((pcool - 150) / 380, 2) + std::pow((scale - 1.2) / 1.5, 2);
        result.id = ticket.id;
        result.values = ticket.payload;
        result.values.push_back(std::exp(-8 * d2));
        result.values.insert(result.values.end(), {100.0, 1000.0, 10.0});
        if (!olderLayout_)
            result.values.push_back(1500.0);
        return true;
    }

private:
    bool olderLayout_;
};

std::vector<unsigned char> bitsOf(const std::map<int64_t, ensemble::MemberResult> &results)
{
    ensemble::ByteWriter out;
    for (const auto &entry : results) {
        ensemble::MemberResult row = entry.second;
        row.wallSeconds = 0;
        row.footprint = ensemble::MemberFootprint();
        ensemble::writeResult(out, row);
    }
    return out.bytes();
}

std::map<int64_t, ensemble::MemberResult> calibrateRuns(const CalibrationSpec &s, const std::string &folder,
                                                        int threads, bool resume, int64_t stopAfter = -1,
                                                        bool olderLayout = false)
{
    auto transport = ensemble::singleProcessTransport();
    CalibrationSearch search(s, folder, ensemble::StudyIdentity());
    std::string error;
    if (resume) {
        EXPECT_TRUE(search.resume(error)) << error;
    }
    ensemble::EngineOptions options;
    options.threads = threads;
    options.makeWorker = [olderLayout] { return std::make_unique<SmoothRun>(olderLayout); };
    if (stopAfter >= 0)
        options.stopRequested = [&] { return search.finishedMembers() >= stopAfter; };
    const ensemble::EngineEnd end = ensemble::runEnsemble(*transport, options, &search, error);
    EXPECT_EQ(end, stopAfter >= 0 ? ensemble::EngineEnd::Stopped : ensemble::EngineEnd::Finished) << error;
    if (stopAfter < 0) {
        EXPECT_EQ(search.finishedMembers(), s.budget);
        const double bestStart = [&] {
            double best = 0;
            for (int64_t id = 0; id < s.startRuns; ++id)
                best = std::max(best, search.results().at(id).values[scoreColumn(s)]);
            return best;
        }();
        EXPECT_GT(search.best()->values[scoreColumn(s)], bestStart);
        for (const auto &[id, result] : search.results()) {
            for (size_t j = 0; j < s.parameters.size(); ++j) {
                EXPECT_GE(result.values[j + 1], s.parameters[j].lowest) << "run " << id;
                EXPECT_LE(result.values[j + 1], s.parameters[j].highest) << "run " << id;
            }
            EXPECT_EQ(result.values[0], id < s.startRuns ? 0.0 : (id < 40 ? 1.0 : 2.0)) << "run " << id;
        }
    }
    return search.results();
}

std::vector<unsigned char> calibrate(const CalibrationSpec &s, const std::string &folder, int threads,
                                     bool resume, int64_t stopAfter = -1)
{
    return bitsOf(calibrateRuns(s, folder, threads, resume, stopAfter));
}

TEST(CalibrationSearch, SameRunsOnAnyThreadsAndAfterARestart)
{
    const CalibrationSpec s = spec();
    TempDir one, three, resumed;
    const auto reference = calibrate(s, one.path(), 1, false);
    EXPECT_EQ(calibrate(s, three.path(), 3, false), reference);
    // Stopped in the refinements, then resumed on another thread count.
    calibrate(s, resumed.path(), 2, false, 30);
    EXPECT_EQ(calibrate(s, resumed.path(), 3, true), reference);

    // A checkpoint of runs without their runout resumes: those runs' runout
    // is unknown, the new runs have theirs.
    TempDir older;
    calibrateRuns(s, older.path(), 2, false, 30, true);
    const auto runs = calibrateRuns(s, older.path(), 2, true);
    int unknown = 0;
    for (const auto &[id, run] : runs) {
        ASSERT_EQ(run.values.size(), runColumns(s).size()) << "run " << id;
        unknown += std::isnan(run.values[runoutColumn(s)]) ? 1 : 0;
    }
    EXPECT_GE(unknown, 30);
    EXPECT_LT(unknown, s.budget);
}

// Every range cut into as many strata as there are start runs: each stratum
// holds exactly one start run in every parameter.
TEST(CalibrationSearch, StartRunsAreALatinHypercube)
{
    CalibrationSpec s = spec();
    s.parameters.push_back({"Pr(Tvent)", 0.2, 1});
    s.startRuns = 37;
    s.budget = 37;
    TempDir folder;
    CalibrationSearch search(s, folder.path(), ensemble::StudyIdentity());
    std::vector<std::vector<int64_t>> strata(s.parameters.size());
    for (int64_t i = 0; i < s.startRuns; ++i) {
        ensemble::Ticket ticket;
        ASSERT_EQ(search.next(ticket), ensemble::Coordinator::Next::Ticket);
        ASSERT_EQ(ticket.id, i);
        ASSERT_EQ(ticket.payload.size(), 1 + s.parameters.size());
        for (size_t j = 0; j < s.parameters.size(); ++j) {
            const FittedParameter &p = s.parameters[j];
            const double unit = (ticket.payload[j + 1] - p.lowest) / (p.highest - p.lowest);
            strata[j].push_back(int64_t(std::floor(unit * double(s.startRuns))));
        }
    }
    std::vector<int64_t> all(size_t(s.startRuns));
    std::iota(all.begin(), all.end(), 0);
    for (size_t j = 0; j < strata.size(); ++j) {
        std::vector<int64_t> sorted = strata[j];
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(sorted, all) << s.parameters[j].key;
        // Each parameter shuffled on its own, not in step with the others.
        if (j > 0) {
            EXPECT_NE(strata[j], strata[0]) << s.parameters[j].key;
        }
    }
}

} // namespace
