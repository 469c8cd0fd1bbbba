#include "tools/batch/RunSummary.h"

#include "core/CAModel.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// A 3 x 2 model with 10 m cells and the given lava.
void makeModel(CAModel &model)
{
    model.ncols = 3;
    model.nrows = 2;
    model.cellSize = 10;
    model.cellArea = 100;
    model.allocateGrids();
}

TEST(RunSummary, CensusCountsLavaAndSolidifiedCells)
{
    CAModel model;
    makeModel(model);
    model.thickness[0][0] = 2;
    model.thickness[1][1] = 0.5;
    model.solidified[1][1] = 1;
    model.solidified[2][0] = 3;
    const LavaCensus census = takeCensus(model);
    EXPECT_DOUBLE_EQ(census.volumeOnGrid, 250);
    EXPECT_DOUBLE_EQ(census.volumeSolidified, 400);
    EXPECT_EQ(census.coveredCells, 3);
    EXPECT_DOUBLE_EQ(census.maxThickness, 2);
}

TEST(RunSummary, FitnessComparesStrictMasks)
{
    CAModel model;
    makeModel(model);
    EXPECT_EQ(fitnessE1(model), 0) << "no real event loaded";
    model.realEvent = new double *[3];
    double columns[3][2] = {{1, 0}, {1, 0}, {0, 0}};
    for (int c = 0; c < 3; ++c)
        model.realEvent[c] = columns[c];
    EXPECT_EQ(fitnessE1(model), 0) << "nothing simulated, two cells observed";
    model.thickness[0][0] = 1;
    model.solidified[2][1] = 1;
    // Intersection 1 cell, union 3 cells.
    EXPECT_DOUBLE_EQ(fitnessE1(model), std::sqrt(1.0 / 3.0));
    delete[] model.realEvent;
    model.realEvent = nullptr;
}

TEST(RunSummary, BalanceUsesTheChangeSinceTheStart)
{
    CAModel model;
    makeModel(model);
    model.thickness[0][0] = 1; // 100 m3 already there when the run started
    const LavaCensus start = takeCensus(model);
    model.thickness[0][0] = 2;
    model.solidified[1][0] = 1;
    model.volumeEmitted = 250;
    model.volumeRemoved = 50;
    const RunSummary summary = summarise(model, start, 10, 100, 1, 60);
    EXPECT_NEAR(summary.massBalanceError, 0, 1e-15);
    EXPECT_DOUBLE_EQ(summary.cellStepsPerSecond, 60);

    model.volumeEmitted = 0;
    EXPECT_EQ(summarise(model, start, 0, 0, 0, 0).massBalanceError, 0);
}

TEST(RunSummary, JsonHasTheDocumentedKeys)
{
    RunSummary summary;
    summary.steps = 7;
    summary.volumeEmitted = 1.5;
    const std::string json = formatSummary(summary, true);
    for (const char *key : {"steps", "simulated_seconds", "wall_seconds", "cell_steps_per_second",
                            "volume_emitted", "volume_on_grid", "volume_solidified", "volume_removed",
                            "mass_balance_error", "covered_cells", "max_thickness"})
        EXPECT_NE(json.find("\"" + std::string(key) + "\": "), std::string::npos) << key;
    EXPECT_EQ(json.find("\"e1\""), std::string::npos);
    EXPECT_NE(json.find("\"volume_emitted\": 1.5"), std::string::npos) << json;
    EXPECT_NE(formatSummary(summary, false).find("steps=7\n"), std::string::npos);
}

} // namespace
