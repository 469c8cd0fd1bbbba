/*
 * Runs members one after another in one set of grids allocated once from the base configuration.
 * prepare restores the base parameters, applies and checks the member's overrides, installs its
 * vents and emission, sets the terrain and resets the run; any problem becomes a Failed outcome.
 * run then steps the automaton, recording the footprint after each step, until the end time, the
 * step cap, a stop request or full solidification. collect turns the footprint grids into the
 * outcome's cell lists and summary numbers.
 */
#include "ensemble/MemberModel.h"

#include "core/Grid.h"
#include "core/ParametersFile.h"
#include "core/VentsFile.h"

#include <algorithm>
#include <cmath>

namespace ensemble {

namespace {

// Once the emission is over, how often (in steps) to look whether any lava
// is still fluid: a member whose lava has all solidified has its final
// deposit, and the rest of its cooling time would change nothing.
constexpr int64_t kSolidCheckSteps = 64;

// Copies every field named in the parameter table through its member pointer (the integer one when
// set, else the number one), plus the cell size and area, so one member's overrides never leak
// into the next.
void copyParameters(const CAModel &from, CAModel &to)
{
    for (const ModelParameter &parameter : kParameterTable) {
        if (parameter.integer)
            to.*parameter.integer = from.*parameter.integer;
        else
            to.*parameter.number = from.*parameter.number;
    }
    to.cellSize = from.cellSize;
    to.cellArea = from.cellArea;
}

} // namespace

MemberModel::MemberModel(const CAModel &base) : base_(base)
{
    model_.ncols = base.ncols;
    model_.nrows = base.nrows;
    model_.allocateGrids();
    // The terrain, as a load leaves it: the lava grids stay untouched zeros
    // and every reset clears only what the last member's flow reached.
    copyGrid(model_.initialAltitude, base.initialAltitude, base.ncols, base.nrows);
    copyGrid(model_.altitude, base.initialAltitude, base.ncols, base.nrows);
    // Members run side by side, one per thread: each steps on its own.
    model_.setStepThreads(1);
}

bool MemberModel::prepare(const MemberSetup &setup, MemberOutcome &outcome)
{
    // Base values first: without this, a parameter the last member overrode would keep that
    // member's value.
    copyParameters(base_, model_);
    for (const auto &[key, value] : setup.parameters) {
        // The use check runs before the range check, and the first non-empty problem is reported;
        // a key that passes both but is refused by setPhysicalParameter gets its own message.
        std::string problem = parameterUseProblem(key, model_.algorithm);
        if (problem.empty())
            problem = parameterRangeProblem(key, value);
        if (!problem.empty() || !setPhysicalParameter(model_, key, value)) {
            outcome.status = MemberStatus::Failed;
            outcome.message = problem.empty() ? key + " is not a physical parameter" : problem;
            return false;
        }
    }
    // Without time passing, the member would never end.
    if (const std::string problem = parameterRangeProblem(parameter::kClock, model_.Pclock);
        !problem.empty()) {
        outcome.status = MemberStatus::Failed;
        outcome.message = problem;
        return false;
    }
    model_.vents = setup.vents;
    model_.emissionTime = setup.emissionTime;
    model_.emissionRates = setup.emissionRates;
    // Any nonzero return is reported as a vent without emission rates.
    if (attachEmissionRates(model_.emissionRates, model_.vents) != 0) {
        outcome.status = MemberStatus::Failed;
        outcome.message = "a vent has no emission rates";
        return false;
    }
    for (const Vent &vent : model_.vents) {
        // A negative base altitude marks a no-data cell, so a vent there is refused like one off
        // the grid.
        if (!model_.cellInGrid(vent.col, vent.row) || base_.initialAltitude[vent.col][vent.row] < 0) {
            outcome.status = MemberStatus::Failed;
            outcome.message = "a vent lies outside the terrain";
            return false;
        }
    }
    // Offsets must cover the whole grid: a 100 by 50 grid needs exactly 5000 values.
    if (setup.terrainOffsets && setup.terrainOffsets->size() != size_t(model_.ncols) * size_t(model_.nrows)) {
        outcome.status = MemberStatus::Failed;
        outcome.message = "the terrain's offsets do not match its grid";
        return false;
    }
    // The terrain is written before resetRun and initFreshStart, and the footprint starts last,
    // from the state they leave.
    setTerrain(setup.terrainOffsets);
    model_.resetRun();
    model_.initFreshStart();
    footprint_.start(model_);
    return true;
}

void MemberModel::setTerrain(const std::vector<double> *offsets)
{
    // Nothing to do when neither this member nor the last one had offsets: the grids still hold
    // the base terrain. Without offsets after a member that had them, the loop below restores the
    // base with a zero offset.
    if (!offsets && !terrainChanged_)
        return;
    for (int c = 0; c < model_.ncols; ++c) {
        for (int r = 0; r < model_.nrows; ++r) {
            const double z = base_.initialAltitude[c][r];
            const double offset = offsets ? (*offsets)[size_t(c) * size_t(model_.nrows) + size_t(r)] : 0.0;
            // No-data cells keep their negative value; others are clamped at 0, so z = 3 with an
            // offset of -5 becomes 0. Both the initial and the current altitude get the same
            // value.
            model_.initialAltitude[c][r] = model_.altitude[c][r] = z < 0 ? z : std::max(0.0, z + offset);
        }
    }
    terrainChanged_ = offsets != nullptr;
}

bool MemberModel::lavaLeft() const
{
    // Only the active window is scanned, the cells lava can have reached.
    for (int c = model_.activeMinCol; c <= model_.activeMaxCol; ++c)
        for (int r = model_.activeMinRow; r <= model_.activeMaxRow; ++r)
            if (model_.thickness[c][r] > 0)
                return true;
    return false;
}

bool MemberModel::run(const MemberSetup &setup, const std::atomic<bool> &stop, MemberOutcome &outcome)
{
    outcome = MemberOutcome();
    // A member refused by prepare is still finished: true, with status Failed and its message.
    if (!prepare(setup, outcome))
        return true;
    // Example: 3600 s of emission and 1800 s of cooling end the member at 5400 simulated seconds.
    const double endTime = model_.emissionDuration + setup.coolingSeconds;
    while (model_.elapsedTime < endTime) {
        // Checked before each step; a stopped member returns without collecting anything.
        if (stop.load(std::memory_order_relaxed))
            return false;
        // Checked before stepping, so exactly maxSteps steps run; the capped member is still
        // collected.
        if (setup.maxSteps > 0 && outcome.steps >= setup.maxSteps) {
            outcome.status = MemberStatus::Capped;
            break;
        }
        model_.currentStep += 1;
        model_.transitionStep();
        footprint_.record(model_);
        ++outcome.steps;
        // The scan for fluid lava runs only after the emission and only at steps 64, 128, and so
        // on, which keeps its cost small beside the steps.
        if (model_.elapsedTime >= model_.emissionDuration && outcome.steps % kSolidCheckSteps == 0 &&
            !lavaLeft())
            break;
    }
    collect(outcome);
    return true;
}

// The footprint within the window (which only grows, so it holds every cell
// lava reached), in ascending cell order.
void MemberModel::collect(MemberOutcome &outcome) const
{
    const CAModel &m = model_;
    outcome.emittedVolume = m.volumeEmitted;
    long long farthest2 = 0; // squared, in cells
    // Arrival times are read only inside the near-flow box; a negative time means lava never
    // reached the cell.
    double **arrival = footprint_.arrivalTimeNearFlow();
    const CellBox &nearFlow = footprint_.nearFlow();
    MemberFootprint &footprint = outcome.footprint;
    for (int c = m.activeMinCol; c <= m.activeMaxCol; ++c) {
        for (int r = m.activeMinRow; r <= m.activeMaxRow; ++r) {
            if (!nearFlow.contains(c, r) || arrival[c][r] < 0)
                continue;
            // A single non-finite deposit fails the whole member and empties its footprint, so no
            // partial list goes out.
            const double deposit = m.thickness[c][r] + m.solidified[c][r];
            if (!std::isfinite(deposit)) {
                outcome.status = MemberStatus::Failed;
                outcome.message =
                    "non-finite lava thickness at column " + std::to_string(c) + ", row " + std::to_string(r);
                outcome.footprint = MemberFootprint();
                return;
            }
            // Column outer, row inner: the indices col * nrows + row come out in ascending order.
            footprint.cells.push_back(uint32_t(c) * uint32_t(m.nrows) + uint32_t(r));
            footprint.thickness.push_back(float(deposit));
            footprint.arrival.push_back(float(arrival[c][r]));
            outcome.maxThickness = std::max(outcome.maxThickness, deposit);
            // The distance to the nearest vent, kept squared. Example: cell (10, 4) with vents at
            // (0, 0) and (6, 1) gives 116 and 25, so 25; runout is cellSize times the square root
            // of the largest such value over all reached cells.
            long long nearest2 = -1;
            for (const Vent &vent : m.vents) {
                const long long dc = c - vent.col;
                const long long dr = r - vent.row;
                const long long d2 = dc * dc + dr * dr;
                if (nearest2 < 0 || d2 < nearest2)
                    nearest2 = d2;
            }
            farthest2 = std::max(farthest2, nearest2);
        }
    }
    // Example: 120 reached cells of 100 m2 each give 12 000 m2.
    outcome.area = double(footprint.cells.size()) * m.cellArea;
    outcome.runout = m.cellSize * std::sqrt(double(farthest2));
    // Checked after the loop, so a non-finite volume fails the member even when every cell was
    // finite.
    if (!std::isfinite(outcome.emittedVolume)) {
        outcome.status = MemberStatus::Failed;
        outcome.message = "the emitted volume is not finite";
        outcome.footprint = MemberFootprint();
    }
}

} // namespace ensemble
