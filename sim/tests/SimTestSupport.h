#pragma once

// Fixture and helpers of the simulation thread's tests: a tiny synthetic
// configuration written into a temporary folder, waits that fail instead of
// hanging, and a watchdog for calls that could block forever.

#include "sim/SimThread.h"
#include "sim/tests/FakeViewer.h"

#include <QString>
#include <QTemporaryDir>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

struct ConfigOptions {
    double pclock = 10;
    int maximumSteps = 0;
    unsigned emissionTime = 100000;
    double rate = 5; // cubic metres per second at the one vent
    bool realEvent = false;
    bool bingham = false; // the BINGHAM rule and its pairs instead of MIN
};

// Writes <dir>/<base>_000000000000.cfg with its morphology (10 x 10, sloping
// south), vents map (one vent), emission rates and optionally a real event;
// returns the .cfg path.
QString writeConfiguration(const QString &dir, const QString &base, const ConfigOptions &options);
void writeText(const QString &path, const QString &text);
QString parametersText(const ConfigOptions &options);

// Processes this thread's events until cond holds; false after timeoutMs.
bool waitUntil(const std::function<bool()> &cond, int timeoutMs = 5000);
// Processes events for the given time.
void processEventsFor(int milliseconds);

// Aborts the process (failing the test run loudly) if not destroyed in time.
class Watchdog {
public:
    explicit Watchdog(int seconds);
    ~Watchdog();
    Watchdog(const Watchdog &) = delete;
    Watchdog &operator=(const Watchdog &) = delete;

private:
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    std::thread thread;
};

class SimTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The Run command: clear the flag, then wake the paused loop.
    void run();
    void pause() { sim->setPaused(true); }
    int currentStep();
    quint64 generation();
    // Sum of a grid of the current model, read under caMutex.
    double sum(double **CAModel::*grid);
    QString config(const ConfigOptions &options = {}, const QString &base = "fresh")
    {
        return writeConfiguration(dir.path(), base, options);
    }
    // Loads, starts the thread and sets the refresh interval.
    void loadAndStart(const ConfigOptions &options, int refreshInterval);

    QTemporaryDir dir;
    std::unique_ptr<SimThread> sim;
    std::unique_ptr<FakeViewer> viewer;
    std::unique_ptr<Watchdog> watchdog;
};
