// The BINGHAM rule's step: the same bits on any number of threads, mass kept,
// no negative lava, answers that do not move with Pclock, and every step
// finite whatever the parameters.

#include "core/CAModel.h"
#include "core/Grid.h"
#include "core/reference/SyntheticVolcano.h"
#include "core/tests/ModelSupport.h"

#include <cmath>
#include <cstring>
#include <memory>

namespace {

void setBasaltRheology(CAModel &model)
{
    model.algorithm = kAlgorithmBingham;
    model.PmuTsol = 1e6;
    model.PmuTvent = 1000;
    model.PtauTsol = 5e4;
    model.PtauTvent = 500;
    model.Pfrad = 0.1;
    model.substepFactor = 0.5;
}

// The synthetic volcano (10 m cells) emitting 100 m3/s for twenty minutes,
// then cooling: a flow that spreads down a steep cone, splits and solidifies.
// Small, as the thread sanitizer runs these tests too.
std::unique_ptr<CAModel> volcano(int threads, double clock = 60)
{
    auto model = std::make_unique<CAModel>();
    buildSyntheticVolcano(*model, 60, kAlgorithmBingham);
    setBasaltRheology(*model);
    model->emissionTime = 1200;
    model->vents[0].rates = {100.0};
    model->emissionRates[0].rates = {100.0};
    model->Pclock = clock;
    model->setStepThreads(threads);
    // Every window runs on the threads, so that the parallel path is the one compared.
    model->parallelMinCells = 0;
    model->initFreshStart();
    return model;
}

double lavaAndRock(const CAModel &m)
{
    return (gridSum(m.thickness, m) + gridSum(m.solidified, m)) * m.cellArea;
}

TEST(BinghamStep, ThreadCountsAgreeBitForBit)
{
    auto one = volcano(1);
    auto two = volcano(2);
    // Through the emission, the end of it and ten minutes of cooling.
    for (int step = 0; step < 30; ++step) {
        for (CAModel *m : {one.get(), two.get()}) {
            ++m->currentStep;
            m->transitionStep();
        }
    }
    const size_t bytes = sizeof(double) * size_t(one->ncols) * size_t(one->nrows);
    for (double **CAModel::*grid :
         {&CAModel::altitude, &CAModel::thickness, &CAModel::temperature, &CAModel::solidified,
          &CAModel::thicknessNext, &CAModel::temperatureNext}) {
        EXPECT_EQ(std::memcmp((one.get()->*grid)[0], (two.get()->*grid)[0], bytes), 0);
    }
    EXPECT_EQ(one->substepsTaken, two->substepsTaken);
    EXPECT_EQ(std::memcmp(&one->volumeEmitted, &two->volumeEmitted, sizeof(double)), 0);
    EXPECT_GT(gridSum(one->solidified, *one), 0) << "the flow should have begun to solidify";
}

TEST(BinghamStep, MassIsKeptAndLavaNeverNegative)
{
    auto m = volcano(2);
    for (int step = 0; step < 30; ++step) {
        ++m->currentStep;
        m->transitionStep();
        if (step % 5 != 0 && step != 29)
            continue;
        for (int c = 0; c < m->ncols; ++c)
            for (int r = 0; r < m->nrows; ++r)
                ASSERT_GE(m->thickness[c][r], 0) << c << "," << r << " at step " << step;
        ASSERT_TRUE(gridsFinite(*m));
        const double balance = (lavaAndRock(*m) + m->volumeRemoved - m->volumeEmitted) / m->volumeEmitted;
        ASSERT_LE(std::fabs(balance), 1e-12) << "at step " << step;
    }
    EXPECT_EQ(m->substepsCapped, 0);
    EXPECT_NEAR(m->volumeEmitted, 100.0 * 1200, 1e-6);
}

// Pclock only says when the state is reported: the sub-steps, the emission,
// the cooling and the solidification run per second.
TEST(BinghamStep, ReportingIntervalDoesNotChangeTheFlow)
{
    auto every60 = volcano(1, 60);
    auto every300 = volcano(1, 300);
    for (CAModel *m : {every60.get(), every300.get()})
        while (m->elapsedTime < 1800 - 1) {
            ++m->currentStep;
            m->transitionStep();
        }
    auto covered = [](const CAModel &m) {
        int n = 0;
        for (int c = 0; c < m.ncols; ++c)
            for (int r = 0; r < m.nrows; ++r)
                n += m.thickness[c][r] + m.solidified[c][r] > 0;
        return n;
    };
    const int base = covered(*every60);
    const double rock = gridSum(every60->solidified, *every60) * every60->cellArea;
    ASSERT_GT(base, 100);
    ASSERT_GT(rock, 0);
    // Solidification is a threshold: a cell more or less turns to rock, so
    // the rock is compared with the volume emitted.
    for (const CAModel *m : {every300.get()}) {
        EXPECT_NEAR(covered(*m), base, 0.005 * base) << "Pclock " << m->Pclock;
        EXPECT_NEAR(gridSum(m->solidified, *m) * m->cellArea, rock, 1e-3 * m->volumeEmitted)
            << "Pclock " << m->Pclock;
        EXPECT_EQ(m->substepsCapped, 0) << "Pclock " << m->Pclock;
    }
}

// A viscosity far below lava's (water's, on a cliff) or a huge Pclock asks
// for more sub-steps than a step may take: the step still ends, counts the
// capped sub-steps, and keeps the lava positive, finite and conserved.
TEST(BinghamStep, ExtremeParametersStillEndEachStep)
{
    struct Case {
        const char *name;
        double viscosity;
        double clock;
    };
    const Case cases[] = {{"water-thin lava", 1e-3, 10}, {"a day per step", 1000, 86400 * 30}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto m = makeModel(12, 12, 10, [](int col, int) { return 500.0 - 40.0 * col; });
        setBasaltRheology(*m);
        m->PmuTsol = m->PmuTvent = c.viscosity;
        m->PtauTsol = m->PtauTvent = 0;
        m->Pclock = c.clock;
        addVent(*m, 3, 6, {50.0}, 3600);
        m->initFreshStart();
        runSteps(*m, 3);
        EXPECT_TRUE(gridsFinite(*m));
        for (int col = 0; col < m->ncols; ++col)
            for (int row = 0; row < m->nrows; ++row)
                ASSERT_GE(m->thickness[col][row], 0);
        const double balance = lavaAndRock(*m) + m->volumeRemoved - m->volumeEmitted;
        EXPECT_LE(std::fabs(balance), 1e-9 * m->volumeEmitted);
    }
}

// No-data cells take no lava; the rim beside them and the grid's edge are
// sinks that count what leaves.
TEST(BinghamStep, NoDataTakesNothingAndTheRimCountsWhatLeaves)
{
    auto m = makeModel(9, 9, 10, [](int col, int row) { return col == 6 && row == 4 ? -9999.0 : 100.0; });
    setBasaltRheology(*m);
    m->Pfrad = 0;
    addVent(*m, 4, 4, {20.0}, 600);
    m->initFreshStart();
    runSteps(*m, 20);
    EXPECT_EQ(m->thickness[6][4], 0);
    EXPECT_EQ(m->solidified[6][4], 0);
    EXPECT_GT(m->volumeRemoved, 0);
    EXPECT_NEAR(lavaAndRock(*m) + m->volumeRemoved, m->volumeEmitted, 1e-9 * m->volumeEmitted);
}

} // namespace
