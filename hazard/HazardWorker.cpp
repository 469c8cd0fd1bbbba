/*
 * Runs one hazard member per ticket on the thread's own MemberModel. drawMember turns the ticket
 * id into a vent, an eruption and parameters, and run passes them to the model as a one-vent
 * setup. The drawn numbers and the results land in result.values in the order memberColumns names
 * them.
 */
#include "hazard/HazardWorker.h"
#include "hazard/MemberDraws.h"
#include "hazard/TerrainNoise.h"

#include <cmath>
#include <limits>

namespace hazard {

std::vector<std::string> memberColumns(const HazardSpec &spec)
{
    // This order must match the pushes in run: the six drawn values, then the parameters, then
    // calibration_run only when there is a calibration, then the five outcomes.
    std::vector<std::string> columns = {"vent",       "vent_x",   "vent_y", "effusion_rate_m3_s",
                                        "duration_s", "volume_m3"};
    for (const ParameterDraw &parameter : spec.parameters)
        columns.push_back(parameter.key);
    if (spec.accepted)
        columns.emplace_back("calibration_run");
    for (const char *outcome : {"emitted_volume_m3", "area_m2", "runout_m", "max_thickness_m", "steps"})
        columns.emplace_back(outcome);
    return columns;
}

HazardWorker::HazardWorker(const HazardSpec &spec, const std::vector<CandidateVent> &vents,
                           const CAModel &base)
    : spec_(spec), vents_(vents), base_(base), model_(base)
{
}

bool HazardWorker::run(const ensemble::Ticket &ticket, const std::atomic<bool> &stop,
                       ensemble::MemberResult &result)
{
    // The draw depends only on the seed and the id, so rerunning an id gives the same member.
    const MemberDraw draw = drawMember(spec_, vents_, ticket.id);
    const CandidateVent &vent = vents_[size_t(draw.vent)];
    result.id = ticket.id;
    result.values = {double(draw.vent), vent.x, vent.y, draw.effusionRate, draw.duration, draw.volume};
    result.values.insert(result.values.end(), draw.parameters.begin(), draw.parameters.end());
    if (spec_.accepted)
        result.values.push_back(double(draw.acceptedRun));

    ensemble::MemberOutcome outcome;
    // A draw with a problem is recorded as a failed member, and the model is not run.
    if (!draw.problem.empty()) {
        outcome.status = ensemble::MemberStatus::Failed;
        outcome.message = draw.problem;
    } else {
        ensemble::MemberSetup setup;
        for (size_t i = 0; i < spec_.parameters.size(); ++i)
            setup.parameters.emplace_back(spec_.parameters[i].key, draw.parameters[i]);
        Vent cell;
        cell.col = vent.col;
        cell.row = vent.row;
        // The single vent carries id 1, which the emission rate below refers to.
        cell.id = 1;
        setup.vents = {cell};
        setup.emissionTime = draw.emissionTime;
        setup.emissionRates = {EmissionRate{1, draw.rates}};
        setup.coolingSeconds = spec_.coolingSeconds;
        setup.maxSteps = spec_.maxSteps;
        std::vector<double> offsets;
        if (spec_.terrainUncertainty) {
            // offsets is a local and setup keeps only its address; it lives until model_.run
            // returns.
            offsets = terrainOffsets(*spec_.terrainUncertainty, spec_.seed, ticket.id, base_.ncols,
                                     base_.nrows, base_.cellSize);
            setup.terrainOffsets = &offsets;
        }
        // When this returns false, result holds the draws but no outcome or status.
        if (!model_.run(setup, stop, outcome))
            return false;
    }
    const bool failed = outcome.status == ensemble::MemberStatus::Failed;
    const double none = std::numeric_limits<double>::quiet_NaN();
    // Failed members get NaN for the four measures, so the table shows no number for them; steps
    // is kept as counted.
    for (double value : {outcome.emittedVolume, outcome.area, outcome.runout, outcome.maxThickness})
        result.values.push_back(failed ? none : value);
    result.values.push_back(double(outcome.steps));
    result.status = outcome.status;
    result.message = outcome.message;
    result.footprint = std::move(outcome.footprint);
    return true;
}

} // namespace hazard
