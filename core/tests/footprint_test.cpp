// The flow's footprint (largest thickness, arrival time) looks after each step
// only near the lava and inside the window; a plain look at every cell after
// every step must find the same, on any number of step threads.

#include "core/FlowFootprint.h"

#include "core/Configuration.h"
#include "core/tests/ModelSupport.h"

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

namespace {

// Every cell, after every step: the footprint as its definition reads.
class PlainFootprint {
public:
    explicit PlainFootprint(const CAModel &model)
        : ncols_(model.ncols), nrows_(model.nrows), maximum_(cells(), 0.0),
          arrival_(cells(), FlowFootprint::kNeverReached)
    {
        take(model);
    }

    void take(const CAModel &model)
    {
        for (int c = 0; c < ncols_; ++c) {
            for (int r = 0; r < nrows_; ++r) {
                const size_t i = size_t(c) * size_t(nrows_) + size_t(r);
                maximum_[i] = std::max(maximum_[i], model.thickness[c][r]);
                const bool covered = model.thickness[c][r] > 0 || model.solidified[c][r] > 0;
                if (covered && arrival_[i] < 0)
                    arrival_[i] = model.elapsedTime;
            }
        }
    }

    ::testing::AssertionResult same(const FlowFootprint &footprint) const
    {
        for (int c = 0; c < ncols_; ++c) {
            for (int r = 0; r < nrows_; ++r) {
                const size_t i = size_t(c) * size_t(nrows_) + size_t(r);
                if (footprint.maxThickness()[c][r] != maximum_[i] ||
                    footprint.arrivalTime()[c][r] != arrival_[i])
                    return ::testing::AssertionFailure()
                           << "cell " << c << "," << r << ": largest " << footprint.maxThickness()[c][r]
                           << " instead of " << maximum_[i] << ", arrival " << footprint.arrivalTime()[c][r]
                           << " instead of " << arrival_[i];
            }
        }
        return ::testing::AssertionSuccess();
    }

private:
    size_t cells() const { return size_t(ncols_) * size_t(nrows_); }

    int ncols_, nrows_;
    std::vector<double> maximum_, arrival_;
};

bool identical(double **a, double **b, const CAModel &model)
{
    return std::memcmp(a[0], b[0], sizeof(double) * size_t(model.ncols) * size_t(model.nrows)) == 0;
}

struct ExampleRun {
    const char *name;
    const char *base;
    int steps;
};

void PrintTo(const ExampleRun &run, std::ostream *out)
{
    *out << run.name;
}

class FootprintOfExamples : public ::testing::TestWithParam<ExampleRun> {};

TEST_P(FootprintOfExamples, MatchesALookAtEveryCellOnAnyThreadCount)
{
    const ExampleRun &run = GetParam();
    CAModel one, three;
    for (CAModel *model : {&one, &three}) {
        ASSERT_EQ(readConfiguration(sourcePath(run.base).c_str(), *model), 1);
        model->initFreshStart();
    }
    // Every step of the three-thread model takes its parallel path.
    three.setStepThreads(3);
    three.parallelMinCells = 0;
    three.parallelMinChunkColumns = 2;

    FlowFootprint footprint, footprintThree;
    footprint.start(one);
    footprintThree.start(three);
    PlainFootprint plain(one);
    for (int step = 1; step <= run.steps; ++step) {
        runSteps(one, 1);
        runSteps(three, 1);
        footprint.record(one);
        footprintThree.record(three);
        plain.take(one);
        ASSERT_TRUE(plain.same(footprint)) << "after step " << step;
        ASSERT_TRUE(identical(footprint.maxThickness(), footprintThree.maxThickness(), one) &&
                    identical(footprint.arrivalTime(), footprintThree.arrivalTime(), one))
            << "three threads differ after step " << step;
    }
    long long reached = 0;
    for (int c = 0; c < one.ncols; ++c)
        for (int r = 0; r < one.nrows; ++r)
            reached += footprint.arrivalTime()[c][r] >= 0;
    EXPECT_GT(reached, 20) << "the flow should spread";
}

INSTANTIATE_TEST_SUITE_P(
    Examples, FootprintOfExamples,
    ::testing::Values(ExampleRun{"MaungaWhau", "data/examples/maunga_whau/maunga_whau", 700},
                      ExampleRun{"Ramp", "data/examples/ramp/ramp", 250}),
    [](const ::testing::TestParamInfo<ExampleRun> &p) { return std::string(p.param.name); });

// A slope falling east, lava on the middle cell, a vent further down, rock
// left by an earlier flow in the north-west corner.
std::unique_ptr<CAModel> resumedSlope(double lavaTemperature)
{
    auto model = makeModel(9, 5, 10, [](int c, int) { return 100.0 - c; });
    addVent(*model, 6, 2, {2.0}, 3600);
    placeLava(*model, 2, 2, 3.0, lavaTemperature);
    model->solidified[0][0] = 0.5;
    model->currentStep = 30;
    model->initResume();
    return model;
}

TEST(Footprint, AResumedRunStartsFromWhatCoversTheGridAtTheResume)
{
    auto model = resumedSlope(1300);
    FlowFootprint footprint;
    footprint.start(*model);
    const double resumed = model->elapsedTime;
    ASSERT_EQ(resumed, 300);
    EXPECT_EQ(footprint.arrivalTime()[2][2], resumed); // lava
    EXPECT_EQ(footprint.arrivalTime()[0][0], resumed); // rock
    EXPECT_EQ(footprint.maxThickness()[2][2], 3.0);
    EXPECT_EQ(footprint.maxThickness()[0][0], 0.0);
    EXPECT_EQ(footprint.arrivalTime()[6][2], FlowFootprint::kNeverReached); // the vent before it emits

    runSteps(*model, 1);
    footprint.record(*model);
    EXPECT_EQ(footprint.arrivalTime()[2][2], resumed);
    EXPECT_EQ(footprint.arrivalTime()[6][2], resumed + model->Pclock);
    EXPECT_EQ(footprint.arrivalTime()[3][2], resumed + model->Pclock) << "lava flowed east";
    EXPECT_EQ(footprint.arrivalTime()[8][4], FlowFootprint::kNeverReached);
    EXPECT_EQ(footprint.maxThickness()[2][2], 3.0) << "the cell only lost lava";
    EXPECT_GT(footprint.maxThickness()[3][2], 0.0);
}

// Lava barely above its solidus: a thin layer that flows onto the next cell
// cools below it within the step and leaves rock, never a thickness.
TEST(Footprint, LavaThatSolidifiesWhereItArrivesHasArrived)
{
    auto model = resumedSlope(1150);
    setPlainRheology(*model, 1e-4); // a trickle, whatever the temperature
    FlowFootprint footprint;
    footprint.start(*model);
    runSteps(*model, 1);
    footprint.record(*model);
    ASSERT_EQ(model->thickness[3][2], 0.0);
    ASSERT_GT(model->solidified[3][2], 0.0) << "the scenario needs lava that solidified on arrival";
    EXPECT_EQ(footprint.arrivalTime()[3][2], model->elapsedTime);
    EXPECT_EQ(footprint.maxThickness()[3][2], 0.0);
}

} // namespace
