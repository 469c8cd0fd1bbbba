// The optimised step against the plain one (core/reference), and the
// parallel step against the one-thread step.

#include "core/CAModel.h"
#include "core/Configuration.h"
#include "core/Grid.h"
#include "core/reference/ReferenceStep.h"
#include "core/reference/SyntheticVolcano.h"
#include "core/tests/ModelSupport.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

const char *algorithmName(int algorithm)
{
    return algorithm == kAlgorithmProp ? "Prop" : "Min";
}

// altitudeNext is left out: it is the step's scratch, which the model fills
// one cell beyond the window, and after a step it equals the altitude
// wherever a step reads it.
std::vector<double * * CAModel::*> stateGrids()
{
    return {&CAModel::altitude,        &CAModel::thickness,  &CAModel::thicknessNext,  &CAModel::temperature,
            &CAModel::temperatureNext, &CAModel::solidified, &CAModel::initialAltitude};
}

// Makes dst's state that of src (same size and parameters).
void copyState(CAModel &dst, const CAModel &src)
{
    for (double **CAModel::*grid : stateGrids())
        copyGrid(dst.*grid, src.*grid, src.ncols, src.nrows);
    dst.currentStep = src.currentStep;
    dst.elapsedTime = src.elapsedTime;
    dst.growMinCol = src.growMinCol;
    dst.growMaxCol = src.growMaxCol;
    dst.growMinRow = src.growMinRow;
    dst.growMaxRow = src.growMaxRow;
    dst.markWholeGridChanged();
}

::testing::AssertionResult statesNearlyEqual(const CAModel &a, const CAModel &b)
{
    if (a.growMinCol != b.growMinCol || a.growMaxCol != b.growMaxCol || a.growMinRow != b.growMinRow ||
        a.growMaxRow != b.growMaxRow)
        return ::testing::AssertionFailure() << "growth bounds differ";
    for (double **CAModel::*grid : stateGrids())
        for (int c = 0; c < a.ncols; ++c)
            for (int r = 0; r < a.nrows; ++r)
                if (!nearlyEqual((a.*grid)[c][r], (b.*grid)[c][r]))
                    return ::testing::AssertionFailure() << "cell " << c << "," << r << ": "
                                                         << (a.*grid)[c][r] << " vs " << (b.*grid)[c][r];
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult statesIdentical(const CAModel &a, const CAModel &b)
{
    if (a.growMinCol != b.growMinCol || a.growMaxCol != b.growMaxCol || a.growMinRow != b.growMinRow ||
        a.growMaxRow != b.growMaxRow || a.activeMinCol != b.activeMinCol || a.activeMaxRow != b.activeMaxRow)
        return ::testing::AssertionFailure() << "windows differ";
    const size_t bytes = sizeof(double) * size_t(a.ncols) * size_t(a.nrows);
    for (double **CAModel::*grid : stateGrids())
        if (std::memcmp((a.*grid)[0], (b.*grid)[0], bytes) != 0)
            return ::testing::AssertionFailure() << "a grid differs";
    if (std::memcmp(&a.volumeRemoved, &b.volumeRemoved, sizeof(double)) != 0)
        return ::testing::AssertionFailure() << "removed volume differs";
    return ::testing::AssertionSuccess();
}

// ---- One cell ----------------------------------------------------------------

// The hand-worked 3x3 terrain: 2 m of lava at 100 m, west 0.5 m, south-east
// 3 m; with plain rheology (rr 1, hc 0) and with the temperature-dependent one.
class OneCell : public ::testing::TestWithParam<std::tuple<int, bool>> {};

TEST_P(OneCell, OutflowsMatchReference)
{
    const auto [algorithm, plain] = GetParam();
    const double altitudes[3][3] = {{102, 101, 103}, {99, 100, 100}, {98, 97, 99}}; // [row][col]
    auto model = makeModel(3, 3, 10, [&](int c, int r) { return altitudes[r][c]; });
    model->algorithm = algorithm;
    model->initFreshStart();
    placeLava(*model, 1, 1, 2, 1250);
    placeLava(*model, 0, 1, 0.5, 1300);
    placeLava(*model, 2, 2, 3, 1300);
    if (plain)
        setPlainRheology(*model, 1);
    double fast[kNeighbourCount];
    double reference[kNeighbourCount];
    for (int c = 0; c < 3; ++c) {
        for (int r = 0; r < 3; ++r) {
            if (!(model->thickness[c][r] > 0))
                continue;
            if (algorithm == kAlgorithmProp)
                model->outflowsProp(c, r, fast);
            else
                model->outflowsMin(c, r, fast);
            referenceOutflows(*model, c, r, reference);
            for (int k = 1; k < kNeighbourCount; ++k)
                EXPECT_TRUE(nearlyEqual(fast[k], reference[k])) << "cell " << c << "," << r << " k " << k;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Algorithms, OneCell,
                         ::testing::Combine(::testing::Values(int(kAlgorithmMin), int(kAlgorithmProp)),
                                            ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<int, bool>> &p) {
                             return std::string(algorithmName(std::get<0>(p.param))) +
                                    (std::get<1>(p.param) ? "Plain" : "Rheology");
                         });

// ---- Single steps --------------------------------------------------------------

// A flow on a rippled cone: from the same state, the optimised step and the
// plain one agree to rounding, cell by cell, one step at a time, on one
// thread and on three.
class SingleSteps : public ::testing::TestWithParam<std::tuple<int, int>> {};

TEST_P(SingleSteps, MatchReferenceFromTheSameState)
{
    const auto [algorithm, threads] = GetParam();
    CAModel reference;
    buildSyntheticVolcano(reference, 90, algorithm);
    coverWithLava(reference, 0.3);
    CAModel fast;
    buildSyntheticVolcano(fast, 90, algorithm);
    fast.setStepThreads(threads);
    fast.parallelMinCells = 0;
    fast.parallelMinChunkColumns = 2;
    for (int step = 0; step < 40; ++step) {
        copyState(fast, reference);
        reference.currentStep += 1;
        fast.currentStep += 1;
        EXPECT_EQ(fast.transitionStep(), referenceTransitionStep(reference));
        ASSERT_TRUE(statesNearlyEqual(fast, reference)) << "step " << step;
    }
}

INSTANTIATE_TEST_SUITE_P(Algorithms, SingleSteps,
                         ::testing::Combine(::testing::Values(int(kAlgorithmMin), int(kAlgorithmProp)),
                                            ::testing::Values(1, 3)),
                         [](const ::testing::TestParamInfo<std::tuple<int, int>> &p) {
                             return std::string(algorithmName(std::get<0>(p.param))) + "Threads" +
                                    std::to_string(std::get<1>(p.param));
                         });

// Lava standing on the outer edge and on a no-data rim: the edge paths of the
// column kernels against the plain step.
TEST(SingleSteps, LavaOnTheEdgesMatchesReference)
{
    for (int algorithm : {int(kAlgorithmMin), int(kAlgorithmProp)}) {
        auto terrain = [](int c, int r) { return (c == 4 && r > 2) ? -9999.0 : 50.0 - c * 0.5 - r * 0.3; };
        auto reference = makeModel(9, 7, 5, terrain);
        auto fast = makeModel(9, 7, 5, terrain);
        for (CAModel *m : {reference.get(), fast.get()}) {
            m->algorithm = algorithm;
            m->initFreshStart();
            for (int c = 0; c < 9; ++c)
                for (int r : {0, 3, 6})
                    if (m->altitude[c][r] >= 0) {
                        placeLava(*m, c, r, 1.5 + 0.1 * c, 1300);
                        m->growWindow(c, r);
                    }
        }
        fast->setStepThreads(2);
        fast->parallelMinCells = 0;
        fast->parallelMinChunkColumns = 1;
        for (int step = 0; step < 5; ++step) {
            copyState(*fast, *reference);
            EXPECT_EQ(fast->transitionStep(), referenceTransitionStep(*reference));
            ASSERT_TRUE(statesNearlyEqual(*fast, *reference)) << algorithmName(algorithm) << " step " << step;
        }
    }
}

// ---- Long runs of the bundled examples ---------------------------------------

struct ExampleRun {
    std::string name;
    int algorithm;
    int steps;
};

// Narrow chunks put many chunk boundaries into the examples' small windows:
// 2 threads take one column at a time, 3 take two, 4 the default.
std::unique_ptr<CAModel> loadExample(const ExampleRun &run, int threads)
{
    auto model = std::make_unique<CAModel>();
    const std::string path = sourcePath("data/examples/" + run.name + "/" + run.name + "_000000000000.cfg");
    if (!readConfiguration(path.c_str(), *model))
        return nullptr;
    model->algorithm = run.algorithm;
    model->setStepThreads(threads);
    model->parallelMinCells = 0;
    if (threads < 4)
        model->parallelMinChunkColumns = threads - 1;
    model->initFreshStart();
    return model;
}

class ExampleRuns : public ::testing::TestWithParam<ExampleRun> {};

::testing::AssertionResult noNegativeLava(const CAModel &m)
{
    for (int c = 0; c < m.ncols; ++c)
        for (int r = 0; r < m.nrows; ++r)
            if (m.thickness[c][r] < 0 || m.solidified[c][r] < 0)
                return ::testing::AssertionFailure()
                       << "cell " << c << "," << r << " holds thickness " << m.thickness[c][r]
                       << ", solidified " << m.solidified[c][r];
    return ::testing::AssertionSuccess();
}

// Every thread count gives the one-thread result bit for bit, at every step,
// and rounding never leaves a negative thickness or solidified value.
TEST_P(ExampleRuns, ThreadCountsAgreeBitForBit)
{
    const ExampleRun &run = GetParam();
    auto single = loadExample(run, 1);
    ASSERT_TRUE(single);
    std::vector<std::unique_ptr<CAModel>> parallel;
    for (int threads : {2, 3, 4})
        parallel.push_back(loadExample(run, threads));
    for (int step = 1; step <= run.steps; ++step) {
        single->currentStep = step;
        const int status = single->transitionStep();
        for (auto &model : parallel) {
            model->currentStep = step;
            ASSERT_EQ(model->transitionStep(), status);
            ASSERT_TRUE(statesIdentical(*single, *model))
                << model->stepThreads() << " threads, step " << step;
        }
        if (step % 100 == 0 || step == run.steps) {
            ASSERT_TRUE(noNegativeLava(*single)) << "step " << step;
        }
    }
}

// The step driven pass by pass, as CAModel.h lists the passes, gives the fused
// step's state bit for bit.
TEST_P(ExampleRuns, SeparatePassesGiveTheFusedStep)
{
    const ExampleRun &run = GetParam();
    auto fused = loadExample(run, 1);
    auto passes = loadExample(run, 1);
    ASSERT_TRUE(fused && passes);
    for (int step = 1; step <= std::min(run.steps, 400); ++step) {
        fused->currentStep = passes->currentStep = step;
        const int status = fused->transitionStep();
        CAModel &m = *passes;
        m.injectEmission();
        m.windowToGrowthBounds();
        m.computeHeat();
        m.distributeOutflows();
        m.windowToGrowthBounds();
        m.coolAndSolidify();
        ASSERT_EQ(m.stopStatus(), status);
        m.copyNextToCurrent();
        m.clearBorderCells();
        m.elapsedTime += m.Pclock;
        ASSERT_TRUE(statesIdentical(*fused, m)) << "step " << step;
    }
}

// The optimised and the plain step over the whole run: they may part where a
// comparison ties to the last bit, so the run is held to its lava budget and
// every grid's cells to a bound well below the thickness of a step's flow
// (bench/step_reference_compare prints the largest differences).
TEST_P(ExampleRuns, LongRunStaysCloseToReference)
{
    const ExampleRun &run = GetParam();
    auto fast = loadExample(run, 2);
    auto reference = loadExample(run, 1);
    ASSERT_TRUE(fast && reference);
    for (int step = 1; step <= run.steps; ++step) {
        fast->currentStep = reference->currentStep = step;
        ASSERT_EQ(fast->transitionStep(), referenceTransitionStep(*reference));
    }
    double lavaFast = 0, lavaReference = 0;
    for (int c = 0; c < fast->ncols; ++c) {
        for (int r = 0; r < fast->nrows; ++r) {
            lavaFast += fast->thickness[c][r] + fast->solidified[c][r];
            lavaReference += reference->thickness[c][r] + reference->solidified[c][r];
        }
    }
    EXPECT_TRUE(nearlyEqual(lavaFast, lavaReference, 1e-9));
    EXPECT_TRUE(nearlyEqual(fast->volumeRemoved, reference->volumeRemoved, 1e-9));
    // Metres and kelvin; the runs stay near 1e-12 m and 1e-10 K.
    using GridMember = double **CAModel::*;
    const std::pair<GridMember, double> bounds[] = {
        {&CAModel::thickness, 1e-9}, {&CAModel::thicknessNext, 1e-9}, {&CAModel::solidified, 1e-9},
        {&CAModel::altitude, 1e-9},  {&CAModel::temperature, 1e-7},   {&CAModel::temperatureNext, 1e-7}};
    for (const auto &[grid, bound] : bounds) {
        double largest = 0;
        for (int c = 0; c < fast->ncols; ++c)
            for (int r = 0; r < fast->nrows; ++r)
                largest =
                    std::max(largest, std::fabs((fast.get()->*grid)[c][r] - (reference.get()->*grid)[c][r]));
        EXPECT_LE(largest, bound) << "a grid's largest cell difference";
    }
}

INSTANTIATE_TEST_SUITE_P(Examples, ExampleRuns,
                         ::testing::Values(ExampleRun{"maunga_whau", kAlgorithmProp, 1200},
                                           ExampleRun{"maunga_whau", kAlgorithmMin, 1200},
                                           ExampleRun{"ramp", kAlgorithmMin, 120},
                                           ExampleRun{"ramp", kAlgorithmProp, 120}),
                         [](const ::testing::TestParamInfo<ExampleRun> &p) {
                             return p.param.name + algorithmName(p.param.algorithm);
                         });

// ---- Lava at rest ----------------------------------------------------------------

struct QuietRun {
    std::string label;
    int algorithm;
    int threads;
    // Phc(Tsol) below Phc(Tvent): cooling lowers the critical thickness, so
    // every certificate of rest fails and resting lava is evaluated again.
    bool hcFallsOnCooling;
};

// The cone fed for an hour, quiet for two hours, fed for another hour (new
// lava reaching lava at rest) and then cooling until step 2880; at step 2000
// the critical thickness is edited as the window does between steps, and
// steps 2100 to 2109 run the BINGHAM rule.
std::unique_ptr<CAModel> quietCone(const QuietRun &run, bool skipping)
{
    auto model = std::make_unique<CAModel>();
    buildSyntheticVolcano(*model, 60, run.algorithm);
    model->vents[0].rates = {100, 0, 0, 100};
    model->emissionRates = {EmissionRate{1, model->vents[0].rates}};
    if (run.hcFallsOnCooling)
        std::swap(model->PhcTsol, model->PhcTvent);
    model->PmuTsol = 1e6;
    model->PmuTvent = 1000;
    model->PtauTsol = 5e4;
    model->PtauTvent = 500;
    model->Pfrad = 0.1;
    model->substepFactor = 0.5;
    model->skipRestingCells = skipping;
    model->setStepThreads(skipping ? run.threads : 1);
    model->parallelMinCells = 0;
    model->parallelMinChunkColumns = 2;
    model->initFreshStart();
    return model;
}

long long certifiedLavaCells(const CAModel &m)
{
    long long cells = 0;
    for (int c = 0; c < m.ncols; ++c)
        for (int r = 0; r < m.nrows; ++r)
            cells += m.thickness[c][r] > 0 && m.restSince[c][r] >= m.restValidFrom;
    return cells;
}

class QuietRuns : public ::testing::TestWithParam<QuietRun> {};

// Skipping lava at rest gives the full step's grids bit for bit at every step,
// through emission, pauses, renewed emission, an edit and long cooling.
TEST_P(QuietRuns, SkippingRestingLavaGivesTheFullStep)
{
    const QuietRun &run = GetParam();
    auto full = quietCone(run, false);
    auto skipping = quietCone(run, true);
    long long mostCertified = 0;
    for (int step = 1; step <= 2880; ++step) {
        if (step == 2000) {
            for (CAModel *m : {full.get(), skipping.get()}) {
                m->PhcTsol *= 1.5;
                m->computeRheologyCoefficients();
            }
        }
        if (step == 2100 || step == 2110)
            for (CAModel *m : {full.get(), skipping.get()})
                m->algorithm = step == 2100 ? kAlgorithmBingham : run.algorithm;
        full->currentStep = skipping->currentStep = step;
        ASSERT_EQ(skipping->transitionStep(), full->transitionStep());
        ASSERT_TRUE(statesIdentical(*full, *skipping)) << "step " << step;
        if (step % 60 == 0)
            mostCertified = std::max(mostCertified, certifiedLavaCells(*skipping));
    }
    // The run did skip: lava lay at rest, certified, in some step, and the
    // cooling ran in quiet steps.
    if (!run.hcFallsOnCooling) {
        EXPECT_GT(mostCertified, 100);
        EXPECT_GT(skipping->quietSteps, 100);
    }
}

INSTANTIATE_TEST_SUITE_P(Rules, QuietRuns,
                         ::testing::Values(QuietRun{"Min1", kAlgorithmMin, 1, false},
                                           QuietRun{"Min2", kAlgorithmMin, 2, false},
                                           QuietRun{"Prop1", kAlgorithmProp, 1, false},
                                           QuietRun{"Prop2", kAlgorithmProp, 2, false},
                                           QuietRun{"MinFallingHc", kAlgorithmMin, 2, true},
                                           QuietRun{"PropFallingHc", kAlgorithmProp, 2, true}),
                         [](const ::testing::TestParamInfo<QuietRun> &p) { return p.param.label; });

// The bundled example's three hours of emission and the cooling after them,
// on two threads with skipping against one thread without.
TEST_P(ExampleRuns, SkippingRestingLavaGivesTheFullStep)
{
    const ExampleRun &run = GetParam();
    auto full = loadExample(run, 1);
    auto skipping = loadExample(run, 2);
    ASSERT_TRUE(full && skipping);
    full->skipRestingCells = false;
    const int steps = run.name == "maunga_whau" ? 2400 : run.steps;
    for (int step = 1; step <= steps; ++step) {
        full->currentStep = skipping->currentStep = step;
        ASSERT_EQ(skipping->transitionStep(), full->transitionStep());
        ASSERT_TRUE(statesIdentical(*full, *skipping)) << "step " << step;
    }
}

} // namespace
