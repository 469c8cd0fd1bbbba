#include "ensemble/EnsembleEngine.h"

#include "ensemble/ByteCodec.h"
#include "ensemble/EnsembleProgress.h"
#include "ensemble/Transport.h"
#include "ensemble/WorkerPool.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <deque>
#include <map>
#include <thread>

namespace ensemble {

namespace {

// Messages between rank 0 and the others.
enum Tag : int {
    kRequest = 1,  // "send me up to N members": u32 N
    kTickets = 2,  // the members: u32 count, then id and payload of each; none means no more
    kResult = 3,   // one member's result
    kFinished = 4, // a rank has sent its last result
};

using Clock = std::chrono::steady_clock;
// How long the main thread waits for a local result before it looks at the
// other processes' messages again. Each look costs MPI's progress engine a
// turn, so it is not done much more often than members need it.
constexpr std::chrono::milliseconds kPollInterval(2);
// Alone, only local results can wake it.
constexpr std::chrono::milliseconds kAloneInterval(50);
// Members a rank holds beyond one per thread, so that a thread coming free
// starts its next member at once instead of after a round trip to rank 0.
// One: at the end of a study, at most one member per rank waits behind a
// long one.
constexpr int kMembersAhead = 1;

std::vector<unsigned char> encodeTickets(const std::vector<Ticket> &tickets)
{
    ByteWriter out;
    out.u32(uint32_t(tickets.size()));
    for (const Ticket &ticket : tickets) {
        out.i64(ticket.id);
        out.doubles(ticket.payload);
    }
    return std::move(out.bytes());
}

bool decodeTickets(const std::vector<unsigned char> &bytes, std::vector<Ticket> &tickets)
{
    ByteReader in(bytes);
    uint32_t count;
    if (!in.u32(count))
        return false;
    tickets.resize(count);
    for (Ticket &ticket : tickets)
        if (!in.i64(ticket.id) || !in.doubles(ticket.payload))
            return false;
    return in.atEnd();
}

// Rank 0: the coordinator's members go to its own threads and, on request,
// to the other ranks; every result comes back here.
class Leader {
public:
    Leader(Transport &transport, const EngineOptions &options, Coordinator &coordinator, WorkerPool &pool)
        : transport_(transport), options_(options), coordinator_(coordinator), pool_(pool),
          outstanding_(size_t(transport.size())), lastHeard_(size_t(transport.size()), Clock::now()),
          lost_(size_t(transport.size()), false), asking_(size_t(transport.size()), false),
          finished_(size_t(transport.size()), false)
    {
        coordinator_.setWake([&pool] { pool.wake(); });
    }

    ~Leader() { coordinator_.setWake(nullptr); }

    EngineEnd run(std::string &error)
    {
        auto lastCheckpoint = Clock::now();
        for (;;) {
            if (options_.stopRequested && options_.stopRequested()) {
                pool_.stop();
                return coordinator_.checkpoint(error) ? EngineEnd::Stopped : EngineEnd::Failed;
            }
            error = pool_.failure();
            if (!error.empty())
                return EngineEnd::Failed;
            if (!handleMessages(error))
                return EngineEnd::Failed;
            takeLocalResults();
            watchRanks();
            feedLocalThreads();
            serveRequests();
            if (options_.progress)
                options_.progress->update(coordinator_.finishedMembers(), coordinator_.totalMembers());
            if (finished())
                return EngineEnd::Finished;
            if (Clock::now() - lastCheckpoint >= std::chrono::duration<double>(options_.checkpointSeconds)) {
                if (!coordinator_.checkpoint(error))
                    return EngineEnd::Failed;
                lastCheckpoint = Clock::now();
            }
            if (transport_.size() > 1)
                pool_.waitForResult(kPollInterval);
            else
                pool_.waitForResult(kAloneInterval);
        }
    }

private:
    bool handleMessages(std::string &error)
    {
        Message message;
        while (transport_.receive(message)) {
            const size_t from = size_t(message.from);
            if (from >= lost_.size() || lost_[from])
                continue; // its members are someone else's now
            lastHeard_[from] = Clock::now();
            if (message.tag == kRequest) {
                ByteReader in(message.bytes);
                uint32_t wanted = 0;
                if (!in.u32(wanted)) {
                    error = "a damaged request from process " + std::to_string(from);
                    return false;
                }
                requests_.push_back({message.from, int(wanted)});
                asking_[from] = true;
            } else if (message.tag == kResult) {
                ByteReader in(message.bytes);
                MemberResult result;
                if (!readResult(in, result)) {
                    error = "a damaged result from process " + std::to_string(from);
                    return false;
                }
                outstanding_[from].erase(result.id);
                noteWallTime(result);
                coordinator_.accept(std::move(result));
            } else if (message.tag == kFinished) {
                ++ranksFinished_;
                finished_[from] = true;
            }
        }
        return true;
    }

    void takeLocalResults()
    {
        MemberResult result;
        while (pool_.takeResult(result)) {
            --localRunning_;
            noteWallTime(result);
            coordinator_.accept(std::move(result));
        }
    }

    void noteWallTime(const MemberResult &result)
    {
        if (std::isfinite(result.wallSeconds))
            slowest_ = std::max(slowest_, result.wallSeconds);
    }

    // A process that owes an answer and has been silent for too long
    // (stopped, hung, its machine gone) is given up on: its members are
    // handed out again. It owes results while it holds members, and its
    // last word once nothing is left to hand out; a process waiting for
    // members owes nothing.
    void watchRanks()
    {
        double limit = options_.rankTimeoutSeconds;
        if (limit <= 0) {
            if (slowest_ <= 0)
                return; // nothing yet says how long a member takes
            limit = std::max(kMinimumRankTimeout, 5 * slowest_);
        }
        const Clock::time_point now = Clock::now();
        const bool ending = exhausted_ && reissue_.empty();
        for (size_t rank = 1; rank < outstanding_.size(); ++rank) {
            const bool owes = !outstanding_[rank].empty() || (ending && !asking_[rank]);
            if (lost_[rank] || finished_[rank] || !owes)
                continue;
            const double silent = std::chrono::duration<double>(now - lastHeard_[rank]).count();
            if (silent < limit)
                continue;
            lost_[rank] = true;
            const size_t members = outstanding_[rank].size();
            for (auto &entry : outstanding_[rank])
                reissue_.push_back(std::move(entry.second));
            outstanding_[rank].clear();
            if (options_.rankLost)
                options_.rankLost(int(rank), "process " + std::to_string(rank) + " sent nothing for " +
                                                 std::to_string(int(silent)) + " s while it held " +
                                                 std::to_string(members) +
                                                 " members; they are run again by the other processes");
        }
    }

    // False when the coordinator has nothing to hand out now.
    bool nextTicket(Ticket &ticket)
    {
        if (!reissue_.empty()) {
            ticket = std::move(reissue_.front());
            reissue_.pop_front();
            return true;
        }
        if (exhausted_)
            return false;
        const Coordinator::Next next = coordinator_.next(ticket);
        if (next == Coordinator::Next::Done)
            exhausted_ = true;
        return next == Coordinator::Next::Ticket;
    }

    void feedLocalThreads()
    {
        Ticket ticket;
        while (pool_.inHand() < pool_.threads() && nextTicket(ticket)) {
            pool_.push(std::move(ticket));
            ++localRunning_;
        }
    }

    void serveRequests()
    {
        while (!requests_.empty()) {
            auto &[rank, wanted] = requests_.front();
            if (lost_[size_t(rank)]) {
                requests_.pop_front();
                continue;
            }
            std::vector<Ticket> tickets;
            Ticket ticket;
            while (int(tickets.size()) < wanted && nextTicket(ticket))
                tickets.push_back(std::move(ticket));
            // A rank waiting for members of a search that waits on results
            // is answered once there are some.
            if (tickets.empty() && !exhausted_)
                return;
            auto &held = outstanding_[size_t(rank)];
            lastHeard_[size_t(rank)] = Clock::now(); // its silence counts from our answer
            asking_[size_t(rank)] = false;
            for (const Ticket &sent : tickets)
                held[sent.id] = sent;
            transport_.send(rank, kTickets, encodeTickets(tickets));
            requests_.pop_front();
        }
    }

    bool finished() const
    {
        int lost = 0;
        for (bool gone : lost_)
            lost += gone;
        if (!exhausted_ || !reissue_.empty() || localRunning_ > 0 ||
            ranksFinished_ + lost < transport_.size() - 1)
            return false;
        for (const auto &held : outstanding_)
            if (!held.empty())
                return false;
        return true;
    }

    struct Request {
        int rank;
        int wanted;
    };
    Transport &transport_;
    const EngineOptions &options_;
    Coordinator &coordinator_;
    WorkerPool &pool_;
    std::deque<Request> requests_;
    // Per process: the members it holds, when it was last heard from, given up on.
    std::vector<std::map<int64_t, Ticket>> outstanding_;
    std::vector<Clock::time_point> lastHeard_;
    std::vector<bool> lost_;
    std::vector<bool> asking_;   // its request waits for members
    std::vector<bool> finished_; // it sent its last word
    std::deque<Ticket> reissue_; // members of processes given up on
    double slowest_ = 0;         // wall seconds of the slowest member so far
    int localRunning_ = 0;
    int ranksFinished_ = 0;
    bool exhausted_ = false;
};

// Any other rank: asks rank 0 for members whenever it holds fewer than one
// per thread and one ahead, and sends each result back as it comes.
EngineEnd follow(Transport &transport, const EngineOptions &options, WorkerPool &pool, std::string &error)
{
    bool asked = false;
    bool exhausted = false;
    int inHand = 0; // members received and not yet sent back
    for (;;) {
        if (options.stopRequested && options.stopRequested()) {
            pool.stop();
            return EngineEnd::Stopped;
        }
        error = pool.failure();
        if (!error.empty())
            return EngineEnd::Failed;
        Message message;
        while (transport.receive(message)) {
            std::vector<Ticket> tickets;
            if (message.tag != kTickets || !decodeTickets(message.bytes, tickets)) {
                error = "a damaged message from process 0";
                return EngineEnd::Failed;
            }
            asked = false;
            exhausted = tickets.empty();
            for (Ticket &ticket : tickets) {
                pool.push(std::move(ticket));
                ++inHand;
            }
        }
        MemberResult result;
        while (pool.takeResult(result)) {
            ByteWriter out;
            writeResult(out, result);
            transport.send(0, kResult, out.bytes());
            --inHand;
        }
        const int wanted = pool.threads() + kMembersAhead;
        if (!exhausted && !asked && inHand < wanted) {
            ByteWriter out;
            out.u32(uint32_t(wanted - inHand));
            transport.send(0, kRequest, out.bytes());
            asked = true;
        }
        if (exhausted && inHand == 0) {
            transport.send(0, kFinished, {});
            return EngineEnd::Finished;
        }
        pool.waitForResult(kPollInterval);
    }
}

} // namespace

EngineEnd runEnsemble(Transport &transport, const EngineOptions &options, Coordinator *coordinator,
                      std::string &error)
{
    error.clear();
    WorkerPool pool(options.threads < 1 ? 1 : options.threads, options.makeWorker);
    if (transport.rank() == 0) {
        if (!coordinator) {
            error = "rank 0 has no coordinator";
            return EngineEnd::Failed;
        }
        Leader leader(transport, options, *coordinator, pool);
        return leader.run(error);
    }
    return follow(transport, options, pool, error);
}

} // namespace ensemble
