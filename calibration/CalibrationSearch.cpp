/*
 * Drives a calibration from rank 0. It hands out tickets for the Latin hypercube start runs in id
 * order, and once every start run has a result it starts one thread per refinement, each running
 * NLopt's Nelder-Mead over the unit cube. Each objective call on a refinement thread queues a
 * ticket in requests_, calls wake_, and blocks on scored_ until accept stores the run with that
 * id; meanwhile next serves the queued tickets to the engine. mutex_ guards results_, requests_,
 * bestId_, stopping_ and the finished flags. The destructor raises stopping_ so that blocked
 * refinements return and can be joined.
 */
#include "calibration/CalibrationSearch.h"

#include "calibration/CalibrationWorker.h"
#include "ensemble/Checkpoint.h"
#include "ensemble/Distribution.h"

#include <nlopt.h>

#include <algorithm>
#include <filesystem>
#include <limits>
#include <numeric>

namespace calibration {

namespace {

// Streams of the Latin hypercube's draws (see ensemble::uniformDraw): the
// strata's order per parameter, and the place within each stratum.
constexpr uint32_t kStrataStream = 1000;
constexpr uint32_t kJitterStream = 2000;

// The first simplex spans a tenth of every range around the start point.
constexpr double kInitialStep = 0.1;

// Returns `runs` points in [0, 1) per dimension. For each parameter a shuffled permutation gives
// run i the stratum strata[i], and a jitter draw places it inside that stratum: point = (stratum +
// jitter) / runs, so runs = 4, stratum 2 and jitter 0.5 give 0.625. Every draw is addressed by
// (seed, index, stream, parameter) rather than taken in sequence.
std::vector<std::vector<double>> latinHypercube(int64_t runs, size_t dimensions, uint64_t seed)
{
    std::vector<std::vector<double>> points(static_cast<size_t>(runs), std::vector<double>(dimensions));
    std::vector<int64_t> strata(static_cast<size_t>(runs));
    for (size_t j = 0; j < dimensions; ++j) {
        std::iota(strata.begin(), strata.end(), 0);
        // Fisher-Yates, each swap from its own counter.
        for (int64_t i = runs - 1; i > 0; --i) {
            const double u = ensemble::uniformDraw(seed, i, kStrataStream, uint32_t(j));
            // The min keeps the swap index within [0, i] even if u * (i + 1) reaches i + 1 through
            // rounding; for example i = 3 and u = 0.6 pick slot 2.
            std::swap(strata[size_t(i)], strata[size_t(std::min<int64_t>(i, int64_t(u * double(i + 1))))]);
        }
        for (int64_t i = 0; i < runs; ++i) {
            const double jitter = ensemble::uniformDraw(seed, i, kJitterStream, uint32_t(j));
            points[size_t(i)][j] = (double(strata[size_t(i)]) + jitter) / double(runs);
        }
    }
    return points;
}

// Reaches the static objective through NLopt's data pointer and lives on refine's stack for the
// whole nlopt_optimize call; it holds the optimizer so that objective can force a stop.
struct RefinementContext {
    CalibrationSearch *search;
    void *refinement;
    nlopt_opt optimizer;
};

} // namespace

// The start points are fixed here, so next and startRefinements index the same points; spec_ is a
// reference, so the spec must outlive the search.
CalibrationSearch::CalibrationSearch(const CalibrationSpec &spec, const std::string &folder,
                                     const ensemble::StudyIdentity &identity)
    : spec_(spec), folder_(folder), identity_(identity),
      startPoints_(latinHypercube(spec.startRuns, spec.parameters.size(), spec.seed))
{
}

// stopping_ is set under the lock before notifying, so a refinement blocked in evaluate sees it in
// its wait predicate, returns with stopped set, force-stops NLopt and ends its thread, which can
// then be joined.
CalibrationSearch::~CalibrationSearch()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    scored_.notify_all();
    for (auto &refinement : refinements_)
        if (refinement->thread.joinable())
            refinement->thread.join();
}

std::string CalibrationSearch::checkpointPath() const
{
    return (std::filesystem::path(folder_) / "checkpoint.bin").string();
}

// Each checkpointed run goes through accept, so bestId_ and the footprints follow the same rule as
// for live runs; resumed_ counts what was loaded.
bool CalibrationSearch::resume(std::string &error)
{
    std::map<int64_t, ensemble::MemberResult> read;
    if (!ensemble::readCheckpoint(checkpointPath(), identity_, read, error))
        return false;
    const size_t columns = runColumns(spec_).size();
    for (auto &[id, result] : read) {
        // A checkpoint written before runs recorded their runout lacks the
        // last column: the runout of those runs is unknown.
        if (result.values.size() + 1 == columns)
            result.values.push_back(std::numeric_limits<double>::quiet_NaN());
        // This check comes after the padding, so a row short by exactly one column is kept with a
        // NaN runout, while a row short by two columns is rejected.
        if (id < 0 || id >= spec_.budget || result.values.size() != columns) {
            error = checkpointPath() + ": the checkpoint holds runs this calibration does not have";
            return false;
        }
        accept(std::move(result));
    }
    resumed_ = int64_t(results_.size());
    return true;
}

std::vector<double> CalibrationSearch::valuesAt(const std::vector<double> &unit) const
{
    std::vector<double> values(spec_.parameters.size());
    for (size_t j = 0; j < values.size(); ++j) {
        const FittedParameter &p = spec_.parameters[j];
        // A linear map with the unit coordinate clamped first: range [20, 400] and unit 0.5 give
        // 210.
        values[j] = p.lowest + std::clamp(unit[j], 0.0, 1.0) * (p.highest - p.lowest);
    }
    return values;
}

ensemble::Ticket CalibrationSearch::ticketFor(int64_t id, int phase, const std::vector<double> &unit) const
{
    ensemble::Ticket ticket;
    ticket.id = id;
    // The payload holds the phase first (0 for start runs, 1 and up for refinements) and then the
    // fitted values in spec_.parameters order.
    ticket.payload.push_back(double(phase));
    for (double value : valuesAt(unit))
        ticket.payload.push_back(value);
    return ticket;
}

double CalibrationSearch::scoreOf(const ensemble::MemberResult &result) const
{
    // The score follows the phase and the parameter values, so with three parameters it is
    // values[4]; a row too short to hold it scores 0.
    const size_t at = 1 + spec_.parameters.size();
    return at < result.values.size() ? result.values[at] : 0.0;
}

bool CalibrationSearch::startRunsDone() const
{
    // The caller holds mutex_.
    for (int64_t id = 0; id < spec_.startRuns; ++id)
        if (!results_.count(id))
            return false;
    return true;
}

// Order: unstarted start ids (ids already resumed are skipped), then Wait until every start result
// is in, then the queued refinement requests, and Done only once every refinement has finished and
// the queue is empty. With no refinements, Done follows the start runs.
ensemble::Coordinator::Next CalibrationSearch::next(ensemble::Ticket &ticket)
{
    std::unique_lock<std::mutex> lock(mutex_);
    while (nextStart_ < spec_.startRuns && results_.count(nextStart_))
        ++nextStart_;
    if (nextStart_ < spec_.startRuns) {
        ticket = ticketFor(nextStart_, 0, startPoints_[size_t(nextStart_)]);
        ++nextStart_;
        return Next::Ticket;
    }
    if (!refining_) {
        // The refinements start from the best start runs: all must be in.
        if (!startRunsDone())
            return Next::Wait;
        refining_ = true;
        // startRefinements locks mutex_ itself, and std::mutex is not recursive, so keeping the
        // lock here would deadlock; refining_ is already true, so this branch runs only once.
        lock.unlock();
        startRefinements();
        lock.lock();
    }
    if (!requests_.empty()) {
        ticket = std::move(requests_.front());
        requests_.pop_front();
        return Next::Ticket;
    }
    for (const auto &refinement : refinements_)
        if (!refinement->finished)
            return Next::Wait;
    return Next::Done;
}

void CalibrationSearch::startRefinements()
{
    const int64_t left = spec_.budget - spec_.startRuns;
    // No refinement is made when the start runs use the whole budget; refinements_ then stays
    // empty and next returns Done.
    if (left <= 0 || spec_.localSearches < 1)
        return;
    std::vector<int64_t> ranked(size_t(spec_.startRuns));
    std::iota(ranked.begin(), ranked.end(), 0);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Ranks the start ids by score, best first. stable_sort keeps lower ids first among equal
        // scores, matching best's tie rule, and results_.at finds every start id because next
        // checked startRunsDone first.
        std::stable_sort(ranked.begin(), ranked.end(), [&](int64_t a, int64_t b) {
            return scoreOf(results_.at(a)) > scoreOf(results_.at(b));
        });
    }
    // count is at most the remaining budget, so every refinement gets at least one run.
    const int64_t count = std::min<int64_t>({int64_t(spec_.localSearches), spec_.startRuns, left});
    int64_t firstId = spec_.startRuns;
    for (int64_t j = 0; j < count; ++j) {
        auto refinement = std::make_unique<Refinement>();
        refinement->phase = int(j + 1);
        refinement->start = startPoints_[size_t(ranked[size_t(j)])];
        // Shares out the ids in contiguous blocks: with startRuns 60, left 7 and count 3 the
        // budgets are 3, 2 and 2, with ids 60-62, 63-64 and 65-66.
        refinement->budget = left / count + (j < left % count ? 1 : 0);
        refinement->firstId = firstId;
        firstId += refinement->budget;
        refinements_.push_back(std::move(refinement));
    }
    for (auto &refinement : refinements_) {
        Refinement *r = refinement.get();
        // The raw pointer stays valid because the unique_ptr in refinements_ owns the Refinement
        // until the destructor has joined the thread.
        r->thread = std::thread([this, r] { refine(*r); });
    }
}

// Maximises the score over [0, 1] per parameter, starting at the ranked start point. If
// nlopt_create fails, the refinement is marked finished without using any of its ids.
void CalibrationSearch::refine(Refinement &refinement)
{
    const unsigned dimensions = unsigned(spec_.parameters.size());
    nlopt_opt optimizer = nlopt_create(NLOPT_LN_NELDERMEAD, dimensions);
    if (optimizer) {
        RefinementContext context{this, &refinement, optimizer};
        const std::vector<double> lower(dimensions, 0.0);
        const std::vector<double> upper(dimensions, 1.0);
        const std::vector<double> step(dimensions, kInitialStep);
        nlopt_set_lower_bounds(optimizer, lower.data());
        nlopt_set_upper_bounds(optimizer, upper.data());
        nlopt_set_initial_step(optimizer, step.data());
        nlopt_set_max_objective(optimizer, &CalibrationSearch::objective, &context);
        // The budget ends the search: a score that stops improving does not.
        nlopt_set_maxeval(optimizer, int(std::min<int64_t>(refinement.budget, 1 << 30)));
        std::vector<double> x = refinement.start;
        double best = 0;
        // The result and `best` are not read: the runs are recorded through accept in results_.
        nlopt_optimize(optimizer, x.data(), &best);
        nlopt_destroy(optimizer);
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        refinement.finished = true;
    }
    scored_.notify_all();
}

// Derivative-free, so the gradient is ignored. Once the budget is spent it returns 0 and stops
// NLopt without issuing a run, so a refinement never takes an id beyond its block.
double CalibrationSearch::objective(unsigned n, const double *x, double *, void *data)
{
    auto *context = static_cast<RefinementContext *>(data);
    auto &refinement = *static_cast<Refinement *>(context->refinement);
    if (refinement.used >= refinement.budget) {
        nlopt_force_stop(context->optimizer);
        return 0;
    }
    bool stopped = false;
    const double score = context->search->evaluate(refinement, std::vector<double>(x, x + n), stopped);
    if (stopped)
        nlopt_force_stop(context->optimizer);
    return score;
}

double CalibrationSearch::evaluate(Refinement &refinement, const std::vector<double> &unit, bool &stopped)
{
    // Ids follow this refinement's call order, and only this thread touches used. Because the path
    // depends only on the scores returned, a resumed search meets the same ids, finds them in
    // results_ and gets the same scores without new runs.
    const int64_t id = refinement.firstId + refinement.used++;
    std::unique_lock<std::mutex> lock(mutex_);
    // A resumed search finds its finished runs here and goes on as before.
    if (!results_.count(id)) {
        requests_.push_back(ticketFor(id, refinement.phase, unit));
        // wake_ is called with mutex_ held, so the callback must not call back into the locked
        // methods of this object.
        if (wake_)
            wake_();
        scored_.wait(lock, [&] { return stopping_ || results_.count(id) > 0; });
    }
    stopped = stopping_;
    const auto found = results_.find(id);
    // When the wait ended through stopping_ with no result, the score is 0.
    return found == results_.end() ? 0.0 : scoreOf(found->second);
}

void CalibrationSearch::accept(ensemble::MemberResult &&result)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const int64_t id = result.id;
        const double score = scoreOf(result);
        const auto current = results_.find(bestId_);
        // The best has the highest score and the lowest id among equals: if runs 5 and 3 both
        // score 0.8, run 3 wins whatever the order of arrival.
        const bool better = current == results_.end() || score > scoreOf(current->second) ||
                            (score == scoreOf(current->second) && id < bestId_);
        // Only the best run's footprint is kept, for the fit picture.
        if (better) {
            if (current != results_.end())
                current->second.footprint = ensemble::MemberFootprint();
            bestId_ = id;
        } else {
            result.footprint = ensemble::MemberFootprint();
        }
        results_[id] = std::move(result);
    }
    // All waiters wake and each rechecks its own id.
    scored_.notify_all();
}

void CalibrationSearch::setWake(std::function<void()> wake)
{
    std::lock_guard<std::mutex> lock(mutex_);
    wake_ = std::move(wake);
}

const ensemble::MemberResult *CalibrationSearch::best() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = results_.find(bestId_);
    // The pointer points into results_; a later accept can clear that run's footprint.
    return found == results_.end() ? nullptr : &found->second;
}

int64_t CalibrationSearch::finishedMembers() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return int64_t(results_.size());
}

bool CalibrationSearch::checkpoint(std::string &error)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Written under the lock so the checkpoint sees a consistent results_.
        if (!ensemble::writeCheckpoint(checkpointPath(), identity_, results_, error))
            return false;
    }
    // Called after unlocking, because the writer may call best(), which locks mutex_; false marks
    // the outputs as partial.
    return !writeOutputs_ || writeOutputs_(false, error);
}

} // namespace calibration
