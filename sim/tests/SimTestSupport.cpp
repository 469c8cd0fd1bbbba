/*
 * Implements the test fixture. The fake viewer records every queued report and answers each
 * endUpdate by waking the thread's viewerUpdated wait, unless told to hold it back. The helpers
 * write a 10 x 10 synthetic configuration under one file-name prefix and give polling waits that
 * keep this thread's event loop turning so that queued reports arrive. SetUp builds the watchdog,
 * thread and viewer in that order; TearDown releases a held viewer, stops the thread and destroys
 * them in reverse, so a stop that hangs is ended by the watchdog aborting.
 */
#include "sim/tests/SimTestSupport.h"

#include "sim/SyncObjects.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>

FakeViewer::FakeViewer(SimThread *thread) : sim(thread)
{
    // Queued explicitly, because some reports are emitted from this thread with caMutex held, and
    // a direct call into readGrid would take caMutex again.
    const auto queued = Qt::QueuedConnection;
    connect(sim, &SimThread::reportGeneration, this, &FakeViewer::onGeneration, queued);
    connect(sim, &SimThread::step, this, &FakeViewer::onStep, queued);
    connect(sim, &SimThread::update, this, &FakeViewer::onUpdate, queued);
    connect(sim, &SimThread::resumeUpdate, this, &FakeViewer::onResumeUpdate, queued);
    connect(sim, &SimThread::endUpdate, this, &FakeViewer::onEndUpdate, queued);
    connect(sim, &SimThread::updateCARefreshParameters, this, &FakeViewer::onRefreshParameters, queued);
    connect(sim, &SimThread::pausedByMaximumSteps, this, &FakeViewer::onPausedByMaximum, queued);
}

void FakeViewer::release()
{
    holdViewer = false;
    // A single wake is enough for any number of held endUpdates, because the run loop waits for
    // one refresh at a time.
    if (heldEndUpdates > 0) {
        heldEndUpdates = 0;
        notifyViewerUpdated();
    }
}

void FakeViewer::onGeneration(quint64 generation)
{
    groupGeneration = generation;
    ++groups;
}

void FakeViewer::onStep(int seconds)
{
    steps.push_back(seconds);
}

void FakeViewer::onUpdate(double **grid, int ncols, int nrows, const char *name)
{
    updates << QString::fromLatin1(name);
    // Only the run's refreshes send the temperature through update().
    if (updates.back() == QLatin1String("Lava Temperature") && !steps.empty())
        refreshTimes.push_back(steps.back());
    readGrid(grid, ncols, nrows, name);
}

void FakeViewer::onResumeUpdate(double **grid, int ncols, int nrows, const char *name)
{
    resumeUpdates << QString::fromLatin1(name);
    readGrid(grid, ncols, nrows, name);
}

void FakeViewer::onEndUpdate()
{
    ++endUpdates;
    // Holding leaves the run loop blocked in its viewer wait, which lets tests keep reports queued
    // or stop from that state.
    if (holdViewer)
        ++heldEndUpdates;
    else
        notifyViewerUpdated();
}

void FakeViewer::onRefreshParameters(int minimum, int maximum)
{
    refreshParameters.emplace_back(minimum, maximum);
}

void FakeViewer::onPausedByMaximum()
{
    ++pausedByMaximum;
}

// Reads every value, as a view copying the grid would, under caMutex and only
// when the group's model still exists.
void FakeViewer::readGrid(double **grid, int ncols, int nrows, const char *name)
{
    SyncLocker lock(&caMutex);
    // groupGeneration is set by the last reportGeneration processed, and a group's signals arrive
    // in order; a mismatch means the model was replaced after the group was sent, so the pointer
    // may already be freed.
    if (groupGeneration != sim->modelGeneration()) {
        ++staleGrids;
        return;
    }
    double total = 0;
    const int badBefore = badValues;
    for (int c = 0; c < ncols; ++c)
        for (int r = 0; r < nrows; ++r) {
            if (!std::isfinite(grid[c][r]))
                ++badValues;
            total += grid[c][r];
        }
    // A grid's name is added only when it contributed non-finite values, once per read.
    if (badValues != badBefore)
        badGrids << QString::fromLatin1(name);
    sums[QString::fromLatin1(name)] = total;
    ++gridsRead;
}

void writeText(const QString &path, const QString &text)
{
    QFile file(path);
    // Inside this helper, a failing ASSERT returns only from the helper, not from the test.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(text.toUtf8());
}

// Fills %1 with maximumSteps and %2 with pclock at 17 significant digits so that it reads back
// exactly; BINGHAM adds its rheology pairs and substep factor, while MIN needs none.
QString parametersText(const ConfigOptions &o)
{
    // QString::number ignores the locale, like the files' own writers.
    return QStringLiteral("maximum_steps_(0_for_loop)\t%1\n"
                          "stopping_threshold_(height)\t0.0\n"
                          "refreshing_step\t1\n"
                          "thickness_visual_threshold\t0.0\n"
                          "Pclock\t%2\n"
                          "PTsol\t1143\n"
                          "PTvent\t1360\n"
                          "Pr(Tsol)\t0.0750\n"
                          "Pr(Tvent)\t0.90\n"
                          "Phc(Tsol)\t12\n"
                          "Phc(Tvent)\t0.4\n"
                          "Pcool\t9\n"
                          "Prho\t2600\n"
                          "Pepsilon\t0.9\n"
                          "Psigma\t5.68e-08\n"
                          "Pcv\t1150\n")
               .arg(o.maximumSteps)
               .arg(QString::number(o.pclock, 'g', 17)) +
           (o.bingham ? QStringLiteral("algorithm\tBINGHAM\n"
                                       "Pmu(Tsol)\t1e6\n"
                                       "Pmu(Tvent)\t1000\n"
                                       "Ptau(Tsol)\t5e4\n"
                                       "Ptau(Tvent)\t500\n"
                                       "Pfrad\t0.1\n"
                                       "substep_factor\t0.5\n")
                      : QStringLiteral("algorithm\tMIN\n"));
}

namespace {

const int kSide = 10;

QString gridText(const std::function<QString(int col, int row)> &value)
{
    // The header fixes 10 x 10 cells, so kSide must match it; rows are written in order from row
    // 0, each value followed by a space.
    QString text = QStringLiteral("ncols 10\nnrows 10\nxllcorner 0\nyllcorner 0\n"
                                  "cellsize 10\nNODATA_value -9999\n");
    for (int r = 0; r < kSide; ++r) {
        for (int c = 0; c < kSide; ++c)
            text += value(c, r) + ' ';
        text += '\n';
    }
    return text;
}

} // namespace

QString writeConfiguration(const QString &dir, const QString &base, const ConfigOptions &o)
{
    const QString prefix = dir + '/' + base + QStringLiteral("_000000000000");
    writeText(prefix + ".cfg", parametersText(o));
    // Altitude falls 2 per row and rises 0.1 per column: column 0 of row 0 is 100.00 and column 9
    // of row 9 is 82.90, so lava moves toward higher rows.
    writeText(prefix + "_Morphology.stt",
              gridText([](int c, int r) { return QString::number(100.0 - 2.0 * r + 0.1 * c, 'f', 2); }));
    // Column 5 of row 2 is the only non-zero cell and holds vent 1, the one VENT_ID of the
    // emission file.
    writeText(prefix + "_Vents.stt",
              gridText([](int c, int r) { return QString::number(c == 5 && r == 2 ? 1 : 0); }));
    writeText(prefix + "_EmissionRate.txt",
              QStringLiteral("[TIME]\n%1\n\n[VENT_ID]\n1\n\n[EMISSION_RATE]\n%2\n\n[END]")
                  .arg(o.emissionTime)
                  .arg(QString::number(o.rate, 'g', 17)));
    // Column 5 below the vent, rows 3 to 9, gets seven cells of 1.5, which sum to 10.5.
    if (o.realEvent)
        writeText(prefix + "_RealEvent.stt", gridText([](int c, int r) {
                      return QString::number(c == 5 && r > 2 ? 1.5 : 0.0, 'f', 2);
                  }));
    return prefix + ".cfg";
}

bool waitUntil(const std::function<bool()> &cond, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    // cond is tested before any waiting, so a condition that already holds returns at once; each
    // round processes events for up to 5 ms, so the timeout can be overshot by about one round.
    while (!cond()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::usleep(100);
    }
    return true;
}

void processEventsFor(int milliseconds)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < milliseconds) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::usleep(100);
    }
}

Watchdog::Watchdog(int seconds)
    : thread([this, seconds] {
          std::unique_lock<std::mutex> lock(mutex);
          // The predicate covers spurious wakes and a notify sent before the wait began; only a
          // timeout with finished still false aborts.
          if (!done.wait_for(lock, std::chrono::seconds(seconds), [this] { return finished; })) {
              std::fprintf(stderr, "watchdog: the test did not finish within %d s (deadlock?)\n", seconds);
              std::abort();
          }
      })
{
}

Watchdog::~Watchdog()
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        finished = true;
    }
    done.notify_all();
    thread.join();
}

void SimTest::SetUp()
{
    ASSERT_TRUE(dir.isValid());
    watchdog = std::make_unique<Watchdog>(120);
    sim = std::make_unique<SimThread>();
    sim->setRefreshPause(0);
    viewer = std::make_unique<FakeViewer>(sim.get());
}

void SimTest::TearDown()
{
    // The viewer is released before stop so the thread is not left blocked in its viewer wait, and
    // the viewer is destroyed before the thread.
    if (sim) {
        viewer->release();
        EXPECT_TRUE(sim->stop(10000));
    }
    viewer.reset();
    sim.reset();
    watchdog.reset();
}

void SimTest::run()
{
    // The flag is cleared before the wake so that the woken loop finds it unpaused instead of
    // going back to sleep.
    sim->setPaused(false);
    wakePausedSimulation();
}

int SimTest::currentStep()
{
    SyncLocker lock(&caMutex);
    return sim->getModel().currentStep;
}

quint64 SimTest::generation()
{
    SyncLocker lock(&caMutex);
    return sim->modelGeneration();
}

double SimTest::sum(double **CAModel::*grid)
{
    SyncLocker lock(&caMutex);
    const CAModel &m = sim->getModel();
    // A pointer to member selects the grid; a grid not yet allocated sums to 0.
    double **g = m.*grid;
    if (!g)
        return 0;
    double total = 0;
    for (int c = 0; c < m.ncols; ++c)
        for (int r = 0; r < m.nrows; ++r)
            total += g[c][r];
    return total;
}

void SimTest::loadAndStart(const ConfigOptions &options, int refreshInterval)
{
    ASSERT_EQ(sim->loadConfiguration(config(options)), 1) << sim->lastError().toStdString();
    sim->stepToVisualize(refreshInterval);
    sim->start();
}
