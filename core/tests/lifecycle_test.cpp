// Model lifecycle: border mask, rheology coefficients, initialisations,
// reset and the per-step emission amount.

#include "core/CAModel.h"
#include "core/VentsFile.h"
#include "core/tests/ModelSupport.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

// ---- Border mask ----------------------------------------------------------

struct MaskCase {
    // Used as the test-name suffix by the instantiation's name generator, so each must be a valid
    // gtest name made of letters, digits and underscores.
    const char *name;
    int ncols, nrows;
    std::vector<double> altitudes; // row by row, north first
    std::vector<int> expected;     // same layout
};

class BorderMask : public ::testing::TestWithParam<MaskCase> {};

// Builds the grid from the flat altitude list and runs initFreshStart. It then compares every mask
// cell, and a mismatch reports the column and row so the failing cell can be found in the expected
// table.
TEST_P(BorderMask, MarksEdgesAndNoDataRims)
{
    const MaskCase &tc = GetParam();
    // The lambda reads the flat list at r * ncols + c. In the 6 x 6 case, column 2, row 2 reads
    // index 14, the -0.5 entry.
    auto model = makeModel(tc.ncols, tc.nrows, 10,
                           [&](int c, int r) { return tc.altitudes[size_t(r * tc.ncols + c)]; });
    model->initFreshStart();
    // borderMask is indexed column first, the opposite of the flat lists, so the loops translate
    // between the two layouts.
    for (int r = 0; r < tc.nrows; ++r)
        for (int c = 0; c < tc.ncols; ++c)
            EXPECT_EQ(int(model->borderMask[c][r]), tc.expected[size_t(r * tc.ncols + c)])
                << "col " << c << " row " << r;
}

// The cases show the marking rules. Every cell of a one-row or one-column grid lies on an edge and
// gets 1. Zero altitude is ordinary ground, but any negative altitude gets 2, even on an edge
// (OneNoDataCell). In NegativeInside the eight neighbours of the no-data cell at column 2, row 2
// are marked 1 like the outer ring. Only the interior cells touching neither stay 0: column 4 rows
// 1 to 3, and row 4 columns 1 to 4.
INSTANTIATE_TEST_SUITE_P(Cases, BorderMask,
                         ::testing::Values(MaskCase{"OneCell", 1, 1, {5}, {1}},
                                           MaskCase{"OneNoDataCell", 1, 1, {-9999}, {2}},
                                           MaskCase{"SingleRow", 4, 1, {1, -1, 0, 3}, {1, 2, 1, 1}},
                                           MaskCase{"SingleColumn", 1, 3, {2, 2, -3}, {1, 1, 2}},
                                           // Any negative altitude inside counts as no-data, not only the
                                           // header's value; no-data cells get a mark of their own (2).
                                           MaskCase{"NegativeInside",
                                                    6,
                                                    6,
                                                    {9, 9, 9,    9, 9, 9, //
                                                     9, 9, 9,    9, 9, 9, //
                                                     9, 9, -0.5, 9, 9, 9, //
                                                     9, 9, 9,    9, 9, 9, //
                                                     9, 9, 9,    9, 9, 9, //
                                                     9, 9, 9,    9, 9, 9},
                                                    {1, 1, 1, 1, 1, 1, //
                                                     1, 1, 1, 1, 0, 1, //
                                                     1, 1, 2, 1, 0, 1, //
                                                     1, 1, 1, 1, 0, 1, //
                                                     1, 0, 0, 0, 0, 1, //
                                                     1, 1, 1, 1, 1, 1}}),
                         [](const ::testing::TestParamInfo<MaskCase> &p) {
                             return std::string(p.param.name);
                         });

// ---- Rheology -------------------------------------------------------------

TEST(Rheology, LineThroughBothEndValues)
{
    auto model = makeModel(1, 1, 10, [](int, int) { return 0.0; });
    // Fills the rLog and hcLog intercept/slope pairs, which logLinearValue turns back into a value
    // at a given temperature.
    model->computeRheologyCoefficients();
    auto value = [&](double t) { return CAModel::logLinearValue(model->rLogIntercept, model->rLogSlope, t); };
    // The model from makeModel must give 0.08 at PTsol and 0.9 at PTvent. With the logarithm
    // linear in temperature, the midpoint temperature yields the geometric mean, sqrt(0.08 * 0.9)
    // ≈ 0.268, rather than the arithmetic 0.49. That is what shows the interpolation happens in
    // log space.
    EXPECT_TRUE(nearlyEqual(value(model->PTsol), 0.08));
    EXPECT_TRUE(nearlyEqual(value(model->PTvent), 0.9));
    const double mid = 0.5 * (model->PTsol + model->PTvent);
    EXPECT_TRUE(nearlyEqual(value(mid), std::sqrt(0.08 * 0.9)));
    // The hcLog line must reach exactly 1.0 at the vent temperature.
    EXPECT_TRUE(
        nearlyEqual(CAModel::logLinearValue(model->hcLogIntercept, model->hcLogSlope, model->PTvent), 1.0));
}

struct RheologyCase {
    const char *name;
    double tSol, tVent, atSol, atVent;
    double expected; // the same at every temperature
};

class RheologyGuard : public ::testing::TestWithParam<RheologyCase> {};

// Builds a bare CAModel with only the two temperatures set, so logLinearCoefficients is tested on
// its own. The pair it writes must be finite and must describe a flat line.
TEST_P(RheologyGuard, DegenerateInputsGiveAFiniteConstant)
{
    const RheologyCase &tc = GetParam();
    CAModel model;
    model.PTsol = tc.tSol;
    model.PTvent = tc.tVent;
    double intercept = 0, slope = 0;
    model.logLinearCoefficients(tc.atSol, tc.atVent, intercept, slope);
    ASSERT_TRUE(std::isfinite(intercept));
    ASSERT_TRUE(std::isfinite(slope));
    // 0 and 5000 lie outside both temperature ranges, so any slope left over from a degenerate
    // input would change the value there.
    for (double t : {0.0, tc.tSol, tc.tVent, 5000.0}) {
        const double v = CAModel::logLinearValue(intercept, slope, t);
        EXPECT_TRUE(nearlyEqual(v, tc.expected)) << "at " << t;
    }
}

// The expectations spell out the fallbacks. Equal temperatures keep the vent value (0.7). A
// non-positive or NaN value at one end is replaced by the other end's value, so ZeroAtSol gives
// 0.9 and NegativeAtVent 0.08. With both ends non-positive the result is 0. EqualAndVentZero gives
// 3, the sol value, so the non-positive rule takes precedence over the equal-temperature one.
INSTANTIATE_TEST_SUITE_P(
    Cases, RheologyGuard,
    ::testing::Values(RheologyCase{"EqualTemperatures", 1200, 1200, 0.1, 0.7, 0.7},
                      RheologyCase{"EqualTemperaturesSameValues", 1200, 1200, 0.5, 0.5, 0.5},
                      RheologyCase{"ZeroAtSol", 1143, 1360, 0, 0.9, 0.9},
                      RheologyCase{"NegativeAtVent", 1143, 1360, 0.08, -1, 0.08},
                      RheologyCase{"BothNonPositive", 1143, 1360, 0, -2, 0},
                      RheologyCase{"EqualAndVentZero", 1200, 1200, 3, 0, 3},
                      RheologyCase{"NaNAtSol", 1143, 1360, std::numeric_limits<double>::quiet_NaN(), 2, 2}),
    [](const ::testing::TestParamInfo<RheologyCase> &p) { return std::string(p.param.name); });

// ---- Initialisation and reset ---------------------------------------------

TEST(Lifecycle, FreshStartSeedsWindowWithVentsAndResetsState)
{
    // Altitude is 100 + col + row, so column 4, row 2 holds 106 after initialisation.
    auto model = makeModel(8, 6, 10, [](int c, int r) { return 100.0 + c + r; });
    // Two vents share a 60 s interval: one at column 2, row 4 with three rates, and one at column
    // 5, row 1 with one rate.
    addVent(*model, 2, 4, {1, 2, 3}, 60);
    addVent(*model, 5, 1, {1}, 60);
    // This record holds four rates, more than either vent has, so the duration becomes 4 x 60 =
    // 240.
    model->emissionRates.push_back({9, {1, 1, 1, 1}}); // longest record counts
    // State left in the grids and clock before initFreshStart shows what it clears (thickness,
    // step, elapsed time) and what it keeps (solidified).
    model->thickness[3][3] = 7;
    model->solidified[1][1] = 4;
    model->currentStep = 12;
    model->elapsedTime = 99;
    model->initFreshStart();

    EXPECT_EQ(model->currentStep, 0);
    EXPECT_EQ(model->elapsedTime, 0);
    EXPECT_EQ(model->emissionDuration, 240);
    EXPECT_EQ(model->thickness[3][3], 0);
    EXPECT_EQ(model->solidified[1][1], 4); // kept
    EXPECT_EQ(model->altitude[4][2], 106);
    EXPECT_EQ(model->altitudeNext[4][2], 0); // the step's scratch, filled as the window reaches it
    // The growth window is the bounding box of the two vents: columns 2 to 5, rows 1 to 4.
    EXPECT_EQ(model->growMinCol, 2);
    EXPECT_EQ(model->growMaxCol, 5);
    EXPECT_EQ(model->growMinRow, 1);
    EXPECT_EQ(model->growMaxRow, 4);
    // The active bounds start at zero; only these two of them are checked.
    EXPECT_EQ(model->activeMinCol, 0);
    EXPECT_EQ(model->activeMaxRow, 0);
}

TEST(Lifecycle, FreshStartWithoutVentsChangesOnlyTheClock)
{
    auto model = makeModel(5, 5, 10, [](int, int) { return 50.0; });
    model->initFreshStart();
    // With no vents the growth window is left inverted, with the minimum at the grid size and the
    // maximum at 0, so each minimum exceeds its maximum.
    EXPECT_EQ(model->growMinCol, 5);
    EXPECT_EQ(model->growMaxCol, 0);
    EXPECT_EQ(model->growMinRow, 5);
    EXPECT_EQ(model->growMaxRow, 0);
    // Three steps advance the clock by 30, which is 10 per step with this model. Thickness,
    // temperature and the 25 cells at 50 m stay as they were.
    runSteps(*model, 3);
    EXPECT_EQ(model->elapsedTime, 30);
    EXPECT_EQ(gridSum(model->thickness, *model), 0);
    EXPECT_EQ(gridSum(model->temperature, *model), 0);
    EXPECT_EQ(gridSum(model->altitude, *model), 25 * 50.0);
}

// The window takes the lava, the cells still hot without lava (solidified in
// the saved step) and the vents, which must be able to pour out their lava.
TEST(Lifecycle, ResumeSeedsWindowWithLavaHeatAndVents)
{
    auto model = makeModel(9, 9, 10, [](int, int) { return 10.0; });
    // Two rates at a 100 s interval give the 200 s duration checked below.
    addVent(*model, 7, 6, {1, 1}, 100);
    placeLava(*model, 2, 3, 1.5, 1300);
    placeLava(*model, 4, 1, 0.5, 1300);
    // A cell with heat but no thickness: column 3, row 8 still extends the window down to row 8.
    model->temperature[3][8] = model->temperatureNext[3][8] = 1143;
    model->solidified[3][8] = 0.7;
    // Resuming at step 25 sets the elapsed time to 25 x 10 = 250.
    model->currentStep = 25;
    model->initResume();
    EXPECT_EQ(model->elapsedTime, 250);
    EXPECT_EQ(model->emissionDuration, 200);
    EXPECT_EQ(model->thickness[2][3], 1.5); // loaded grids kept
    EXPECT_EQ(model->solidified[3][8], 0.7);
    // Bounds over the lava at (2,3) and (4,1), the hot cell (3,8) and the vent (7,6) give columns
    // 2 to 7 and rows 1 to 8.
    EXPECT_EQ(model->growMinCol, 2);
    EXPECT_EQ(model->growMaxCol, 7);
    EXPECT_EQ(model->growMinRow, 1);
    EXPECT_EQ(model->growMaxRow, 8);
}

TEST(Lifecycle, ResetKeepsTheWideWindowAndLeavesUntouchedCellsEmpty)
{
    // The terrain falls by 3 per column and 2 per row, so lava from the vent runs towards higher
    // columns and rows.
    auto model = makeModel(12, 12, 10, [](int c, int r) { return 200.0 - 3 * c - 2 * r; });
    addVent(*model, 3, 3, {50, 50, 50}, 1000);
    model->initFreshStart();
    runSteps(*model, 40);
    // Ensures the run has spread lava beyond the vent's neighbourhood, so the saved window is
    // wider than what one step can reach.
    ASSERT_GT(model->growMaxCol, 4);
    ASSERT_GT(model->volumeEmitted, 0);
    const int minCol = model->growMinCol, maxCol = model->growMaxCol;
    const int minRow = model->growMinRow, maxRow = model->growMaxRow;

    // resetRun zeroes the clock and volume counters, empties thickness and solidified, and
    // restores altitude from initialAltitude. It leaves the growth window as it was.
    model->resetRun();
    EXPECT_EQ(model->currentStep, 0);
    EXPECT_EQ(model->elapsedTime, 0);
    EXPECT_EQ(model->volumeEmitted, 0);
    EXPECT_EQ(model->volumeRemoved, 0);
    EXPECT_EQ(model->growMinCol, minCol);
    EXPECT_EQ(model->growMaxCol, maxCol);
    EXPECT_EQ(model->growMinRow, minRow);
    EXPECT_EQ(model->growMaxRow, maxRow);
    EXPECT_EQ(gridSum(model->thickness, *model), 0);
    EXPECT_EQ(gridSum(model->solidified, *model), 0);
    EXPECT_EQ(model->altitude[5][5], model->initialAltitude[5][5]);

    // One step later only the vent has lava, yet the whole old window is
    // visited: its other cells stay at zero thickness and temperature.
    runSteps(*model, 1);
    // Cells more than one column or row from the vent at (3,3) lie inside the old window but must
    // hold zero after one step. This shows the reset left no stale values there.
    for (int c = minCol; c <= maxCol; ++c)
        for (int r = minRow; r <= maxRow; ++r)
            if (std::abs(c - 3) > 1 || std::abs(r - 3) > 1) {
                EXPECT_EQ(model->thickness[c][r], 0) << c << "," << r;
                EXPECT_EQ(model->temperature[c][r], 0) << c << "," << r;
            }
}

// ---- Emission per step ----------------------------------------------------

struct EmissionCase {
    double elapsed;
    uint32_t emissionTime;
    double expectedRate; // volume per second, 0 for none
};

class Emission : public ::testing::TestWithParam<EmissionCase> {};

// Uses rates 6, 0 and 9, a cell area of 25 and a 2 s step. The expected value is the interval's
// rate divided by the area, times the step. At elapsed 7200 with 3600 s intervals the index is 2,
// the rate is 9, and the result is 9 / 25 x 2 = 0.72.
TEST_P(Emission, RateOfTheIntervalHoldingTheStepStart)
{
    const EmissionCase &tc = GetParam();
    Vent vent;
    vent.rates = {6, 0, 9};
    const double cellArea = 25, clock = 2;
    EXPECT_TRUE(nearlyEqual(emissionThisStep(vent, tc.elapsed, clock, tc.emissionTime, cellArea),
                            tc.expectedRate / cellArea * clock));
}

// Each boundary belongs to the later interval: 3600 already reads the second rate, 0. 10800 is
// past the three rates and yields 0, as does 1e30, whose interval index (about 2.8e26) lies far
// beyond any 64-bit integer.
INSTANTIATE_TEST_SUITE_P(Intervals, Emission,
                         ::testing::Values(EmissionCase{0, 3600, 6}, EmissionCase{3599.9, 3600, 6},
                                           EmissionCase{3600, 3600, 0}, EmissionCase{7199, 3600, 0},
                                           EmissionCase{7200, 3600, 9}, EmissionCase{10799, 3600, 9},
                                           EmissionCase{10800, 3600, 0}, EmissionCase{1e30, 3600, 0},
                                           // No interval length: nothing, no division.
                                           EmissionCase{0, 0, 0}, EmissionCase{50, 0, 0}));

// Three rates x 3600 gives a duration of 10800. With emissionTime set to 0, a second
// initFreshStart recomputes the duration as 0.
TEST(Emission, DurationIsLongestSequenceTimesInterval)
{
    auto model = makeModel(3, 3, 10, [](int, int) { return 1.0; });
    addVent(*model, 1, 1, {6, 0, 9}, 3600);
    model->initFreshStart();
    EXPECT_EQ(model->emissionDuration, 10800);
    model->emissionTime = 0;
    model->initFreshStart();
    EXPECT_EQ(model->emissionDuration, 0);
}

TEST(Emission, ReplacedVentsSetTheDurationAndTheirRates)
{
    auto model = makeModel(3, 3, 10, [](int, int) { return 1.0; });
    addVent(*model, 1, 1, {6, 0, 9}, 3600);
    model->initFreshStart();
    runSteps(*model, 2);

    // A longer record lengthens the emission, mid-run; a shorter one shortens it.
    Vent vent = model->vents[0];
    // The vent's own rates are set to {1}, but the record keyed by vent.id replaces them. After
    // the call the vent holds the record's five rates.
    vent.rates = {1};
    model->replaceVents({vent}, {{vent.id, {1, 1, 1, 1, 1}}});
    // replaceVents recomputes the duration at once, in the middle of a run: 5 x 3600.
    EXPECT_EQ(model->emissionDuration, 5 * 3600);
    EXPECT_EQ(model->vents[0].rates, std::vector<double>(5, 1.0));
    model->replaceVents({vent}, {{vent.id, {2}}});
    EXPECT_EQ(model->emissionDuration, 3600);
    EXPECT_EQ(model->vents[0].rates, std::vector<double>{2});
    // With no vents and no records the duration is 0, so stopStatus reports the emission as over
    // even though 20 s have already passed.
    model->replaceVents({}, {});
    EXPECT_EQ(model->emissionDuration, 0);
    EXPECT_EQ(model->stopStatus(), kStepEmissionOver);
}

} // namespace
