#pragma once

// What the study programs (qorvel-hazard, qorvel-calibrate) share around the
// engine: worker threads by default, the stop signals, and exit statuses.

#include "ensemble/EnsembleEngine.h"

#include <string>

namespace ensemble {

// The machine's cores, shared among the processes an MPI launcher started on it.
int defaultWorkerThreads();

// After this, SIGINT and SIGTERM only raise the stop that stopSignal() reports.
void catchStopSignals();
// The stop signal received, 0 for none.
int stopSignal();
// Forgets a stop, for a process that runs another study after one was
// stopped (the Python module).
void clearStopSignal();

// 0 finished, 1 failed, 130 stopped by SIGINT, 143 by SIGTERM.
int exitStatus(EngineEnd end);

// The bytes of a file, "" when it cannot be read (for a study's fingerprint).
std::string fileText(const std::string &path);

} // namespace ensemble
