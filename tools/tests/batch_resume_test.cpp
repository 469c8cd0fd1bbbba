// A run saved part-way and resumed from its files, beside the same run left
// uninterrupted: the bundled example, under its own rule and under BINGHAM,
// saved at step 700 and run to step 1080 both ways, as `qorvel-batch --steps
// 700 --save BASE` and a second runner started on the saved configuration
// would do it.

#include "tools/batch/RunSummary.h"

#include "core/CAModel.h"
#include "core/Configuration.h"
#include "core/FileError.h"
#include "core/tests/ModelSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace {

constexpr int kSaveStep = 700;
constexpr int kEndStep = 1080;

struct ResumeRuns {
    CAModel uninterrupted;
    CAModel resumed;
    double emittedBeforeSave = 0;
    double removedBeforeSave = 0;
};

// The example under the BINGHAM rule, with a basalt's viscosity and yield strength.
void useBingham(CAModel &model)
{
    model.algorithm = kAlgorithmBingham;
    model.PmuTsol = 1e6;
    model.PmuTvent = 1000;
    model.PtauTsol = 5e4;
    model.PtauTvent = 500;
    model.Pfrad = 0.1;
    model.substepFactor = 0.5;
    model.computeRheologyCoefficients();
}

void runAndResume(SavePrecision precision, ResumeRuns &runs, void (*configure)(CAModel &) = nullptr)
{
    TempDir dir;
    CAModel &whole = runs.uninterrupted;
    ASSERT_EQ(readConfiguration(sourcePath("data/examples/maunga_whau/maunga_whau").c_str(), whole), 1)
        << lastFileError();
    if (configure)
        configure(whole);
    whole.initFreshStart();
    runSteps(whole, kSaveStep);
    runs.emittedBeforeSave = whole.volumeEmitted;
    runs.removedBeforeSave = whole.volumeRemoved;
    const std::string base = dir.file("run");
    ASSERT_EQ(writeConfiguration(base.c_str(), whole, precision), 1) << lastFileError();
    runSteps(whole, kEndStep - kSaveStep);

    std::string saved;
    ASSERT_TRUE(stepFileName(base, kSaveStep, "", ".cfg", saved));
    ASSERT_EQ(readConfiguration(saved.c_str(), runs.resumed), 1) << lastFileError();
    ASSERT_EQ(runs.resumed.currentStep, kSaveStep);
    runs.resumed.initResume();
    runSteps(runs.resumed, kEndStep - kSaveStep);
}

// Where two grids differ in their bits (so -0 and 0 count as different).
struct GridDifference {
    long long cells = 0;
    int col = -1, row = -1; // the first such cell, column by column
    double first = 0, second = 0;
    double largest = 0; // of |difference|
};

GridDifference compareGrids(double **a, double **b, int ncols, int nrows)
{
    GridDifference difference;
    for (int c = 0; c < ncols; ++c) {
        for (int r = 0; r < nrows; ++r) {
            if (std::memcmp(&a[c][r], &b[c][r], sizeof(double)) == 0)
                continue;
            if (difference.cells++ == 0) {
                difference.col = c;
                difference.row = r;
                difference.first = a[c][r];
                difference.second = b[c][r];
            }
            difference.largest = std::max(difference.largest, std::fabs(a[c][r] - b[c][r]));
        }
    }
    return difference;
}

struct NamedGrid {
    const char *name;
    double **CAModel::*grid;
};

// The grids a save writes and a resume reads back; altitude is the saved morphology.
const NamedGrid kSavedGrids[] = {{"thickness", &CAModel::thickness},
                                 {"temperature", &CAModel::temperature},
                                 {"solidified", &CAModel::solidified},
                                 {"morphology", &CAModel::altitude}};

// The outflow rules whose runs are resumed: the example as it is (PROP), and
// BINGHAM, whose sub-steps start afresh at every step.
struct RuleCase {
    const char *name;
    void (*configure)(CAModel &);
};
class Resume : public testing::TestWithParam<RuleCase> {};

TEST_P(Resume, ExactSaveContinuesBitForBitAsTheUninterruptedRun)
{
    ResumeRuns runs;
    ASSERT_NO_FATAL_FAILURE(runAndResume(SavePrecision::Exact, runs, GetParam().configure));
    const CAModel &whole = runs.uninterrupted;
    const CAModel &resumed = runs.resumed;
    EXPECT_EQ(resumed.algorithm, whole.algorithm);
    EXPECT_EQ(resumed.currentStep, whole.currentStep);
    EXPECT_EQ(resumed.elapsedTime, whole.elapsedTime);
    for (const NamedGrid &named : kSavedGrids) {
        const GridDifference d =
            compareGrids(whole.*named.grid, resumed.*named.grid, whole.ncols, whole.nrows);
        EXPECT_EQ(d.cells, 0) << named.name << ": first at column " << d.col << " row " << d.row << " ("
                              << d.first << " uninterrupted, " << d.second << " resumed), largest difference "
                              << d.largest;
    }

    const LavaCensus a = takeCensus(whole);
    const LavaCensus b = takeCensus(resumed);
    EXPECT_EQ(a.volumeOnGrid, b.volumeOnGrid);
    EXPECT_EQ(a.volumeSolidified, b.volumeSolidified);
    EXPECT_EQ(a.coveredCells, b.coveredCells);
    EXPECT_EQ(a.maxThickness, b.maxThickness);
    // A resumed run counts emitted and removed lava from the resume on, so
    // its figures are the uninterrupted run's less what went before the save;
    // the sums are added in another order, hence equal only to rounding.
    EXPECT_GT(resumed.volumeEmitted, 0);
    EXPECT_TRUE(nearlyEqual(runs.emittedBeforeSave + resumed.volumeEmitted, whole.volumeEmitted));
    EXPECT_TRUE(nearlyEqual(runs.removedBeforeSave + resumed.volumeRemoved, whole.volumeRemoved));
}

INSTANTIATE_TEST_SUITE_P(Rules, Resume,
                         testing::Values(RuleCase{"PROP", nullptr}, RuleCase{"BINGHAM", useBingham}),
                         [](const testing::TestParamInfo<RuleCase> &rule) { return rule.param.name; });

// The same with the two decimals of the default save: rounded thicknesses and
// temperatures make a different flow, which shows the test above can tell.
TEST(ResumeRounded, TwoDecimalSaveDrifts)
{
    ResumeRuns runs;
    ASSERT_NO_FATAL_FAILURE(runAndResume(SavePrecision::Default, runs));
    const CAModel &whole = runs.uninterrupted;
    const GridDifference thickness =
        compareGrids(whole.thickness, runs.resumed.thickness, whole.ncols, whole.nrows);
    EXPECT_GT(thickness.largest, 0.1);
    const LavaCensus a = takeCensus(whole);
    const LavaCensus b = takeCensus(runs.resumed);
    EXPECT_GT(std::fabs((a.volumeOnGrid + a.volumeSolidified) - (b.volumeOnGrid + b.volumeSolidified)), 1.0);
}

} // namespace
