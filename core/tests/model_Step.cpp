// The transition step: both outflow algorithms, mass conservation, cooling
// and solidification, the stop status, and lava at the edges of the grid.

#include "core/CAModel.h"
#include "core/tests/model_Support.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

// Returns "Min" for any value other than kAlgorithmProp. Used for test-name suffixes and failure
// messages.
const char *algorithmName(int algorithm)
{
    return algorithm == kAlgorithmProp ? "Prop" : "Min";
}

// Dispatches on model.algorithm so one test body covers both outflow methods. out gets one entry
// per slot, and the tests read slots 1 to 8.
void computeOutflows(CAModel &model, int col, int row, double out[kNeighbourCount])
{
    if (model.algorithm == kAlgorithmProp)
        model.outflowsProp(col, row, out);
    else
        model.outflowsMin(col, row, out);
}

// ---- Outflows of one cell -------------------------------------------------

// A 3x3 terrain around a cell at altitude 100 with 2 m of lava; west holds
// 0.5 m and south-east 3 m. Neighbour order: N, W, E, S, NW, SW, SE, NE.
std::unique_ptr<CAModel> workedExample(int algorithm)
{
    // Indexed [row][col], so the lambda swaps its (c, r) arguments; row 0 is north. The centre
    // stands at 100, with N at 101, NE at 103, S at 97, SW at 98 and SE at 99.
    const double altitudes[3][3] = {{102, 101, 103}, {99, 100, 100}, {98, 97, 99}}; // [row][col]
    auto model = makeModel(3, 3, 10, [&](int c, int r) { return altitudes[r][c]; });
    model->algorithm = algorithm;
    model->initFreshStart();
    // Lava: 2 m on the centre, 0.5 m on W (column 0, row 1) and 3 m on SE (column 2, row 2).
    placeLava(*model, 1, 1, 2, 1300);
    placeLava(*model, 0, 1, 0.5, 1300);
    placeLava(*model, 2, 2, 3, 1300);
    setPlainRheology(*model, 1);
    return model;
}

struct WorkedCase {
    int algorithm;
    double expected[kNeighbourCount];
    double tolerance;
};

class WorkedExample : public ::testing::TestWithParam<WorkedCase> {};

TEST_P(WorkedExample, OutflowsMatchHandComputation)
{
    const WorkedCase &tc = GetParam();
    auto model = workedExample(tc.algorithm);
    double out[kNeighbourCount];
    computeOutflows(*model, 1, 1, out);
    double total = 0;
    // Slot 0 is not compared. The eight neighbour slots must match the hand values and add up to
    // the centre's full 2 m.
    for (int k = 1; k < kNeighbourCount; ++k) {
        EXPECT_NEAR(out[k], tc.expected[k], tc.tolerance) << "neighbour " << k;
        total += out[k];
    }
    EXPECT_TRUE(nearlyEqual(total, 2.0));
    // After the call, the neighbours table holds each neighbour's column and row: S (slot 4) is
    // (1, 2) and SW (slot 6) is (0, 2).
    EXPECT_EQ(model->neighbours[4][0], 1);
    EXPECT_EQ(model->neighbours[4][1], 2);
    EXPECT_EQ(model->neighbours[6][0], 0);
    EXPECT_EQ(model->neighbours[6][1], 2);
}

// About 0.2071. Min sends this to SW and the remaining 2 - 0.2071 ≈ 1.7929 to S.
const double kMinSouthWest = (std::sqrt(2.0) - 1) / 2;

INSTANTIATE_TEST_SUITE_P(
    Algorithms, WorkedExample,
    ::testing::Values(
        WorkedCase{kAlgorithmMin, {0, 0, 0, 0, 2 - kMinSouthWest, 0, kMinSouthWest, 0, 0}, 1e-12},
        // The hand figures are given to three decimals.
        WorkedCase{kAlgorithmProp, {0, 0.225, 0.225, 0.445, 0.657, 0.132, 0.317, 0, 0}, 5e-4}),
    [](const ::testing::TestParamInfo<WorkedCase> &p) {
        return std::string(algorithmName(p.param.algorithm));
    });

struct FlatCase {
    int algorithm;
    double criticalThickness;
    double expectedEach; // for rr 0.5 and 1 m of lava
};

class FlatPlane : public ::testing::TestWithParam<FlatCase> {};

TEST_P(FlatPlane, LavaSpreadsEvenlyUnlessBelowCriticalThickness)
{
    const FlatCase &tc = GetParam();
    auto model = makeModel(5, 5, 10, [](int, int) { return 100.0; });
    model->algorithm = tc.algorithm;
    model->initFreshStart();
    placeLava(*model, 2, 2, 1, 1300);
    setPlainRheology(*model, 0.5);
    // Set after setPlainRheology so it overrides the hcLog intercept. log10 of 1e-300 is -300,
    // which leaves effectively no critical thickness.
    model->hcLogIntercept = std::log10(tc.criticalThickness);
    double out[kNeighbourCount];
    computeOutflows(*model, 2, 2, out);
    for (int k = 1; k < kNeighbourCount; ++k)
        EXPECT_TRUE(nearlyEqual(out[k], tc.expectedEach)) << "neighbour " << k;
}

INSTANTIATE_TEST_SUITE_P(Algorithms, FlatPlane,
                         ::testing::Values(FlatCase{kAlgorithmMin, 1e-300, 0.5 / 9},
                                           FlatCase{kAlgorithmProp, 1e-300, 0.5 / 8},
                                           FlatCase{kAlgorithmMin, 2.0, 0},
                                           FlatCase{kAlgorithmProp, 2.0, 0}));

// ---- Whole steps ----------------------------------------------------------

double lavaVolume(const CAModel &model)
{
    // Both molten and solidified thickness count, multiplied by cellArea. Each 1 m-thick cell
    // counts 100 m³, as the border test's marked x 100 also assumes.
    return (gridSum(model.thickness, model) + gridSum(model.solidified, model)) * model.cellArea;
}

// Every emitted cubic metre is on the grid as lava, as rock, or has left it.
::testing::AssertionResult volumeConserved(const CAModel &model)
{
    // Emitted volume must equal what remains on the grid plus what was removed at the border,
    // within the 1e-9 given to nearlyEqual.
    return nearlyEqual(model.volumeEmitted, lavaVolume(model) + model.volumeRemoved, 1e-9);
}

class Conservation : public ::testing::TestWithParam<int> {};

TEST_P(Conservation, EmittedVolumeIsLavaPlusRockPlusRemoved)
{
    // A slope falling towards higher columns and rows, with a sine ripple so the flow paths are
    // uneven.
    auto model = makeModel(16, 12, 10, [](int c, int r) {
        return 500.0 - 4 * c - 1.5 * r + 2 * std::sin(0.9 * c) * std::cos(1.3 * r);
    });
    model->algorithm = GetParam();
    model->Pcool = 200; // cool fast enough that the run also makes rock
    // Rates of 80, 20 and 120 over 300 s intervals give 900 s of emission and 66000 m³ in all,
    // well inside the 250 steps of 10 s run here.
    addVent(*model, 3, 5, {80, 20, 120}, 300);
    model->initFreshStart();
    // Conservation is checked every 25 steps, not only at the end, so a loss that appears partway
    // through is caught.
    for (int chunk = 0; chunk < 10; ++chunk) {
        runSteps(*model, 25);
        ASSERT_TRUE(volumeConserved(*model)) << "after " << model->currentStep << " steps";
    }
    EXPECT_TRUE(gridsFinite(*model));
    EXPECT_TRUE(nearlyEqual(model->volumeEmitted, (80 + 20 + 120) * 300.0, 1e-9));
    // The run exercised every way out of the lava state.
    EXPECT_GT(model->volumeRemoved, 0);
    EXPECT_GT(gridSum(model->solidified, *model), 0);
    EXPECT_GT(gridSum(model->thickness, *model), 0);
}

INSTANTIATE_TEST_SUITE_P(Algorithms, Conservation, ::testing::Values(int(kAlgorithmMin), int(kAlgorithmProp)),
                         [](const ::testing::TestParamInfo<int> &p) {
                             return std::string(algorithmName(p.param));
                         });

TEST(Step, StatusReportsMaximumStepsThenEmissionOver)
{
    auto model = makeModel(3, 3, 10, [](int, int) { return 1.0; });
    addVent(*model, 1, 1, {1, 1, 1}, 100); // emission lasts 300 s = 30 steps
    model->maximumSteps = 10;
    model->initFreshStart();
    for (int step = 1; step <= 45; ++step) {
        // Steps 10, 20 and 30 report the maximum, since maximumSteps 10 fires on every multiple.
        // At step 30 the maximum takes precedence over the end of emission, which is first
        // reported at step 31.
        const int expected = step > 30        ? kStepEmissionOver
                             : step % 10 == 0 ? kStepMaximumReached
                                              : kStepContinue;
        EXPECT_EQ(runSteps(*model, 1), expected) << "step " << step;
    }
}

TEST(Step, ClearBorderCellsEmptiesExactlyTheMarkedCells)
{
    // A 6 x 5 grid at 5 m with one no-data hole at column 3, row 2.
    auto model = makeModel(6, 5, 10, [](int c, int r) { return c == 3 && r == 2 ? -9999.0 : 5.0; });
    model->initFreshStart();
    // Every cell gets 1 m at 1200 degrees, so both the current and next grids hold lava before
    // clearing.
    for (int c = 0; c < 6; ++c)
        for (int r = 0; r < 5; ++r)
            placeLava(*model, c, r, 1, 1200);
    model->clearBorderCells();
    int marked = 0;
    for (int c = 0; c < 6; ++c)
        for (int r = 0; r < 5; ++r) {
            const bool border = model->borderMask[c][r] != 0;
            marked += border;
            // Marked cells lose thickness and temperature in both the current and next grids;
            // unmarked cells keep 1 m at 1200.
            EXPECT_EQ(model->thickness[c][r], border ? 0 : 1) << c << "," << r;
            EXPECT_EQ(model->thicknessNext[c][r], border ? 0 : 1);
            EXPECT_EQ(model->temperature[c][r], border ? 0 : 1200);
            EXPECT_EQ(model->temperatureNext[c][r], border ? 0 : 1200);
        }
    EXPECT_EQ(marked, 6 * 5 - 1 - 3); // all but the hole and interior column 1
    // Each cleared cell adds its 1 m x 100 m² to volumeRemoved.
    EXPECT_TRUE(nearlyEqual(model->volumeRemoved, marked * 100.0));
}

// Lava in a pit deeper than its thickness cannot flow, so only cooling acts.
std::unique_ptr<CAModel> lavaInPit(double thickness, double temperature)
{
    // A 10 m pit at the centre, 90 amid 100, with the solidification temperature lowered to 1000.
    auto model = makeModel(5, 5, 10, [](int c, int r) { return c == 2 && r == 2 ? 90.0 : 100.0; });
    model->PTsol = 1000;
    placeLava(*model, 2, 2, thickness, temperature);
    // Resume instead of a fresh start: there are no vents, so the window comes from the placed
    // lava, as ResumeSeedsWindowWithLavaHeatAndVents shows.
    model->currentStep = 1;
    model->initResume();
    return model;
}

TEST(Step, LavaAtExactlySolidificationTemperatureSolidifies)
{
    // At exactly PTsol the 2 m turns to rock: thickness 0, solidified 2, altitude 90 + 2 = 92 and
    // temperature 1000. Half a degree warmer, it stays molten and the pit is unchanged.
    auto model = lavaInPit(2, 1000);
    model->Pepsilon = 0; // no radiation: the mixed temperature is the final one
    runSteps(*model, 1);
    EXPECT_EQ(model->thickness[2][2], 0);
    EXPECT_EQ(model->altitude[2][2], 92);
    EXPECT_EQ(model->solidified[2][2], 2);
    EXPECT_EQ(model->temperature[2][2], 1000);

    auto warmer = lavaInPit(2, 1000.5);
    warmer->Pepsilon = 0;
    runSteps(*warmer, 1);
    EXPECT_EQ(warmer->thickness[2][2], 2);
    EXPECT_EQ(warmer->altitude[2][2], 90);
    EXPECT_EQ(warmer->solidified[2][2], 0);
    EXPECT_EQ(warmer->temperature[2][2], 1000.5);
}

// ---- Inputs that must not break the step ----------------------------------

struct OddCoolingCase {
    const char *name;
    double temperature;
    // Applied to the model after the pit is built and before the step runs.
    std::function<void(CAModel &)> change;
};

class OddCooling : public ::testing::TestWithParam<OddCoolingCase> {};

// No heat or no heat capacity: the lava cannot stay molten, so it solidifies.
TEST_P(OddCooling, LavaSolidifiesWithFiniteValues)
{
    const OddCoolingCase &tc = GetParam();
    // Every case ends with the 2 m solidified and the temperature set to PTsol, 1000, even when it
    // started at 0 or -40.
    auto model = lavaInPit(2, tc.temperature);
    tc.change(*model);
    runSteps(*model, 1);
    EXPECT_TRUE(gridsFinite(*model));
    EXPECT_EQ(model->thickness[2][2], 0);
    EXPECT_EQ(model->solidified[2][2], 2);
    EXPECT_EQ(model->altitude[2][2], 92);
    EXPECT_EQ(model->temperature[2][2], model->PTsol);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OddCooling,
    ::testing::Values(OddCoolingCase{"ZeroTemperature", 0, [](CAModel &) {}},
                      OddCoolingCase{"NegativeTemperature", -40, [](CAModel &) {}},
                      OddCoolingCase{"ZeroDensity", 1300, [](CAModel &m) { m.Prho = 0; }},
                      OddCoolingCase{"ZeroHeatCapacity", 1300, [](CAModel &m) { m.Pcv = 0; }},
                      OddCoolingCase{"NoRadiationNoCapacity", 1300,
                                     [](CAModel &m) {
                                         m.Pcv = 0;
                                         m.Pepsilon = 0;
                                     }},
                      OddCoolingCase{"NegativeDensity", 1300, [](CAModel &m) { m.Prho = -1; }}),
    [](const ::testing::TestParamInfo<OddCoolingCase> &p) { return std::string(p.param.name); });

struct RheologyParamsCase {
    const char *name;
    // Applied before vents are added and before initFreshStart, so the initial coefficients
    // already reflect it.
    std::function<void(CAModel &)> change;
    // Applied after 30 of the 60 steps, as an edit during a run would be.
    std::function<void(CAModel &)> midRunChange = nullptr;
};

class DegenerateRheology : public ::testing::TestWithParam<RheologyParamsCase> {};

TEST_P(DegenerateRheology, StepsStayFiniteAndConserveVolume)
{
    const RheologyParamsCase &tc = GetParam();
    // Each case runs on a new model under both algorithms.
    for (int algorithm : {int(kAlgorithmMin), int(kAlgorithmProp)}) {
        auto model = makeModel(10, 8, 10, [](int c, int r) { return 300.0 - 3 * c - r; });
        model->algorithm = algorithm;
        tc.change(*model);
        addVent(*model, 2, 3, {50, 50}, 200);
        model->initFreshStart();
        runSteps(*model, 30);
        // The coefficients are recomputed right after the edit, so the last 30 steps use the new
        // parameters.
        if (tc.midRunChange) {
            tc.midRunChange(*model);
            model->computeRheologyCoefficients();
        }
        runSteps(*model, 30);
        EXPECT_TRUE(gridsFinite(*model)) << algorithmName(algorithm);
        EXPECT_TRUE(volumeConserved(*model)) << algorithmName(algorithm);
        // Starting at 0 means lowest records only negative thicknesses; the -1e-9 bound allows for
        // rounding.
        double lowest = 0;
        for (int c = 0; c < model->ncols; ++c)
            for (int r = 0; r < model->nrows; ++r)
                lowest = std::min(lowest, model->thickness[c][r]);
        EXPECT_GT(lowest, -1e-9) << algorithmName(algorithm) << ": a cell gave away more lava than it held";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DegenerateRheology,
    ::testing::Values(RheologyParamsCase{"EqualTemperatures", [](CAModel &m) { m.PTvent = m.PTsol; }},
                      RheologyParamsCase{"ZeroRateAtSol", [](CAModel &m) { m.PrTsol = 0; }},
                      RheologyParamsCase{"NegativeRateAtVent", [](CAModel &m) { m.PrTvent = -1; }},
                      RheologyParamsCase{"NoRate",
                                         [](CAModel &m) {
                                             m.PrTsol = 0;
                                             m.PrTvent = 0;
                                         }},
                      RheologyParamsCase{"NoCriticalThickness",
                                         [](CAModel &m) {
                                             // Both ends are non-positive, which by
                                             // RheologyGuard's BothNonPositive case gives a
                                             // constant 0.
                                             m.PhcTsol = 0;
                                             m.PhcTvent = -3;
                                         }},
                      // A relaxation rate above 1 would move more lava than the
                      // cell holds, and the deficit grows without bound.
                      RheologyParamsCase{"RateAboveOneAtVent", [](CAModel &m) { m.PrTvent = 1.5; }},
                      // Lava emitted at 1360 degrees is hotter than the new vent
                      // temperature, so its rate extrapolates far above 1.
                      RheologyParamsCase{"VentTemperatureLoweredUnderHotLava", [](CAModel &) {},
                                         [](CAModel &m) { m.PTvent = 1160; }}),
    [](const ::testing::TestParamInfo<RheologyParamsCase> &p) { return std::string(p.param.name); });

class EdgeLava : public ::testing::TestWithParam<int> {};

// A neighbour outside the grid is simply not eligible.
TEST_P(EdgeLava, CornerCellSendsLavaOnlyInsideTheGrid)
{
    // The corner cell (0,0) stands at 100 over 99 elsewhere and holds 10 m of lava. N, W, NW, SW
    // and NE (slots 1, 2, 5, 6 and 8) fall outside the grid and must get nothing. E, S and SE
    // (slots 3, 4 and 7) are inside and lower.
    auto model = makeModel(3, 3, 10, [](int c, int r) { return c == 0 && r == 0 ? 100.0 : 99.0; });
    model->algorithm = GetParam();
    model->initFreshStart();
    placeLava(*model, 0, 0, 10, 1300);
    setPlainRheology(*model, 1);
    double out[kNeighbourCount];
    computeOutflows(*model, 0, 0, out);
    for (int k : {1, 2, 5, 6, 8})
        EXPECT_EQ(out[k], 0) << "neighbour " << k;
    for (int k : {3, 4, 7})
        EXPECT_GT(out[k], 0) << "neighbour " << k;
}

TEST_P(EdgeLava, VentsOnTheEdgeStepSafely)
{
    // The terrain rises east and south. The vents sit on the north-west corner, the east edge and
    // the south edge, so lava reaches marked edge cells and some is removed.
    auto model = makeModel(6, 5, 10, [](int c, int r) { return 100.0 + c + 0.5 * r; });
    model->algorithm = GetParam();
    addVent(*model, 0, 0, {30}, 1000);
    addVent(*model, 5, 2, {30}, 1000);
    addVent(*model, 3, 4, {30}, 1000);
    model->initFreshStart();
    runSteps(*model, 30);
    EXPECT_TRUE(gridsFinite(*model));
    EXPECT_TRUE(volumeConserved(*model));
    EXPECT_GT(model->volumeRemoved, 0);
}

// A loaded thickness grid with lava on an edge cell that is not marked as
// border (a no-data cell): it may flow inwards but never outwards.
TEST_P(EdgeLava, LoadedLavaOnUnmarkedEdgeCell)
{
    // Columns 0 and 1 are all negative: the lava cell (0,2) at -1 and the rest at -20. Columns 2
    // to 4 stand at 100.
    auto model = makeModel(5, 5, 10, [](int c, int r) {
        if (c == 0 && r == 2)
            return -1.0;
        return c <= 1 ? -20.0 : 100.0;
    });
    model->algorithm = GetParam();
    // 3 m at column 0, row 2, then a resume at step 4 so the window comes from the lava.
    placeLava(*model, 0, 2, 3, 1300);
    model->currentStep = 4;
    model->initResume();
    ASSERT_EQ(model->borderMask[0][2], 0);
    runSteps(*model, 10);
    EXPECT_TRUE(gridsFinite(*model));
    // With no vents, the 3 m x 100 m² = 300 m³ either stays on the grid or is counted as removed,
    // and the cell must have lost some of it.
    EXPECT_TRUE(nearlyEqual(lavaVolume(*model) + model->volumeRemoved, 3 * 100.0));
    EXPECT_LT(model->thickness[0][2], 3);
}

INSTANTIATE_TEST_SUITE_P(Algorithms, EdgeLava, ::testing::Values(int(kAlgorithmMin), int(kAlgorithmProp)),
                         [](const ::testing::TestParamInfo<int> &p) {
                             return std::string(algorithmName(p.param));
                         });

TEST(Step, VentsOutsideTheGridAreIgnored)
{
    auto model = makeModel(4, 4, 10, [](int, int) { return 10.0; });
    // Five vents off the grid, one in each direction plus a very large pair. Only the vent at
    // (1,2) is inside, so the window is that single cell.
    for (auto cell : {std::pair{-1, 0}, {4, 1}, {0, -3}, {2, 9}, {1000000, 1000000}})
        addVent(*model, cell.first, cell.second, {100}, 1000);
    addVent(*model, 1, 2, {1}, 1000);
    model->initFreshStart();
    EXPECT_EQ(model->growMinCol, 1);
    EXPECT_EQ(model->growMaxCol, 1);
    EXPECT_EQ(model->growMinRow, 2);
    EXPECT_EQ(model->growMaxRow, 2);
    runSteps(*model, 5);
    EXPECT_TRUE(gridsFinite(*model));
    // Only the in-grid vent emits: 5 steps x 1 m³/s x 10 s = 50 m³.
    EXPECT_TRUE(nearlyEqual(model->volumeEmitted, 5 * 1 * 10.0));
    EXPECT_TRUE(volumeConserved(*model));
}

TEST(Step, ZeroEmissionTimeEmitsNothing)
{
    auto model = makeModel(4, 4, 10, [](int, int) { return 10.0; });
    // A zero interval gives a zero duration, so the run reports the emission as over and nothing
    // is emitted, matching the zero-interval emission cases.
    addVent(*model, 1, 1, {100, 100}, 0);
    model->initFreshStart();
    EXPECT_EQ(runSteps(*model, 3), kStepEmissionOver);
    EXPECT_EQ(model->volumeEmitted, 0);
    EXPECT_EQ(gridSum(model->thickness, *model), 0);
}

} // namespace
