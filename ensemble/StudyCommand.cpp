/*
 * Shared study-program helpers: a default thread count, a stop flag written by signal handlers,
 * and exit statuses derived from it.
 */
#include "ensemble/StudyCommand.h"

#include "core/InputFile.h"

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <thread>

namespace ensemble {

namespace {

volatile std::sig_atomic_t receivedSignal = 0;

void onStopSignal(int signal)
{
    receivedSignal = signal;
}

} // namespace

int defaultWorkerThreads()
{
    int threads = int(std::thread::hardware_concurrency());
    // 16 cores with 4 local processes give 4 threads each; a count of 0 from either source still
    // yields 1.
    if (const char *local = std::getenv("OMPI_COMM_WORLD_LOCAL_SIZE"))
        threads /= std::max(1, std::atoi(local));
    return std::max(1, threads);
}

void catchStopSignals()
{
    std::signal(SIGINT, onStopSignal);
    std::signal(SIGTERM, onStopSignal);
}

int stopSignal()
{
    return receivedSignal;
}

void clearStopSignal()
{
    receivedSignal = 0;
}

int exitStatus(EngineEnd end)
{
    switch (end) {
    case EngineEnd::Finished:
        return 0;
    case EngineEnd::Failed:
        return 1;
    case EngineEnd::Stopped:
        // 128 plus the signal number, as shells report it: 2 gives 130, anything else gives 143.
        return stopSignal() == SIGINT ? 130 : 143;
    }
    return 1;
}

std::string fileText(const std::string &path)
{
    std::string text;
    std::string error;
    return readWholeFile(path, kMaxWholeFileBytes, text, error) ? text : std::string();
}

} // namespace ensemble
