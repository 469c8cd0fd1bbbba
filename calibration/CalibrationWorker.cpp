/*
 * Gives each run's values a fixed column layout and fills them. CalibrationWorker::run sets up a
 * run from a copy of the base model's vents and emission rates, with the ticket's fitted values
 * applied. It runs the thread's own model and appends the outcomes in the order runColumns names.
 * The index helpers depend on that order, so the two must change together.
 */
#include "calibration/CalibrationWorker.h"

#include "calibration/FitScore.h"
#include "core/CAModel.h"

#include <limits>

namespace calibration {

std::vector<std::string> runColumns(const CalibrationSpec &spec)
{
    std::vector<std::string> columns = {"phase"};
    for (const FittedParameter &parameter : spec.parameters)
        columns.push_back(parameter.key);
    columns.emplace_back(objectiveName(spec.objective));
    for (const char *outcome : {"area_m2", "emitted_volume_m3", "steps", "runout_m"})
        columns.emplace_back(outcome);
    return columns;
}

size_t scoreColumn(const CalibrationSpec &spec)
{
    // Phase sits at 0 and the fitted values follow it. With two parameters the score lands at 3,
    // the emitted volume at 5 and the runout at 7.
    return 1 + spec.parameters.size();
}

size_t emittedVolumeColumn(const CalibrationSpec &spec)
{
    return scoreColumn(spec) + 2;
}

size_t runoutColumn(const CalibrationSpec &spec)
{
    return scoreColumn(spec) + 4;
}

CalibrationWorker::CalibrationWorker(const CalibrationSpec &spec, const CAModel &base,
                                     const std::vector<float> &realThickness)
    : spec_(spec), base_(base), real_(realThickness), model_(base)
{
}

bool CalibrationWorker::run(const ensemble::Ticket &ticket, const std::atomic<bool> &stop,
                            ensemble::MemberResult &result)
{
    ensemble::MemberSetup setup;
    setup.vents = base_.vents;
    setup.emissionTime = base_.emissionTime;
    setup.emissionRates = base_.emissionRates;
    setup.coolingSeconds = spec_.coolingSeconds;
    setup.maxSteps = spec_.maxSteps;
    // payload[0] is the phase, so fitted value i is read from i + 1. The loop stops at whichever
    // runs out first, the parameters or the payload.
    for (size_t i = 0; i < spec_.parameters.size() && i + 1 < ticket.payload.size(); ++i) {
        const double value = ticket.payload[i + 1];
        // The scale multiplies every rate of every record in the setup's copy, leaving base_ as it
        // was. For example, a scale of 1.5 turns a rate of 10 into 15.
        if (spec_.parameters[i].key == kEmissionRateScale) {
            for (EmissionRate &record : setup.emissionRates)
                for (double &rate : record.rates)
                    rate *= value;
        } else {
            setup.parameters.emplace_back(spec_.parameters[i].key, value);
        }
    }
    ensemble::MemberOutcome outcome;
    // When the model does not finish, this returns false and result is left unfilled.
    if (!model_.run(setup, stop, outcome))
        return false;

    // A failed run scores 0, and its area, volume and runout are NaN. Its steps are still
    // recorded.
    const bool failed = outcome.status == ensemble::MemberStatus::Failed;
    result.id = ticket.id;
    result.values = ticket.payload;
    result.values.push_back(failed ? 0.0 : fitScore(outcome.footprint, real_, spec_.objective));
    const double none = std::numeric_limits<double>::quiet_NaN();
    result.values.push_back(failed ? none : outcome.area);
    result.values.push_back(failed ? none : outcome.emittedVolume);
    result.values.push_back(double(outcome.steps));
    result.values.push_back(failed ? none : outcome.runout);
    result.status = outcome.status;
    result.message = outcome.message;
    result.footprint = std::move(outcome.footprint);
    return true;
}

} // namespace calibration
