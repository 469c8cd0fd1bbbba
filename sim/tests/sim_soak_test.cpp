// Soak: the GUI side fires run, pause, parameter changes, refresh intervals,
// resets, reloads and failing loads at random while the run refreshes as fast
// as the fake viewer answers. Every wait is bounded, so a deadlock or a lost
// wake-up fails the test instead of hanging it. QORVEL_SOAK_SECONDS sets the
// duration (default 10 s); QORVEL_SOAK_SEED replays a sequence.

#include "sim/tests/SimTestSupport.h"

#include "sim/SyncObjects.h"

#include <QElapsedTimer>

#include <cstdio>
#include <cstdlib>
#include <random>

namespace {

int envInt(const char *name, int fallback)
{
    const char *text = std::getenv(name);
    return text && *text ? std::atoi(text) : fallback;
}

class Soak : public SimTest {
protected:
    // With a complete model and an answering viewer, a resumed run must refresh.
    void expectProgress(const char *when)
    {
        viewer->release();
        if (!sim->isModelComplete()) {
            ASSERT_EQ(sim->loadConfiguration(fresh), 1);
        }
        sim->stepToVisualize(1);
        const int refreshes = static_cast<int>(viewer->refreshTimes.size());
        run();
        ASSERT_TRUE(
            waitUntil([&] { return static_cast<int>(viewer->refreshTimes.size()) > refreshes; }, 5000))
            << "no refresh after resuming (" << when << "): lost wake-up or deadlock";
    }

    QString fresh;
};

TEST_F(Soak, RandomCommandsNeverDeadlockOrLoseAWakeUp)
{
    const int seconds = envInt("QORVEL_SOAK_SECONDS", 10);
    const unsigned seed =
        static_cast<unsigned>(envInt("QORVEL_SOAK_SEED", static_cast<int>(std::random_device{}())));
    std::printf("soak: %d s, seed %u\n", seconds, seed);
    watchdog.reset();
    watchdog = std::make_unique<Watchdog>(seconds + 120);

    // A resume point at step 30 (maximumSteps 30 also makes the run pause
    // itself every 30 steps), a fresh configuration and one that fails.
    ConfigOptions options;
    options.maximumSteps = 30;
    ASSERT_EQ(sim->loadConfiguration(config(options, "base")), 1);
    sim->start();
    run();
    ASSERT_TRUE(waitUntil([&] { return viewer->pausedByMaximum == 1; }));
    ASSERT_EQ(sim->saveConfiguration(dir.path() + "/resume"), 1);
    const QString resume = dir.path() + "/resume_000000000030.cfg";
    options.maximumSteps = 0;
    fresh = config(options, "fresh");
    const QString broken = dir.path() + "/broken.cfg";
    writeText(broken, "maximum_steps_(0_for_loop) 0\nPclock 10\n");

    std::mt19937 random(seed);
    auto chance = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    const char *names[] = {"Pclock", "PTsol", "PTvent",   "Pr(Tsol)", "Pr(Tvent)", "Phc(Tsol)", "Phc(Tvent)",
                           "Pcool",  "Prho",  "Pepsilon", "Psigma",   "Pcv",       "Nope"};
    // Values that keep every logarithm of the rheology defined.
    const double low[] = {0.5, 1000, 1300, 0.01, 0.5, 5, 0.1, 1, 2000, 0.5, 5e-8, 1000, 0};
    const double high[] = {30, 1150, 1500, 0.1, 1.5, 20, 1, 20, 3000, 1, 6e-8, 1300, 1};

    QElapsedTimer clock;
    clock.start();
    long operations = 0;
    while (clock.elapsed() < seconds * 1000) {
        ++operations;
        switch (chance(12)) {
        case 0:
        case 1:
            run();
            break;
        case 2:
            pause();
            break;
        case 3: {
            const int i = chance(13);
            std::uniform_real_distribution<double> value(low[i], high[i]);
            sim->setParameter(names[i], value(random));
            break;
        }
        case 4:
            sim->stepToVisualize(chance(60) - 5);
            break;
        case 5:
            pause();
            sim->resetSimulation();
            break;
        case 6:
            sim->emitCurrentState();
            break;
        case 7:
            ASSERT_EQ(sim->loadConfiguration(chance(2) ? resume : fresh), 1);
            sim->emitCurrentState();
            break;
        case 8:
            if (chance(8) == 0) {
                ASSERT_EQ(sim->loadConfiguration(broken), 0);
            }
            break;
        case 9:
            viewer->holdViewer = true;
            processEventsFor(chance(15));
            viewer->release();
            break;
        case 10: {
            SyncLocker lock(&caMutex);
            const auto vents = sim->getVents();
            const auto rates = sim->getEmissionRates();
            lock.unlock();
            sim->setVentsAndEmissionRates(vents, rates);
            break;
        }
        default:
            break;
        }
        processEventsFor(chance(3));
        if (operations % 300 == 0)
            expectProgress("periodic check");
    }
    expectProgress("end of the soak");
    viewer->release();
    processEventsFor(20);

    std::printf("soak: %ld operations, %zu refreshes, %d grids read, %d stale grids skipped, "
                "%d automatic pauses\n",
                operations, viewer->refreshTimes.size(), viewer->gridsRead, viewer->staleGrids,
                viewer->pausedByMaximum);
    EXPECT_EQ(viewer->badValues, 0) << viewer->badGrids.join(QStringLiteral(", ")).toStdString();
    EXPECT_GT(viewer->refreshTimes.size(), 100u);
    EXPECT_TRUE(sim->stop(10000));
}

} // namespace
