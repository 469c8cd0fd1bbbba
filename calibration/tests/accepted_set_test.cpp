// The accepted set of a calibration: which runs it keeps, its ranges and
// weighted quantiles counted by hand, the warning for a parameter the data
// leave free, and, on a footprint that cannot tell a larger volume of stiffer
// lava from a smaller one of more fluid lava, intervals that hold the truth
// and narrow once the volume is observed.

#include "calibration/AcceptedSet.h"
#include "calibration/CalibrationWorker.h"

#include "core/tests/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>

namespace {

using namespace calibration;
using ensemble::MemberResult;
using ensemble::MemberStatus;

CalibrationSpec twoParameters()
{
    CalibrationSpec spec;
    spec.parameters = {{"Pcool", 20, 400}, {kEmissionRateScale, 0.5, 2}};
    return spec;
}

// A run's values as the worker lays them out: phase, the fitted values, the
// score, area, emitted volume, steps and runout.
MemberResult run(int64_t id, double pcool, double scale, double score, double volume,
                 MemberStatus status = MemberStatus::Ok, double runout = 2000)
{
    MemberResult result;
    result.id = id;
    result.status = status;
    result.values = {0, pcool, scale, score, 100, volume, 10, runout};
    return result;
}

const AcceptedInterval &intervalOf(const AcceptedSet &set, const std::string &key)
{
    for (const AcceptedInterval &interval : set.intervals)
        if (interval.key == key)
            return interval;
    ADD_FAILURE() << "no interval for " << key;
    return set.intervals.front();
}

TEST(AcceptedSet, WeightedQuantilesAreObservedValues)
{
    struct Case {
        const char *name;
        std::vector<std::pair<double, double>> valueAndWeight;
        double q, expected;
    };
    const Case cases[] = {
        {"equal weights, q 0.1 of ten",
         {{5, 1}, {1, 1}, {3, 1}, {2, 1}, {4, 1}, {6, 1}, {7, 1}, {8, 1}, {9, 1}, {10, 1}},
         0.1,
         1},
        {"equal weights, median of four: the lower middle", {{4, 1}, {1, 1}, {3, 1}, {2, 1}}, 0.5, 2},
        {"a heavy value takes the median", {{1, 1}, {2, 1}, {3, 6}}, 0.5, 3},
        {"q 0.9 reaches the last", {{1, 1}, {2, 1}}, 0.9, 2},
        {"q 0 is the smallest", {{7, 1}, {3, 1}}, 0, 3},
        {"no value", {}, 0.5, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(weightedQuantile(c.valueAndWeight, c.q), c.expected);
    }
}

// Five runs: the failed one scores highest and is ignored; accept_within 0.03
// keeps the three from 0.96 up.
class HandCounted : public ::testing::Test {
protected:
    HandCounted()
    {
        spec.acceptWithin = 0.03;
        results[0] = run(0, 100, 1.0, 0.98, 1000, MemberStatus::Ok, 2000);
        results[1] = run(1, 300, 1.5, 0.965, 1500, MemberStatus::Ok, 2600);
        results[2] = run(2, 120, 1.1, 0.99, 1100, MemberStatus::Ok, 2100);
        results[3] = run(3, 380, 0.6, 0.90, 600, MemberStatus::Ok, 1500);
        results[4] = run(4, 200, 1.2, 0.999, 1200, MemberStatus::Failed);
    }
    CalibrationSpec spec = twoParameters();
    std::map<int64_t, MemberResult> results;
};

TEST_F(HandCounted, RunsWithinTheToleranceOfTheBest)
{
    const AcceptedSet set = acceptRuns(spec, results);
    EXPECT_DOUBLE_EQ(set.bestScore, 0.99);
    EXPECT_DOUBLE_EQ(set.lowestScore, 0.96);
    ASSERT_EQ(set.runs.size(), 3u);
    for (int64_t id : {0, 1, 2}) {
        ASSERT_TRUE(set.runs.count(id)) << id;
        EXPECT_EQ(set.runs.at(id).values.size(), acceptedColumns(spec).size());
        EXPECT_EQ(set.runs.at(id).values.back(), 1) << "no observation: every weight is 1";
    }
    ASSERT_EQ(set.intervals.size(), 4u);
    const AcceptedInterval &pcool = intervalOf(set, "Pcool");
    EXPECT_EQ(pcool.best, 120);
    EXPECT_EQ(pcool.lowest, 100);
    EXPECT_EQ(pcool.highest, 300);
    EXPECT_EQ(pcool.q10, 100);
    EXPECT_EQ(pcool.q50, 120);
    EXPECT_EQ(pcool.q90, 300);
    EXPECT_DOUBLE_EQ(pcool.spanOfRange, 200.0 / 380);
    const AcceptedInterval &volume = intervalOf(set, kEmittedVolumeColumn);
    EXPECT_EQ(volume.best, 1100);
    EXPECT_EQ(volume.lowest, 1000);
    EXPECT_EQ(volume.highest, 1500);
    EXPECT_TRUE(std::isnan(volume.spanOfRange));
    const AcceptedInterval &runout = intervalOf(set, kRunoutColumn);
    EXPECT_EQ(runout.best, 2100);
    EXPECT_EQ(runout.lowest, 2000);
    EXPECT_EQ(runout.highest, 2600);
    // Pcool spans 53 % of its range, the scale 33 %.
    ASSERT_EQ(set.warnings.size(), 1u);
    EXPECT_EQ(set.warnings[0],
              "Pcool: the 3 accepted runs span 53 % of its range [20, 400]: not constrained by "
              "the data");
}

TEST_F(HandCounted, AnObservedVolumeRefusesFarRunsAndWeighsTheRest)
{
    // 1500 lies 3 uncertainties from 1200: refused; 1000 two (weight e^-2), 1100 one (e^-0.5).
    spec.emittedVolume = Observation{1200, 100};
    const AcceptedSet set = acceptRuns(spec, results);
    ASSERT_EQ(set.runs.size(), 2u);
    EXPECT_DOUBLE_EQ(set.runs.at(0).values.back(), std::exp(-2.0));
    EXPECT_DOUBLE_EQ(set.runs.at(2).values.back(), std::exp(-0.5));
    const AcceptedInterval &volume = intervalOf(set, kEmittedVolumeColumn);
    EXPECT_EQ(volume.lowest, 1000);
    EXPECT_EQ(volume.highest, 1100);
    // 1100 holds most of the weight: the median and above.
    EXPECT_EQ(volume.q10, 1000);
    EXPECT_EQ(volume.q50, 1100);
    EXPECT_TRUE(set.warnings.empty());

    // An observation no accepted run comes near: no interval, and why.
    spec.emittedVolume = Observation{5000, 100};
    const AcceptedSet none = acceptRuns(spec, results);
    EXPECT_TRUE(none.runs.empty());
    EXPECT_TRUE(none.intervals.empty());
    ASSERT_EQ(none.warnings.size(), 1u);
    EXPECT_NE(none.warnings[0].find("observed volume (5000 ± 100 m3)"), std::string::npos)
        << none.warnings[0];

    // The runout observed as well: 2600 lies 6 uncertainties from 2000 and
    // 2100 one; the weights multiply.
    spec.emittedVolume = Observation{1200, 100};
    spec.runout = Observation{2000, 100};
    const AcceptedSet both = acceptRuns(spec, results);
    ASSERT_EQ(both.runs.size(), 2u);
    EXPECT_DOUBLE_EQ(both.runs.at(0).values.back(), std::exp(-2.0));
    EXPECT_DOUBLE_EQ(both.runs.at(2).values.back(), std::exp(-0.5) * std::exp(-0.5));
    EXPECT_EQ(intervalOf(both, kRunoutColumn).highest, 2100);

    // A run resumed from a checkpoint that did not record runouts cannot be
    // weighed against an observed one: left out, and said.
    results[2].values.back() = std::nan("");
    const AcceptedSet older = acceptRuns(spec, results);
    ASSERT_EQ(older.runs.size(), 1u);
    ASSERT_EQ(older.warnings.size(), 1u);
    EXPECT_EQ(older.warnings[0].find("1 runs resumed from an older checkpoint"), 0u) << older.warnings[0];
    spec.runout.reset();
    const AcceptedSet volumeOnly = acceptRuns(spec, results);
    EXPECT_EQ(volumeOnly.runs.size(), 2u);
    for (const AcceptedInterval &interval : volumeOnly.intervals)
        EXPECT_NE(interval.key, kRunoutColumn) << "a runout some runs do not know has no interval";

    // Runouts no accepted run comes near.
    spec.runout = Observation{9000, 100};
    const AcceptedSet far = acceptRuns(spec, results);
    ASSERT_FALSE(far.warnings.empty());
    EXPECT_NE(far.warnings.back().find("of the observed volume (1200 ± 100 m3) and of the observed runout "
                                       "(9000 ± 100 m), so no interval is given"),
              std::string::npos)
        << far.warnings.back();
    spec.runout.reset();

    // Every run failed: nothing accepted, nothing to say beyond the failures.
    for (auto &[id, result] : results)
        result.status = MemberStatus::Failed;
    const AcceptedSet failed = acceptRuns(spec, results);
    EXPECT_TRUE(failed.runs.empty());
    EXPECT_TRUE(failed.warnings.empty());
}

// A footprint that depends only on the volume over the cooling rate, as a
// flow's length does: Pcool x scale fixes the score, so the footprint cannot
// tell (Pcool 150, scale 1.2) from (300, 0.6). The runs cover the ranges on a
// lattice, as a thorough search would.
TEST(AcceptedSet, AKnownTruthLiesInTheIntervalsAndAnObservedVolumeNarrowsThem)
{
    const double truePcool = 150, trueScale = 1.2, volumePerScale = 40000;
    const double trueVolume = trueScale * volumePerScale;
    CalibrationSpec spec = twoParameters();
    std::map<int64_t, MemberResult> results;
    int64_t id = 0;
    for (int i = 0; i <= 40; ++i) {
        for (int j = 0; j <= 40; ++j) {
            const double pcool = 20 + 380 * i / 40.0;
            const double scale = 0.5 + 1.5 * j / 40.0;
            const double misfit = std::log(pcool * scale / (truePcool * trueScale));
            results[id] = run(id, pcool, scale, std::exp(-4 * misfit * misfit), scale * volumePerScale);
            ++id;
        }
    }

    const AcceptedSet footprintOnly = acceptRuns(spec, results);
    spec.emittedVolume = Observation{trueVolume, 0.05 * trueVolume};
    const AcceptedSet withVolume = acceptRuns(spec, results);

    const double truth[] = {truePcool, trueScale, trueVolume};
    for (const AcceptedSet *set : {&footprintOnly, &withVolume}) {
        ASSERT_EQ(set->intervals.size(), 4u);
        for (size_t k = 0; k < 3; ++k) {
            const AcceptedInterval &interval = set->intervals[k];
            EXPECT_LE(interval.lowest, truth[k]) << interval.key;
            EXPECT_GE(interval.highest, truth[k]) << interval.key;
        }
    }
    const double wide = footprintOnly.intervals[2].highest - footprintOnly.intervals[2].lowest;
    const double narrow = withVolume.intervals[2].highest - withVolume.intervals[2].lowest;
    std::printf(
        "emitted volume interval: %.0f m3 wide from the footprint, %.0f m3 with the volume observed\n", wide,
        narrow);
    EXPECT_LT(narrow, wide / 4);
    // The ridge leaves both parameters free until the volume pins the scale,
    // and with it Pcool.
    EXPECT_EQ(footprintOnly.warnings.size(), 2u);
    EXPECT_TRUE(withVolume.warnings.empty());
    EXPECT_LT(withVolume.intervals[0].spanOfRange, 0.2);
}

} // namespace
