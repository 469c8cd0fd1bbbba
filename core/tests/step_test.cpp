// The transition step: both outflow algorithms, mass conservation, cooling
// and solidification, the stop status, and lava at the edges of the grid.

#include "core/CAModel.h"
#include "core/tests/ModelSupport.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

const char *algorithmName(int algorithm)
{
    return algorithm == kAlgorithmProp ? "Prop" : "Min";
}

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
    const double altitudes[3][3] = {{102, 101, 103}, {99, 100, 100}, {98, 97, 99}}; // [row][col]
    auto model = makeModel(3, 3, 10, [&](int c, int r) { return altitudes[r][c]; });
    model->algorithm = algorithm;
    model->initFreshStart();
    placeLava(*model, 1, 1, 2, 1300);
    placeLava(*model, 0, 1, 0.5, 1300);
    placeLava(*model, 2, 2, 3, 1300);
    setPlainRheology(*model, 1);
    return model;
}

// 1 m of lava at 100 m beside a south neighbour 1 m lower holding as much lava
// as the cell: a tie that makes the south neighbour eligible on the ground.
// Every other neighbour stands at 100.5 m without lava.
std::unique_ptr<CAModel> equalLavaBelow(int algorithm)
{
    auto model = makeModel(3, 3, 10, [](int c, int r) {
        if (c == 1 && r == 1)
            return 100.0;
        return c == 1 && r == 2 ? 99.0 : 100.5;
    });
    model->algorithm = algorithm;
    model->initFreshStart();
    placeLava(*model, 1, 1, 1, 1300);
    placeLava(*model, 1, 2, 1, 1300);
    setPlainRheology(*model, 1);
    return model;
}

struct WorkedCase {
    const char *name;
    int algorithm;
    std::unique_ptr<CAModel> (*build)(int algorithm);
    double lava; // the cell's thickness, all of which flows out
    double expected[kNeighbourCount];
    double tolerance;
};

class WorkedExample : public ::testing::TestWithParam<WorkedCase> {};

TEST_P(WorkedExample, OutflowsMatchHandComputation)
{
    const WorkedCase &tc = GetParam();
    auto model = tc.build(tc.algorithm);
    double out[kNeighbourCount];
    computeOutflows(*model, 1, 1, out);
    double total = 0;
    for (int k = 1; k < kNeighbourCount; ++k) {
        EXPECT_NEAR(out[k], tc.expected[k], tc.tolerance) << "neighbour " << k;
        total += out[k];
    }
    EXPECT_TRUE(nearlyEqual(total, tc.lava));
    EXPECT_EQ(model->neighbours[4][0], 1);
    EXPECT_EQ(model->neighbours[4][1], 2);
    EXPECT_EQ(model->neighbours[6][0], 0);
    EXPECT_EQ(model->neighbours[6][1], 2);
}

const double kMinSouthWest = (std::sqrt(2.0) - 1) / 2;

// The tie by hand: "MIN" admits the cell (100), south on the ground (99), the
// others on their lava-free surface (100.5, diagonals 100 + 0.5/sqrt 2); the
// first mean, 100.32, removes all but the cell and south, the second, 100,
// removes the cell, and south takes (1 + 99) - 99 = 1. Were south eligible
// only on its lava surface (100), it would share with the diagonals instead.
// "PROP": south's angle is atan(1/10) either way; shares atan(0.1), atan(0.05)
// and atan((1 - 0.5/sqrt 2)/10) over their sum 0.50776.
INSTANTIATE_TEST_SUITE_P(
    Algorithms, WorkedExample,
    ::testing::Values(
        WorkedCase{"Min",
                   kAlgorithmMin,
                   workedExample,
                   2,
                   {0, 0, 0, 0, 2 - kMinSouthWest, 0, kMinSouthWest, 0, 0},
                   1e-12},
        // The hand figures are given to three decimals.
        WorkedCase{"Prop",
                   kAlgorithmProp,
                   workedExample,
                   2,
                   {0, 0.225, 0.225, 0.445, 0.657, 0.132, 0.317, 0, 0},
                   5e-4},
        WorkedCase{"MinEqualLavaBelow", kAlgorithmMin, equalLavaBelow, 1, {0, 0, 0, 0, 1, 0, 0, 0, 0}, 1e-12},
        WorkedCase{
            "PropEqualLavaBelow",
            kAlgorithmProp,
            equalLavaBelow,
            1,
            {0, 0.0983892, 0.0983892, 0.0983892, 0.1962896, 0.1271357, 0.1271357, 0.1271357, 0.1271357},
            1e-7}),
    [](const ::testing::TestParamInfo<WorkedCase> &p) { return std::string(p.param.name); });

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
    return (gridSum(model.thickness, model) + gridSum(model.solidified, model)) * model.cellArea;
}

// Every emitted cubic metre is on the grid as lava, as rock, or has left it.
::testing::AssertionResult volumeConserved(const CAModel &model)
{
    return nearlyEqual(model.volumeEmitted, lavaVolume(model) + model.volumeRemoved, 1e-9);
}

class Conservation : public ::testing::TestWithParam<int> {};

TEST_P(Conservation, EmittedVolumeIsLavaPlusRockPlusRemoved)
{
    auto model = makeModel(16, 12, 10, [](int c, int r) {
        return 500.0 - 4 * c - 1.5 * r + 2 * std::sin(0.9 * c) * std::cos(1.3 * r);
    });
    model->algorithm = GetParam();
    model->Pcool = 200; // cool fast enough that the run also makes rock
    addVent(*model, 3, 5, {80, 20, 120}, 300);
    model->initFreshStart();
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
        const int expected = step > 30        ? kStepEmissionOver
                             : step % 10 == 0 ? kStepMaximumReached
                                              : kStepContinue;
        EXPECT_EQ(runSteps(*model, 1), expected) << "step " << step;
    }
}

TEST(Step, ClearBorderCellsEmptiesExactlyTheMarkedCells)
{
    auto model = makeModel(6, 5, 10, [](int c, int r) { return c == 3 && r == 2 ? -9999.0 : 5.0; });
    model->initFreshStart();
    // Lava lies in the window, as a step or a resume leaves it.
    for (int c = 0; c < 6; ++c)
        for (int r = 0; r < 5; ++r) {
            placeLava(*model, c, r, 1, 1200);
            model->growWindow(c, r);
        }
    model->clearBorderCells();
    int marked = 0;
    for (int c = 0; c < 6; ++c)
        for (int r = 0; r < 5; ++r) {
            const bool border = model->borderMask[c][r] != 0;
            marked += border;
            EXPECT_EQ(model->thickness[c][r], border ? 0 : 1) << c << "," << r;
            EXPECT_EQ(model->thicknessNext[c][r], border ? 0 : 1);
            EXPECT_EQ(model->temperature[c][r], border ? 0 : 1200);
            EXPECT_EQ(model->temperatureNext[c][r], border ? 0 : 1200);
        }
    EXPECT_EQ(marked, 6 * 5 - 3); // all but interior column 1: the rim and the hole
    EXPECT_EQ(int(model->borderMask[3][2]), int(kNoDataCell));
    EXPECT_TRUE(nearlyEqual(model->volumeRemoved, marked * 100.0));
}

// A no-data cell (a sea, a lake, a radar shadow) downhill of a vent: lava that
// flows into it leaves the simulation at the end of the step, as at the edge.
class NoDataHole : public ::testing::TestWithParam<int> {};

TEST_P(NoDataHole, LavaFlowingInLeavesAndIsCountedAsRemoved)
{
    const auto isHole = [](int c, int r) { return (c == 4 && r == 5) || (c >= 3 && c <= 5 && r == 7); };
    auto model = makeModel(9, 9, 10, [&](int c, int r) { return isHole(c, r) ? -9999.0 : 200.0 - 2 * r; });
    model->algorithm = GetParam();
    addVent(*model, 4, 4, {8}, 3000); // 8 m3/s for the whole run of 300 steps
    model->initFreshStart();
    for (int step = 1; step <= 300; ++step) {
        runSteps(*model, 1);
        for (int c = 0; c < 9; ++c)
            for (int r = 0; r < 9; ++r)
                if (isHole(c, r)) {
                    ASSERT_EQ(model->thickness[c][r], 0) << "step " << step << " cell " << c << "," << r;
                    ASSERT_EQ(model->thicknessNext[c][r], 0);
                    ASSERT_EQ(model->temperature[c][r], 0);
                    ASSERT_EQ(model->solidified[c][r], 0);
                    ASSERT_EQ(model->altitude[c][r], -9999);
                }
    }
    EXPECT_TRUE(nearlyEqual(model->volumeEmitted, 8 * 3000.0));
    EXPECT_TRUE(volumeConserved(*model));
    // The hole right below the vent takes most of what is emitted.
    EXPECT_GT(model->volumeRemoved, 0.5 * model->volumeEmitted);
    RecordProperty("volume_removed", std::to_string(model->volumeRemoved));
}

// A loaded thickness grid with lava on no-data cells (at the edge and inside):
// that lava is dropped before the run, the rest of the state is kept.
TEST_P(NoDataHole, LoadedLavaOnNoDataCellsIsDropped)
{
    auto model = makeModel(5, 5, 10, [](int c, int r) {
        if (c == 0 && r == 2)
            return -1.0;
        return c <= 1 ? -20.0 : 100.0 - r;
    });
    model->algorithm = GetParam();
    placeLava(*model, 0, 2, 3, 1300);
    placeLava(*model, 1, 3, 2, 1300);
    model->solidified[1][1] = 4;
    placeLava(*model, 2, 2, 1.5, 1300);
    model->currentStep = 4;
    model->initResume();
    for (auto [c, r] : {std::pair{0, 2}, {1, 3}, {1, 1}}) {
        EXPECT_EQ(model->thickness[c][r], 0) << c << "," << r;
        EXPECT_EQ(model->thicknessNext[c][r], 0);
        EXPECT_EQ(model->temperature[c][r], 0);
        EXPECT_EQ(model->solidified[c][r], 0);
    }
    EXPECT_EQ(model->thickness[2][2], 1.5);
    runSteps(*model, 10);
    EXPECT_TRUE(gridsFinite(*model));
    EXPECT_TRUE(nearlyEqual(lavaVolume(*model) + model->volumeRemoved, 1.5 * 100.0));
}

INSTANTIATE_TEST_SUITE_P(Algorithms, NoDataHole, ::testing::Values(int(kAlgorithmMin), int(kAlgorithmProp)),
                         [](const ::testing::TestParamInfo<int> &p) {
                             return std::string(algorithmName(p.param));
                         });

// ---- Vents and the window -------------------------------------------------

// A vent must be in the window whenever it emits, however it got into the
// model: its lava then flows as in a fresh run with that vent alone.
enum class VentArrival { FreshStart, ResumeAwayFromTheLava, EditedDuringTheRun, AddedDuringTheRun };

std::unique_ptr<CAModel> twoValleys()
{
    // Two valleys running south, at columns 4 and 20, parted by a high ridge.
    auto model = makeModel(25, 30, 10, [](int c, int r) {
        const int valley = c < 12 ? 4 : 20;
        return 300.0 - 2 * r + 3 * std::abs(c - valley) + (c == 12 ? 100 : 0);
    });
    model->algorithm = kAlgorithmMin;
    return model;
}

Vent constantVent(int col, int row, int id)
{
    Vent vent;
    vent.col = col;
    vent.row = row;
    vent.id = id;
    vent.rates = {5};
    return vent;
}

class VentWindow : public ::testing::TestWithParam<VentArrival> {};

TEST_P(VentWindow, LavaOfTheVentFlowsAsInAFreshRun)
{
    constexpr int kSteps = 150;
    auto reference = twoValleys();
    reference->vents = {constantVent(20, 3, 1)};
    reference->emissionRates = {{1, {5}}};
    reference->emissionTime = 100000;
    reference->initFreshStart();
    runSteps(*reference, kSteps);

    auto model = twoValleys();
    model->emissionTime = 100000;
    switch (GetParam()) {
    case VentArrival::FreshStart:
        model->vents = reference->vents;
        model->emissionRates = reference->emissionRates;
        model->initFreshStart();
        break;
    case VentArrival::ResumeAwayFromTheLava:
        // A state saved at step 100 with lava only in the other valley.
        model->vents = reference->vents;
        model->emissionRates = reference->emissionRates;
        placeLava(*model, 4, 10, 2, 1300);
        model->currentStep = 100;
        model->initResume();
        EXPECT_EQ(model->growMaxCol, 20);
        EXPECT_EQ(model->growMinRow, 3);
        break;
    case VentArrival::EditedDuringTheRun:
        // The vents editor moves the only vent to the other valley.
        model->vents = {constantVent(4, 3, 1)};
        model->emissionRates = {{1, {5}}};
        model->initFreshStart();
        runSteps(*model, 40);
        model->vents = reference->vents;
        break;
    case VentArrival::AddedDuringTheRun: {
        // A second vent, added on the map, in the valley the lava has not
        // reached; its rates come from its new record.
        model->vents = {constantVent(4, 3, 1)};
        model->emissionRates = {{1, {5}}};
        model->initFreshStart();
        runSteps(*model, 40);
        ASSERT_LT(model->growMaxCol, 12);
        Vent added = constantVent(20, 3, 2);
        added.rates.clear();
        model->replaceVents({model->vents[0], added}, {{1, {5}}, {2, {5}}});
        break;
    }
    }
    runSteps(*model, kSteps);

    ASSERT_GT(reference->thickness[20][6], 0);
    EXPECT_LT(reference->thickness[20][3], 10);
    for (int c = 13; c < 25; ++c)
        for (int r = 0; r < 30; ++r)
            ASSERT_TRUE(nearlyEqual(model->thickness[c][r], reference->thickness[c][r])) << c << "," << r;
}

INSTANTIATE_TEST_SUITE_P(Arrivals, VentWindow,
                         ::testing::Values(VentArrival::FreshStart, VentArrival::ResumeAwayFromTheLava,
                                           VentArrival::EditedDuringTheRun, VentArrival::AddedDuringTheRun),
                         [](const ::testing::TestParamInfo<VentArrival> &p) {
                             switch (p.param) {
                             case VentArrival::FreshStart:
                                 return std::string("FreshStart");
                             case VentArrival::ResumeAwayFromTheLava:
                                 return std::string("ResumeAwayFromTheLava");
                             case VentArrival::EditedDuringTheRun:
                                 return std::string("EditedDuringTheRun");
                             case VentArrival::AddedDuringTheRun:
                                 break;
                             }
                             return std::string("AddedDuringTheRun");
                         });

// A cell on a knoll that gives away all its lava: the outflows add up to a
// little more than it held (rounding), and the cell must end empty, not at
// -3.7e-14 m (MIN) or -5.6e-16 m (PROP) with a heat of the same sign.
struct KnollCase {
    const char *name;
    int algorithm;
    double lava;
    double altitudes[3][3]; // [row][col]
    double thickness[3][3];
};

class Knoll : public ::testing::TestWithParam<KnollCase> {};

TEST_P(Knoll, GivingAllItsLavaLeavesTheCellEmptyNotNegative)
{
    const KnollCase &tc = GetParam();
    auto model = makeModel(3, 3, 10, [&](int c, int r) { return tc.altitudes[r][c]; });
    model->algorithm = tc.algorithm;
    model->initFreshStart();
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r)
            if (tc.thickness[r][c] > 0)
                placeLava(*model, c, r, tc.thickness[r][c], 1300);
    placeLava(*model, 1, 1, tc.lava, 1300);
    model->growWindow(0, 0);
    model->growWindow(2, 2);
    setPlainRheology(*model, 1);
    runSteps(*model, 1);
    EXPECT_EQ(model->thickness[1][1], 0);
    EXPECT_EQ(model->temperature[1][1], 0);
    EXPECT_EQ(model->solidified[1][1], 0);
}

INSTANTIATE_TEST_SUITE_P(
    Algorithms, Knoll,
    ::testing::Values(KnollCase{"Min",
                                kAlgorithmMin,
                                3.725,
                                {{100.25, 100, 100.25}, {100.75, 102, 101.5}, {100.5, 100.25, 100.5}},
                                {{0, 1.25, 0}, {0, 0, 0}, {0.75, 0, 0}}},
                      KnollCase{"Prop",
                                kAlgorithmProp,
                                4.35,
                                {{101.25, 101.5, 100.5}, {100.75, 102, 100.5}, {100.5, 100.5, 100}},
                                {{0, 0.25, 0.25}, {1.25, 0, 0}, {0, 0.75, 1.5}}}),
    [](const ::testing::TestParamInfo<KnollCase> &p) { return std::string(p.param.name); });

// Lava in a pit deeper than its thickness cannot flow, so only cooling acts.
std::unique_ptr<CAModel> lavaInPit(double thickness, double temperature)
{
    auto model = makeModel(5, 5, 10, [](int c, int r) { return c == 2 && r == 2 ? 90.0 : 100.0; });
    model->PTsol = 1000;
    placeLava(*model, 2, 2, thickness, temperature);
    model->currentStep = 1;
    model->initResume();
    return model;
}

// One step of radiative cooling against the closed form computed by hand:
// T / cbrt(1 + 3 T^3 eps sigma dt Pcool / (rho cv h A)) for T 1300 K, h 2 m,
// A 100 m2, dt 10 s, Pcool 5000 and the model's usual constants.
TEST(Step, CoolingFollowsTheClosedForm)
{
    auto model = lavaInPit(2, 1300);
    model->Pcool = 5000;
    runSteps(*model, 1);
    EXPECT_NEAR(model->temperature[2][2], 1288.0166861537334, 1e-9);
    EXPECT_EQ(model->thickness[2][2], 2);
}

TEST(Step, LavaAtExactlySolidificationTemperatureSolidifies)
{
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
    std::function<void(CAModel &)> change;
};

class OddCooling : public ::testing::TestWithParam<OddCoolingCase> {};

// No heat or no heat capacity: the lava cannot stay molten, so it solidifies.
TEST_P(OddCooling, LavaSolidifiesWithFiniteValues)
{
    const OddCoolingCase &tc = GetParam();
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
    std::function<void(CAModel &)> change;
    // Applied after 30 of the 60 steps, as an edit during a run would be.
    std::function<void(CAModel &)> midRunChange = nullptr;
};

class DegenerateRheology : public ::testing::TestWithParam<RheologyParamsCase> {};

TEST_P(DegenerateRheology, StepsStayFiniteAndConserveVolume)
{
    const RheologyParamsCase &tc = GetParam();
    for (int algorithm : {int(kAlgorithmMin), int(kAlgorithmProp)}) {
        auto model = makeModel(10, 8, 10, [](int c, int r) { return 300.0 - 3 * c - r; });
        model->algorithm = algorithm;
        tc.change(*model);
        addVent(*model, 2, 3, {50, 50}, 200);
        model->initFreshStart();
        runSteps(*model, 30);
        if (tc.midRunChange) {
            tc.midRunChange(*model);
            model->computeRheologyCoefficients();
        }
        runSteps(*model, 30);
        EXPECT_TRUE(gridsFinite(*model)) << algorithmName(algorithm);
        EXPECT_TRUE(volumeConserved(*model)) << algorithmName(algorithm);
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

INSTANTIATE_TEST_SUITE_P(Algorithms, EdgeLava, ::testing::Values(int(kAlgorithmMin), int(kAlgorithmProp)),
                         [](const ::testing::TestParamInfo<int> &p) {
                             return std::string(algorithmName(p.param));
                         });

TEST(Step, VentsOutsideTheGridAreIgnored)
{
    auto model = makeModel(4, 4, 10, [](int, int) { return 10.0; });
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
    EXPECT_TRUE(nearlyEqual(model->volumeEmitted, 5 * 1 * 10.0));
    EXPECT_TRUE(volumeConserved(*model));
}

TEST(Step, ZeroEmissionTimeEmitsNothing)
{
    auto model = makeModel(4, 4, 10, [](int, int) { return 10.0; });
    addVent(*model, 1, 1, {100, 100}, 0);
    model->initFreshStart();
    EXPECT_EQ(runSteps(*model, 3), kStepEmissionOver);
    EXPECT_EQ(model->volumeEmitted, 0);
    EXPECT_EQ(gridSum(model->thickness, *model), 0);
}

} // namespace
