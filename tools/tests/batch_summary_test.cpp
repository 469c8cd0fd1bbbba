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
    model.markWholeGridChanged(); // the tests write the grids directly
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

// 6 x 4 cells of 10 m, lava in an L (h thickness, s solidified, V vents in
// list order, X a no-data cell holding lava a hand-made grid put there):
//
//          col 0      1      2      3      4      5
//   row 0  s2.5                               X h9 s40
//   row 1  h1 s4
//   row 2  h2
//   row 3  h.5 s1  h4 V2  h1.5 s2 h3 V1
//
// The farthest covered cell from its nearest vent is the solidified-only tip
// (0, 0), sqrt(1 + 9) cells from V2; V1, first in the list, is sqrt(9 + 9)
// away. Without the tip the farthest is (0, 1), sqrt(1 + 4) cells from V2.
void makeLShapedFlow(CAModel &model)
{
    model.ncols = 6;
    model.nrows = 4;
    model.cellSize = 10;
    model.cellArea = 100;
    model.allocateGrids();
    model.markWholeGridChanged(); // the test writes the grids directly
    for (int c = 0; c < 6; ++c)
        for (int r = 0; r < 4; ++r)
            model.altitude[c][r] = 100;
    model.altitude[5][0] = -9999;
    const struct {
        int col, row;
        double thickness, solidified;
    } cells[] = {{0, 0, 0, 2.5}, {0, 1, 1, 4},   {0, 2, 2, 0}, {0, 3, 0.5, 1},
                 {1, 3, 4, 0},   {2, 3, 1.5, 2}, {3, 3, 3, 0}, {5, 0, 9, 40}};
    for (const auto &cell : cells) {
        model.thickness[cell.col][cell.row] = cell.thickness;
        model.solidified[cell.col][cell.row] = cell.solidified;
    }
    model.vents = {Vent{3, 3, 1, {}}, Vent{1, 3, 2, {}}};
}

TEST(RunSummary, FootprintOfAnLShapedFlowFromTwoVents)
{
    CAModel model;
    makeLShapedFlow(model);
    const LavaCensus census = takeCensus(model);
    EXPECT_DOUBLE_EQ(census.volumeOnGrid, 1200);
    EXPECT_DOUBLE_EQ(census.volumeSolidified, 950);
    EXPECT_EQ(census.coveredCells, 7);
    EXPECT_DOUBLE_EQ(census.maxThickness, 4);
    EXPECT_DOUBLE_EQ(census.maxDepositThickness, 5) << "1 m of lava on 4 m of rock at (0, 1)";
    EXPECT_DOUBLE_EQ(census.coveredArea, 700);
    EXPECT_DOUBLE_EQ(census.runout, 10 * std::sqrt(10.0));

    const std::string text = formatSummary(summarise(model, census, 0, 0, 0, 0), false);
    for (const char *line : {"max_thickness=4\n", "max_deposit_thickness=5\n", "area_m2=700\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line << text;
    EXPECT_NE(text.find("runout_m=31.62"), std::string::npos) << text;

    model.solidified[0][0] = 0;
    EXPECT_DOUBLE_EQ(takeCensus(model).runout, 10 * std::sqrt(5.0)) << "without the solidified tip";
}

TEST(RunSummary, RunoutIsZeroWithoutAVentOrLava)
{
    CAModel model;
    makeLShapedFlow(model);
    model.vents.resize(1);
    model.vents[0].col = -4; // left outside a smaller grid: it feeds no cell
    EXPECT_EQ(takeCensus(model).runout, 0);
    model.vents.clear();
    EXPECT_EQ(takeCensus(model).runout, 0);
    EXPECT_DOUBLE_EQ(takeCensus(model).coveredArea, 700);

    CAModel empty;
    makeLShapedFlow(empty);
    for (int c = 0; c < 6; ++c)
        for (int r = 0; r < 4; ++r)
            empty.thickness[c][r] = empty.solidified[c][r] = 0;
    const LavaCensus census = takeCensus(empty);
    EXPECT_EQ(census.runout, 0);
    EXPECT_EQ(census.coveredArea, 0);
    EXPECT_EQ(census.maxDepositThickness, 0);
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
    for (const char *key :
         {"steps", "simulated_seconds", "wall_seconds", "cell_steps_per_second", "volume_emitted",
          "volume_on_grid", "volume_solidified", "volume_removed", "mass_balance_error", "covered_cells",
          "max_thickness", "max_deposit_thickness", "area_m2", "runout_m"})
        EXPECT_NE(json.find("\"" + std::string(key) + "\": "), std::string::npos) << key;
    EXPECT_EQ(json.find("\"e1\""), std::string::npos);
    EXPECT_NE(json.find("\"volume_emitted\": 1.5"), std::string::npos) << json;
    EXPECT_NE(formatSummary(summary, false).find("steps=7\n"), std::string::npos);
}

} // namespace
