// Loads, saves, resets, parameters and the reports that describe the model.

#include "sim/tests/SimTestSupport.h"

#include "core/AsciiGrid.h"
#include "core/CAModel.h"
#include "sim/SyncObjects.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTextCodec>
#include <QThread>

#include <array>
#include <atomic>
#include <cmath>
#include <iterator>
#include <utility>
#include <vector>

namespace {

using Snapshot = std::vector<double>;

// Flattens a grid column by column, so two snapshots of one model compare cell by cell.
Snapshot snapshot(const CAModel &m, double **grid)
{
    Snapshot values;
    for (int c = 0; c < m.ncols; ++c)
        for (int r = 0; r < m.nrows; ++r)
            values.push_back(grid[c][r]);
    return values;
}

// Saved grids keep two decimals.
void expectSameGrid(const Snapshot &a, const Snapshot &b, double tolerance)
{
    // A size mismatch ends the comparison before any cell is indexed.
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i)
        EXPECT_NEAR(a[i], b[i], tolerance) << "cell " << i;
}

// Runs a fresh configuration to step 120 (its maximumSteps), saves it as
// <dir>/run_000000000120.cfg and returns that path.
QString makeStep120Configuration(SimThread &sim, FakeViewer &viewer, const QString &dir,
                                 const QString &freshCfg)
{
    // With maximumSteps 120 the thread pauses itself at step 120 and sends pausedByMaximumSteps;
    // the save then names its files after that step.
    EXPECT_EQ(sim.loadConfiguration(freshCfg), 1);
    sim.stepToVisualize(1000000); // only the forced refresh at the pause
    sim.setPaused(false);
    wakePausedSimulation();
    EXPECT_TRUE(waitUntil([&] { return viewer.pausedByMaximum == 1; }));
    EXPECT_EQ(sim.saveConfiguration(dir + "/run"), 1) << sim.lastError().toStdString();
    return dir + "/run_000000000120.cfg";
}

class SimModelTest : public SimTest {
protected:
    QString step120()
    {
        ConfigOptions options;
        options.maximumSteps = 120;
        // The thread must be running before makeStep120Configuration, which only clears the pause
        // and wakes the loop.
        sim->start();
        return makeStep120Configuration(*sim, *viewer, dir.path(), config(options));
    }
};

TEST_F(SimModelTest, ResetOfAFreshRunClearsTheLavaAndReportsTimeZero)
{
    ConfigOptions options;
    options.maximumSteps = 10;
    // Refresh interval 10 with maximumSteps 10: the run pauses itself at step 10.
    loadAndStart(options, 10);
    run();
    ASSERT_TRUE(waitUntil([&] { return viewer->pausedByMaximum == 1; }));
    const double thicknessAfterRun = sum(&CAModel::thickness);
    ASSERT_GT(thicknessAfterRun, 0.0);
    const quint64 before = generation();
    // Cleared so the checks below see only what the reset reports.
    viewer->steps.clear();
    viewer->refreshParameters.clear();

    sim->resetSimulation();
    EXPECT_EQ(currentStep(), 0);
    EXPECT_EQ(sum(&CAModel::thickness), 0.0);
    EXPECT_EQ(sum(&CAModel::temperature), 0.0);
    EXPECT_EQ(sum(&CAModel::solidified), 0.0);
    EXPECT_EQ(generation(), before); // same grids: earlier reports stay valid
    ASSERT_TRUE(waitUntil([&] { return !viewer->steps.empty(); }));
    EXPECT_EQ(viewer->steps, std::vector<int>{0});
    // The reset reports step 0 and the refresh bounds for Pclock 10: the clock truncated, 10, and
    // 720 times it, 7200.
    EXPECT_EQ(viewer->refreshParameters, (std::vector<std::pair<int, int>>{{10, 7200}}));

    // The same inputs give the same run again.
    run();
    ASSERT_TRUE(waitUntil([&] { return viewer->pausedByMaximum == 2; }));
    // The same inputs must give the same thickness sum, so stepping is deterministic.
    EXPECT_DOUBLE_EQ(sum(&CAModel::thickness), thicknessAfterRun);
}

TEST_F(SimModelTest, ResetOfAResumedRunGoesBackToTheSavedStep)
{
    // The model stays paused at step 120, and its grids are the reference that the saved files
    // must reproduce.
    const QString saved = step120();
    ASSERT_TRUE(QFile::exists(saved));
    Snapshot thicknessAt120;
    {
        SyncLocker lock(&caMutex);
        thicknessAt120 = snapshot(sim->getModel(), sim->getModel().thickness);
    }

    const quint64 before = generation();
    ASSERT_EQ(sim->loadConfiguration(saved), 1) << sim->lastError().toStdString();
    EXPECT_TRUE(sim->isResumeMode());
    EXPECT_GT(generation(), before);
    EXPECT_EQ(currentStep(), 120);
    Snapshot loaded;
    {
        SyncLocker lock(&caMutex);
        loaded = snapshot(sim->getModel(), sim->getModel().thickness);
    }
    // 0.005 is half of the last saved decimal, plus a margin for rounding.
    expectSameGrid(loaded, thicknessAt120, 0.005 + 1e-9);

    viewer->steps.clear();
    sim->emitCurrentState();
    ASSERT_TRUE(waitUntil([&] { return viewer->resumeUpdates.size() == 3; }));
    EXPECT_EQ(viewer->resumeUpdates, (QStringList{"Lava Temperature", "Lava Thickness", "Solidified Lava"}));
    // Step 120 at Pclock 10 is reported as 1200 simulated seconds, and a resumed model sends its
    // three grids through resumeUpdate.
    EXPECT_EQ(viewer->steps, std::vector<int>{1200});

    run(); // maximumSteps 120 again: pauses at 240
    ASSERT_TRUE(waitUntil([&] { return viewer->pausedByMaximum == 2; }));
    EXPECT_EQ(currentStep(), 240);

    viewer->steps.clear();
    // Resetting a resumed model goes back to the loaded step 120, not 0, keeps it paused and
    // restores the loaded grids exactly, hence tolerance 0.
    sim->resetSimulation();
    EXPECT_EQ(currentStep(), 120);
    EXPECT_TRUE(sim->isPaused());
    Snapshot afterReset;
    {
        SyncLocker lock(&caMutex);
        afterReset = snapshot(sim->getModel(), sim->getModel().thickness);
    }
    expectSameGrid(afterReset, loaded, 0);
    ASSERT_TRUE(waitUntil([&] { return viewer->resumeUpdates.size() == 6; }));
    EXPECT_EQ(viewer->steps, std::vector<int>{1200});
    EXPECT_EQ(viewer->staleGrids, 0);
}

// Reports queued just before a reset that reloads the configuration point into
// the deleted model; the generation lets the viewer recognise and skip them.
TEST_F(SimModelTest, ReportsOfAReplacedModelAreRecognisedAsStale)
{
    const QString saved = step120();
    ASSERT_EQ(sim->loadConfiguration(saved), 1);
    sim->stepToVisualize(10);

    // The direct connection runs the lambda in the simulation thread when the signal is emitted,
    // with no event processing; the counter is atomic because the test thread reads it.
    std::atomic<int> endUpdatesEmitted{0};
    QObject::connect(
        sim.get(), &SimThread::endUpdate, sim.get(), [&] { ++endUpdatesEmitted; }, Qt::DirectConnection);
    const int gridsReadBefore = viewer->gridsRead;
    run();
    // Do not process events: the refresh reports stay queued while the thread
    // waits for the viewer.
    QElapsedTimer timer;
    timer.start();
    // Busy-waits, bounded by 5 s, until the first refresh group has been fully emitted while its
    // reports stay undelivered.
    while (endUpdatesEmitted == 0 && timer.elapsed() < 5000)
        QThread::msleep(1);
    ASSERT_EQ(endUpdatesEmitted, 1);

    sim->resetSimulation(); // deletes the model those reports point into
    ASSERT_TRUE(waitUntil([&] { return viewer->resumeUpdates.size() == 3; }));
    // The three grids of the stalled refresh carry the old generation and are skipped; only the
    // reset's own three are read.
    EXPECT_EQ(viewer->staleGrids, 3);
    EXPECT_EQ(viewer->gridsRead, gridsReadBefore + 3); // the reset's own report
    EXPECT_EQ(currentStep(), 120);
}

TEST_F(SimModelTest, EmitCurrentStateOfAFreshRun)
{
    ConfigOptions options;
    options.realEvent = true;
    // realEvent adds the _RealEvent.stt file; a fresh model then reports only that grid through
    // update, followed by one endUpdate.
    ASSERT_EQ(sim->loadConfiguration(config(options, "withReal")), 1);
    sim->emitCurrentState();
    ASSERT_TRUE(waitUntil([&] { return viewer->endUpdates == 1; }));
    EXPECT_EQ(viewer->steps, std::vector<int>{0});
    EXPECT_EQ(viewer->updates, QStringList{"Real Event"});
    EXPECT_TRUE(viewer->resumeUpdates.isEmpty());
    // Seven cells of 1.5 in column 5, rows 3 to 9, sum to 10.5.
    EXPECT_DOUBLE_EQ(viewer->sums["Real Event"], 1.5 * 7);

    // Without a real event: step and bounds only, no endUpdate.
    ASSERT_EQ(sim->loadConfiguration(config()), 1);
    sim->emitCurrentState();
    ASSERT_TRUE(waitUntil([&] { return viewer->steps.size() == 2; }));
    // The extra 20 ms lets a late endUpdate arrive before checking that none was sent.
    processEventsFor(20);
    EXPECT_EQ(viewer->endUpdates, 1);
    EXPECT_EQ(viewer->refreshParameters.size(), 2u);
}

struct ParameterCase {
    const char *name;
    double CAModel::*field; // null for names the thread ignores
    // Marks parameters that are one end of a log-linear pair, so a change to them must recompute
    // the slopes.
    bool rheology;
};

TEST_F(SimModelTest, SetParameterForEveryNameClass)
{
    const ParameterCase cases[] = {
        {"Pclock", &CAModel::Pclock, false},
        {"PTsol", &CAModel::PTsol, true},
        {"PTvent", &CAModel::PTvent, true},
        {"Pr(Tsol)", &CAModel::PrTsol, true},
        {"Pr(Tvent)", &CAModel::PrTvent, true},
        {"Phc(Tsol)", &CAModel::PhcTsol, true},
        {"Phc(Tvent)", &CAModel::PhcTvent, true},
        {"Pcool", &CAModel::Pcool, false},
        {"Prho", &CAModel::Prho, false},
        {"Pepsilon", &CAModel::Pepsilon, false},
        {"Psigma", &CAModel::Psigma, false},
        {"Pcv", &CAModel::Pcv, false},
        {"Pmu(Tsol)", &CAModel::PmuTsol, true},
        {"Pmu(Tvent)", &CAModel::PmuTvent, true},
        {"Ptau(Tsol)", &CAModel::PtauTsol, true},
        {"Ptau(Tvent)", &CAModel::PtauTvent, true},
        {"Pfrad", &CAModel::Pfrad, false},
        {"substep_factor", &CAModel::substepFactor, false},
        {"pclock", nullptr, false},
        {"maximum_steps_(0_for_loop)", nullptr, false},
        {"", nullptr, false},
    };
    // BINGHAM reads every key of the table: the common ones and its own.
    ConfigOptions options;
    options.bingham = true;
    ASSERT_EQ(sim->loadConfiguration(config(options)), 1);
    const CAModel &m = sim->getModel();
    const auto slopes = [&m] {
        return std::array<double, 4>{m.rLogSlope, m.hcLogSlope, m.muLogSlope, m.tauLogSlope};
    };
    // Each case checks three effects of setParameter: the named field takes the value (for unknown
    // or miscased names, no parameter changes), the four slopes move only for rheology names, and
    // only Pclock sends new refresh bounds.
    for (const ParameterCase &c : cases) {
        SCOPED_TRACE(c.name);
        const auto parametersBefore = sim->getParameters();
        const std::array<double, 4> slopesBefore = slopes();
        const size_t signalsBefore = viewer->refreshParameters.size();
        // A value that changes every field noticeably and keeps the logs defined.
        const double value = c.field ? m.*(c.field) * 1.25 + 1 : 42;

        sim->setParameter(c.name, value);
        processEventsFor(10);

        if (c.field) {
            EXPECT_EQ(m.*(c.field), value);
        } else {
            EXPECT_EQ(sim->getParameters(), parametersBefore);
        }
        if (c.rheology) {
            EXPECT_NE(slopes(), slopesBefore);
            const std::pair<double, double> ends[] = {{m.PrTsol, m.PrTvent},
                                                      {m.PhcTsol, m.PhcTvent},
                                                      {m.PmuTsol, m.PmuTvent},
                                                      {m.PtauTsol, m.PtauTvent}};
            const std::pair<double, double> coefficients[] = {{m.rLogIntercept, m.rLogSlope},
                                                              {m.hcLogIntercept, m.hcLogSlope},
                                                              {m.muLogIntercept, m.muLogSlope},
                                                              {m.tauLogIntercept, m.tauLogSlope}};
            // The stored intercept and slope of each pair must equal, exactly, what
            // logLinearCoefficients gives for its current ends.
            for (size_t i = 0; i < std::size(ends); ++i) {
                double intercept = 0, slope = 0;
                m.logLinearCoefficients(ends[i].first, ends[i].second, intercept, slope);
                EXPECT_EQ(coefficients[i], std::make_pair(intercept, slope)) << i;
            }
        } else {
            EXPECT_EQ(slopes(), slopesBefore);
        }
        const bool isPclock = QString(c.name) == "Pclock";
        EXPECT_EQ(viewer->refreshParameters.size(), signalsBefore + (isPclock ? 1u : 0u));
    }
    // Pclock was 10, so its case set 10 * 1.25 + 1 = 13.5, giving bounds 13 (truncated) and 720 *
    // 13.5 = 9720.
    EXPECT_EQ(viewer->refreshParameters.back(), (std::pair<int, int>{13, 9720})); // 13.5 s

    sim->setParameter("Pclock", 0.5);
    // 0.5 gives bounds 0 and 360, because the minimum truncates toward zero.
    ASSERT_TRUE(waitUntil([&] { return viewer->refreshParameters.back().second == 360; }));
    EXPECT_EQ(viewer->refreshParameters.back(), (std::pair<int, int>{0, 360}));
    EXPECT_TRUE(viewer->steps.empty()); // no parameter change reports a step
}

TEST_F(SimModelTest, LoadNewParametersKeepsTheModelAndPauses)
{
    loadAndStart({}, 10);
    run();
    // Waits for a few steps so that the load below happens while the run is going.
    ASSERT_TRUE(waitUntil([&] { return currentStep() >= 3; }));
    ConfigOptions other;
    other.pclock = 4;
    const QString path = dir.path() + "/new.txt";
    writeText(path, parametersText(other));
    const quint64 before = generation();
    // The new parameters apply in place: the run pauses, the generation stays the same, the model
    // stays complete and Pclock 4 gives bounds 4 and 2880.
    ASSERT_EQ(sim->loadNewParameters(path), 1);
    EXPECT_TRUE(sim->isPaused());
    EXPECT_EQ(generation(), before);
    EXPECT_TRUE(sim->isModelComplete());
    EXPECT_EQ(sim->getModel().Pclock, 4);
    ASSERT_TRUE(waitUntil([&] {
        return !viewer->refreshParameters.empty() &&
               viewer->refreshParameters.back() == std::pair<int, int>{4, 2880};
    }));

    // A missing file fails with a reason and leaves the loaded Pclock unchanged.
    EXPECT_EQ(sim->loadNewParameters(dir.path() + "/missing.txt"), 0);
    EXPECT_FALSE(sim->lastError().isEmpty());
    EXPECT_EQ(sim->getModel().Pclock, 4);
}

// After any failed load the thread neither steps, reports, resets nor saves
// the model until a complete one is loaded.
TEST_F(SimModelTest, FailedLoadsLeaveNothingToStepOrReport)
{
    const QString good = config({}, "good");
    ASSERT_EQ(sim->loadConfiguration(good), 1);
    // Copied before the thread starts, so nothing else is touching it yet; later it is compared
    // under caMutex.
    const auto goodFiles = loadedFiles;
    sim->start();

    ConfigOptions options;
    const QString partial = config(options, "partial");
    // Dropping the last four characters removes ".cfg", so this deletes the vents map of the
    // partial configuration.
    QFile::remove(partial.left(partial.size() - 4) + "_Vents.stt");
    struct Failure {
        const char *label;
        std::function<int()> load;
    };
    const Failure failures[] = {
        {"missing parameters file", [&] { return sim->loadParameters(dir.path() + "/no.cfg"); }},
        {"configuration without vents", [&] { return sim->loadConfiguration(partial); }},
        {"missing configuration", [&] { return sim->loadConfiguration(dir.path() + "/none"); }},
        {"emission rates before a morphology",
         [&] {
             // Only parameters are loaded, with no morphology, so the emission-rate load that
             // follows must fail.
             sim->loadParameters(good);
             return sim->loadEmissionRate(dir.path() + "/none.txt");
         }},
    };
    for (const Failure &f : failures) {
        SCOPED_TRACE(f.label);
        // Each case starts from a complete model, so any incompleteness afterwards comes from the
        // failed load.
        ASSERT_EQ(sim->loadConfiguration(good), 1);
        ASSERT_EQ(f.load(), 0);
        EXPECT_FALSE(sim->lastError().isEmpty());
        EXPECT_FALSE(sim->isModelComplete());

        // Every operation is tried after the failure, and none may step, report or save; pause()
        // restores the paused state for the next case.
        const int steps = currentStep();
        const size_t reported = viewer->steps.size() + viewer->refreshParameters.size();
        sim->emitCurrentState();
        sim->resetSimulation();
        run();
        processEventsFor(30);
        EXPECT_EQ(currentStep(), steps);
        EXPECT_EQ(viewer->steps.size() + viewer->refreshParameters.size(), reported);
        EXPECT_EQ(sim->saveConfiguration(dir.path() + "/never"), 0);
        pause();
    }
    // A failed configuration load brings back the file list of the last good one.
    ASSERT_EQ(sim->loadConfiguration(good), 1);
    ASSERT_EQ(sim->loadConfiguration(partial), 0);
    {
        SyncLocker lock(&caMutex);
        EXPECT_EQ(loadedFiles, goodFiles);
    }
    // The reason must name the missing Vents file.
    EXPECT_NE(sim->lastError().toStdString().find("Vents"), std::string::npos)
        << sim->lastError().toStdString();

    // A complete model runs again.
    ASSERT_EQ(sim->loadConfiguration(good), 1);
    sim->stepToVisualize(10);
    run();
    ASSERT_TRUE(waitUntil([&] { return currentStep() >= 3; }));
}

TEST_F(SimModelTest, LoadsPathsOutsideLatin1)
{
    if (QTextCodec::codecForLocale()->mibEnum() != 106 /* UTF-8 */)
        GTEST_SKIP() << "needs a UTF-8 locale (the tests set LC_ALL=C.UTF-8)";
    // The folder name mixes accented Latin letters and CJK characters, so both load and save must
    // carry paths through the locale codec intact.
    const QString folder = dir.path() + QString::fromUtf8("/données_火山");
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_EQ(sim->loadConfiguration(writeConfiguration(folder, "run", {})), 1)
        << sim->lastError().toStdString();
    EXPECT_TRUE(sim->isModelComplete());
    // The model is at step 0, so the save base gets the suffix 000000000000.
    EXPECT_EQ(sim->saveConfiguration(folder + QString::fromUtf8("/sauvé")), 1);
    EXPECT_TRUE(QFile::exists(folder + QString::fromUtf8("/sauvé_000000000000.cfg")));
}

} // namespace
