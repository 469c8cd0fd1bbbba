// The run loop: refresh points, the automatic pause at maximumSteps, pausing
// and resuming, and ending the thread from every state.

#include "sim/tests/SimTestSupport.h"

#include "sim/SyncObjects.h"

#include <atomic>
#include <vector>

namespace {

struct RefreshCase {
    const char *label;
    double pclock;
    int interval;
    int maximumSteps;
    std::vector<int> expected; // whole simulated seconds of each refresh
};

std::ostream &operator<<(std::ostream &out, const RefreshCase &c)
{
    return out << c.label;
}

std::string refreshCaseName(const ::testing::TestParamInfo<RefreshCase> &p)
{
    return p.param.label;
}

class RefreshPoints : public SimTest, public ::testing::WithParamInterface<RefreshCase> {};

// The run stops by itself at maximumSteps, and that last step is always shown.
TEST_P(RefreshPoints, RefreshAtWholeSecondMultiplesOfTheInterval)
{
    const RefreshCase &c = GetParam();
    ConfigOptions options;
    options.pclock = c.pclock;
    options.maximumSteps = c.maximumSteps;
    loadAndStart(options, c.interval);
    run();

    ASSERT_TRUE(waitUntil([&] { return viewer->pausedByMaximum == 1; }));
    ASSERT_TRUE(waitUntil([&] { return viewer->refreshTimes.size() >= c.expected.size(); }));
    processEventsFor(50);
    EXPECT_EQ(viewer->refreshTimes, c.expected);
    EXPECT_EQ(currentStep(), c.maximumSteps);
    EXPECT_TRUE(sim->isPaused());
    EXPECT_EQ(viewer->staleGrids, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Sim, RefreshPoints,
    ::testing::Values(RefreshCase{"Pclock10_every60", 10, 60, 18, {60, 120, 180}},
                      RefreshCase{"Pclock7_every7", 7, 7, 4, {7, 14, 21, 28}},
                      RefreshCase{"Pclock7_every14_lastStepForced", 7, 14, 7, {14, 28, 42, 49}},
                      RefreshCase{"Pclock2_5_every2_truncatedTime", 2.5, 2, 12, {2, 10, 12, 20, 22, 30}},
                      RefreshCase{"IntervalZeroMeansEveryStep", 10, 0, 3, {10, 20, 30}},
                      RefreshCase{"NegativeIntervalMeansEveryStep", 0.5, -4, 4, {0, 1, 1, 2}}),
    refreshCaseName);

TEST_F(SimTest, RefreshSendsTheThreeLavaGridsThenEndUpdate)
{
    ConfigOptions options;
    options.maximumSteps = 2;
    loadAndStart(options, 10);
    run();
    ASSERT_TRUE(waitUntil([&] { return viewer->pausedByMaximum == 1 && viewer->endUpdates == 2; }));
    const QStringList group = {"Lava Temperature", "Lava Thickness", "Solidified Lava"};
    EXPECT_EQ(viewer->updates, group + group);
    EXPECT_EQ(viewer->steps, (std::vector<int>{10, 20}));
    EXPECT_EQ(viewer->gridsRead, 6);
    EXPECT_GT(viewer->sums["Lava Thickness"], 0.0); // the vent emitted
}

// Each resume runs to the next multiple of maximumSteps and pauses again.
TEST_F(SimTest, MaximumStepsPausesAgainAfterEachResume)
{
    ConfigOptions options;
    options.maximumSteps = 5;
    loadAndStart(options, 1000);
    for (int round = 1; round <= 3; ++round) {
        run();
        ASSERT_TRUE(waitUntil([&] { return viewer->pausedByMaximum == round; }));
        processEventsFor(30);
        EXPECT_EQ(currentStep(), 5 * round);
        EXPECT_TRUE(sim->isPaused());
    }
    EXPECT_EQ(viewer->pausedByMaximum, 3);
}

// Neither maximumSteps 0 nor the end of the emission stops the run; a
// maximumSteps reached after the emission ended still does.
TEST_F(SimTest, EmissionOverDoesNotPauseButMaximumStepsStillDoes)
{
    ConfigOptions options;
    options.emissionTime = 10; // emission over after the first step
    options.maximumSteps = 0;
    loadAndStart(options, 10);
    run();
    ASSERT_TRUE(waitUntil([&] { return viewer->refreshTimes.size() >= 40; }));
    EXPECT_FALSE(sim->isPaused());
    pause();
    EXPECT_EQ(viewer->pausedByMaximum, 0);

    options.maximumSteps = 6;
    ASSERT_EQ(sim->loadConfiguration(config(options, "short")), 1);
    run();
    ASSERT_TRUE(waitUntil([&] { return viewer->pausedByMaximum == 1; }));
    EXPECT_EQ(currentStep(), 6);
}

TEST_F(SimTest, PauseWhileWaitingForTheViewerCompletesTheRefreshThenSleeps)
{
    loadAndStart({}, 10);
    viewer->holdViewer = true;
    run();
    ASSERT_TRUE(waitUntil([&] { return viewer->heldEndUpdates == 1; }));
    pause();
    const int stepWhenPaused = currentStep();
    EXPECT_EQ(stepWhenPaused, 1);
    viewer->release();
    processEventsFor(100);
    EXPECT_EQ(currentStep(), stepWhenPaused);
    EXPECT_EQ(viewer->endUpdates, 1);

    run();
    ASSERT_TRUE(waitUntil([&] { return currentStep() >= stepWhenPaused + 5; }));
}

// setPaused takes caMutex, so no step can begin once it has returned: the step
// read right after pausing is final.
TEST_F(SimTest, PauseAndResumeManyTimes)
{
    loadAndStart({}, 10);
    for (int i = 0; i < 100; ++i) {
        const size_t seen = viewer->refreshTimes.size();
        run();
        ASSERT_TRUE(waitUntil([&] { return viewer->refreshTimes.size() > seen; }))
            << "no refresh after resume " << i;
        pause();
        const int stepWhenPaused = currentStep();
        processEventsFor(5);
        ASSERT_EQ(currentStep(), stepWhenPaused) << "stepped while paused, round " << i;
    }
}

TEST_F(SimTest, AnIncompleteModelIsNeverStepped)
{
    sim->start();
    ASSERT_EQ(sim->loadParameters(config() /* the .cfg is a parameters file */), 1);
    EXPECT_FALSE(sim->isModelComplete());
    run();
    processEventsFor(50);
    EXPECT_EQ(currentStep(), 0);
    EXPECT_TRUE(viewer->steps.empty());
}

// A running thread whose model becomes incomplete (a new morphology) waits,
// and resumes by itself once the emission-rate load initialises the model.
TEST_F(SimTest, RunWaitsForTheManualChainToCompleteTheModel)
{
    const QString cfg = config();
    const QString prefix = cfg.left(cfg.size() - 4);
    loadAndStart({}, 10);
    run();
    ASSERT_TRUE(waitUntil([&] { return currentStep() >= 3; }));
    ASSERT_EQ(sim->loadMorphology(prefix + "_Morphology.stt"), 1);
    EXPECT_FALSE(sim->isModelComplete());
    const int stepAfterMorphology = currentStep();
    processEventsFor(50);
    EXPECT_EQ(currentStep(), stepAfterMorphology);
    ASSERT_EQ(sim->loadVents(prefix + "_Vents.stt"), 1);
    ASSERT_EQ(sim->loadEmissionRate(prefix + "_EmissionRate.txt"), 1);
    EXPECT_TRUE(sim->isModelComplete());
    ASSERT_TRUE(waitUntil([&] { return currentStep() >= 3; })); // fresh start from 0
}

enum class StopState { NeverStarted, Paused, Running, WaitingForViewer, Incomplete };

std::string stopStateName(const ::testing::TestParamInfo<StopState> &p)
{
    static const char *const stateNames[] = {"NeverStarted", "Paused", "Running", "WaitingForViewer",
                                             "Incomplete"};
    return stateNames[static_cast<int>(p.param)];
}

class StopFrom : public SimTest, public ::testing::WithParamInterface<StopState> {};

TEST_P(StopFrom, StopEndsTheThreadPromptly)
{
    const StopState state = GetParam();
    sim->setRefreshPause(500);
    if (state != StopState::NeverStarted) {
        if (state == StopState::Incomplete) {
            ASSERT_EQ(sim->loadParameters(config()), 1);
        } else {
            ASSERT_EQ(sim->loadConfiguration(config()), 1);
        }
        sim->stepToVisualize(10);
        sim->start();
    }
    if (state == StopState::Running || state == StopState::Incomplete) {
        sim->setRefreshPause(0);
        run();
        if (state == StopState::Running) {
            ASSERT_TRUE(waitUntil([&] { return viewer->refreshTimes.size() >= 3; }));
        }
        sim->setRefreshPause(500); // may also stop it in the pause after a refresh
    }
    if (state == StopState::WaitingForViewer) {
        viewer->holdViewer = true;
        run();
        ASSERT_TRUE(waitUntil([&] { return viewer->heldEndUpdates == 1; }));
    }
    if (state == StopState::Paused)
        processEventsFor(20);

    EXPECT_TRUE(sim->stop(5000));
    EXPECT_FALSE(sim->isRunning());
}

INSTANTIATE_TEST_SUITE_P(Sim, StopFrom,
                         ::testing::Values(StopState::NeverStarted, StopState::Paused, StopState::Running,
                                           StopState::WaitingForViewer, StopState::Incomplete),
                         stopStateName);

// Destroying the object without stop() must neither hang nor abort.
TEST_F(SimTest, DestructorEndsARunningThread)
{
    loadAndStart({}, 10);
    viewer->holdViewer = true;
    run();
    ASSERT_TRUE(waitUntil([&] { return viewer->heldEndUpdates >= 1; }));
    viewer.reset();
    sim.reset();
    SUCCEED();
}

} // namespace
