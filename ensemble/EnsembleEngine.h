#pragma once

// Runs the members of a study: one member per worker thread in every
// process, handed out on demand by rank 0 (so that a long member never holds
// up the others), their results gathered on rank 0 as they finish, and a
// checkpoint there every few minutes. The study itself (what a member is,
// what to do with its result) lives behind two small interfaces, so that
// hazard maps and calibration share the scheduling, MPI and checkpoints.

#include "ensemble/MemberResult.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ensemble {

class EnsembleProgress;
class Transport;

// A member to run: its id and whatever rank 0 decided for it (a point of a
// parameter search); the hazard maps' members need only their id.
struct Ticket {
    int64_t id = 0;
    std::vector<double> payload;
};

// Runs members on one worker thread; made on that thread, once.
class Worker {
public:
    virtual ~Worker() = default;
    // False when `stop` was raised before the member ended: the member is
    // not finished and its result is dropped.
    virtual bool run(const Ticket &ticket, const std::atomic<bool> &stop, MemberResult &result) = 0;
};

// Rank 0's side of a study. Called from rank 0's main thread only.
class Coordinator {
public:
    enum class Next { Ticket, Wait, Done };
    virtual ~Coordinator() = default;
    // The next member to run; Wait when it depends on results not in yet;
    // Done once nothing is left to hand out.
    virtual Next next(Ticket &ticket) = 0;
    virtual void accept(MemberResult &&result) = 0;
    // Saves what is finished, so that a resumed study skips it.
    virtual bool checkpoint(std::string &error) = 0;
    virtual int64_t finishedMembers() const = 0;
    virtual int64_t totalMembers() const = 0;
    // A coordinator whose members come from threads of its own (a search
    // that decides its next point from the last score) calls `wake` when it
    // has one, so that the engine asks for it at once.
    virtual void setWake(std::function<void()> wake) { (void)wake; }
};

struct EngineOptions {
    int threads = 1;
    double checkpointSeconds = 300;
    // Makes a worker thread's Worker (called on that thread).
    std::function<std::unique_ptr<Worker>()> makeWorker;
    // Polled often: a stop signal arrived.
    std::function<bool()> stopRequested;
    EnsembleProgress *progress = nullptr; // rank 0 only; may be null
    // Rank 0 gives up on a process that holds members and has sent nothing
    // for this long: its members go to the others, and whatever it sends
    // later is ignored. 0: five times the slowest member so far, at least
    // kMinimumRankTimeout, and no limit before the first member is in.
    double rankTimeoutSeconds = 0;
    // Told, on rank 0, of each process given up on ("process 2 sent nothing
    // for 61 s ...").
    std::function<void(int rank, const std::string &why)> rankLost;
};

constexpr double kMinimumRankTimeout = 60;

enum class EngineEnd {
    Finished, // every member handed out came back
    Stopped,  // a stop was requested; rank 0 saved a checkpoint
    Failed,   // `error` says why (a checkpoint could not be written...)
};

// Runs the study on this process. `coordinator` is given on rank 0 only.
EngineEnd runEnsemble(Transport &transport, const EngineOptions &options, Coordinator *coordinator,
                      std::string &error);

} // namespace ensemble
