/*
 * Chooses the calibration runs the data cannot tell apart from the best one and summarises how far
 * they spread. acceptRuns makes two passes over the results map. The first finds the highest
 * finite score among usable runs. The second keeps runs scoring within acceptWithin of it whose
 * observed quantities lie within kObservationSigmas uncertainties, and weights each by the product
 * of Gaussian likelihoods. From the kept runs it builds one interval per fitted parameter, then
 * the emitted volume and, when every kept run knows it, the runout, each through intervalOf and
 * weightedQuantile.
 */
#include "calibration/AcceptedSet.h"

#include "calibration/CalibrationWorker.h"
#include "gis/CsvTable.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace calibration {

namespace {

using ensemble::MemberResult;
using ensemble::MemberStatus;

// The accepted runs' values of one column, with their weights.
std::vector<std::pair<double, double>> columnOf(const AcceptedSet &set, size_t column, size_t weightColumn)
{
    // Pairs come out in the map's id order, and weightedQuantile sorts its own copy, so that order
    // never matters. The weight is at weightColumn because acceptRuns appended it after the run
    // columns.
    std::vector<std::pair<double, double>> values;
    for (const auto &[id, run] : set.runs)
        values.emplace_back(run.values[column], run.values[weightColumn]);
    return values;
}

AcceptedInterval intervalOf(const std::string &key, std::vector<std::pair<double, double>> values,
                            double best)
{
    // lowest and highest start at plus and minus infinity so that the first value replaces both;
    // acceptRuns calls this only once at least one run is accepted.
    AcceptedInterval interval;
    interval.key = key;
    interval.best = best;
    interval.lowest = std::numeric_limits<double>::infinity();
    interval.highest = -interval.lowest;
    for (const auto &[value, weight] : values) {
        interval.lowest = std::min(interval.lowest, value);
        interval.highest = std::max(interval.highest, value);
    }
    // The vector is copied into the first two quantile calls and moved into the last, so one copy
    // is spared.
    interval.q10 = weightedQuantile(values, 0.1);
    interval.q50 = weightedQuantile(values, 0.5);
    interval.q90 = weightedQuantile(std::move(values), 0.9);
    // Set to NaN here and overwritten only in acceptRuns' parameter loop, so the volume and runout
    // intervals keep NaN and intervalsJson leaves span_of_range out for them.
    interval.spanOfRange = std::numeric_limits<double>::quiet_NaN();
    return interval;
}

std::string percent(double fraction)
{
    // Rounded to a whole number before formatting: a span of 0.634 is passed on as 63.
    return gis::formatNumber(std::round(fraction * 100)) + " %";
}

// An observation of the study file and where runs hold what it measured.
struct Observed {
    // A reference into the spec, so an Observed must not outlive the CalibrationSpec it was made
    // from.
    const Observation &observation;
    size_t column;
    const char *what; // for messages: "volume (V ± U m3)"
    const char *unit;
};

// Volume first, then runout: the weighting loop and the empty-set warning both walk them in this
// order.
std::vector<Observed> observationsOf(const CalibrationSpec &spec)
{
    std::vector<Observed> observed;
    if (spec.emittedVolume)
        observed.push_back({*spec.emittedVolume, emittedVolumeColumn(spec), "volume", "m3"});
    if (spec.runout)
        observed.push_back({*spec.runout, runoutColumn(spec), "runout", "m"});
    return observed;
}

std::string describe(const Observed &observed)
{
    return "observed " + std::string(observed.what) + " (" + gis::formatNumber(observed.observation.value) +
           " ± " + gis::formatNumber(observed.observation.uncertainty) + " " + observed.unit + ")";
}

} // namespace

std::vector<std::string> acceptedColumns(const CalibrationSpec &spec)
{
    std::vector<std::string> columns = runColumns(spec);
    columns.emplace_back("weight");
    return columns;
}

// Sorting pairs orders them by value, then by weight. Example: (3,1), (1,1), (2,2) sort to (1,1),
// (2,2), (3,1) with total 4. q = 0.5 needs a cumulative weight of 2: it is 1 after value 1 and 3
// after value 2, so 2 is returned. q = 0.1 needs 0.4 and returns 1.
double weightedQuantile(std::vector<std::pair<double, double>> valueAndWeight, double q)
{
    if (valueAndWeight.empty())
        return 0;
    // Ties in value are ordered by weight so that the result never depends
    // on the order the runs came in.
    std::sort(valueAndWeight.begin(), valueAndWeight.end());
    double total = 0;
    for (const auto &entry : valueAndWeight)
        total += entry.second;
    // Summed in the same order as the total, so that q = 1 reaches the last value.
    double cumulative = 0;
    for (const auto &[value, weight] : valueAndWeight) {
        cumulative += weight;
        if (cumulative >= q * total)
            return value;
    }
    // Reached only when no cumulative sum reaches q * total, for instance with q above 1 or a NaN
    // weight; the largest value is returned then.
    return valueAndWeight.back().first;
}

AcceptedSet acceptRuns(const CalibrationSpec &spec, const std::map<int64_t, MemberResult> &results)
{
    AcceptedSet set;
    const size_t score = scoreColumn(spec);
    const size_t volume = emittedVolumeColumn(spec);
    const size_t runout = runoutColumn(spec);
    const size_t columns = runColumns(spec).size();
    const std::vector<Observed> observations = observationsOf(spec);
    // A run counts only if it did not fail, carries at least every run column (so every index
    // below columns is in bounds), and has a finite score.
    const auto usable = [&](const MemberResult &run) {
        return run.status != MemberStatus::Failed && run.values.size() >= columns &&
               std::isfinite(run.values[score]);
    };

    bool any = false;
    for (const auto &[id, run] : results) {
        if (!usable(run))
            continue;
        // The first usable run seeds bestScore, so a negative score is not compared against the
        // default 0.
        set.bestScore = any ? std::max(set.bestScore, run.values[score]) : run.values[score];
        any = true;
    }
    // With no usable run the set keeps both scores at 0 and has no runs, intervals or warnings.
    if (!any)
        return set;
    // Example: a best score of 0.82 with acceptWithin 0.05 gives 0.77. A run scoring exactly 0.77
    // is kept, since only scores below it are skipped.
    set.lowestScore = set.bestScore - spec.acceptWithin;

    int64_t bestId = -1;
    // This counts runs, not quantities: the loop below stops at a run's first non-finite value.
    int64_t unknown = 0; // runs that do not know an observed quantity
    for (const auto &[id, run] : results) {
        if (!usable(run) || run.values[score] < set.lowestScore)
            continue;
        // Starts at 1, so a spec without observations gives every kept run weight 1.
        double weight = 1;
        bool near = true;
        for (const Observed &observed : observations) {
            const double value = run.values[observed.column];
            if (!std::isfinite(value)) {
                ++unknown;
                near = false;
                break;
            }
            // Example: observed 1e6 ± 2e5 and a run value of 1.3e6 give z = 1.5, which is kept
            // with a factor of exp(-1.125), about 0.32. A value of 1.5e6 gives z = 2.5 and is
            // refused.
            const double z = (value - observed.observation.value) / observed.observation.uncertainty;
            // Written as a negated <=, so a NaN z, as from 0/0 with a zero uncertainty, is refused
            // along with an infinite one.
            if (!(std::fabs(z) <= kObservationSigmas)) {
                near = false;
                break;
            }
            weight *= std::exp(-0.5 * z * z);
        }
        if (!near)
            continue;
        MemberResult accepted;
        accepted.id = id;
        accepted.status = run.status;
        accepted.message = run.message;
        accepted.wallSeconds = run.wallSeconds;
        // Only the run columns are copied, and the footprint is not. The weight then sits at index
        // columns.
        accepted.values.assign(run.values.begin(), run.values.begin() + long(columns));
        accepted.values.push_back(weight);
        // The highest score, the lowest id among equals (the map is in id order).
        if (bestId < 0 || run.values[score] > set.runs.at(bestId).values[score])
            bestId = id;
        set.runs.emplace(id, std::move(accepted));
    }

    if (unknown > 0)
        set.warnings.push_back(std::to_string(unknown) +
                               " runs resumed from an older checkpoint do not know their runout and were not "
                               "accepted; start the calibration again in another folder to weigh them");
    // Every run that passed the score test was refused on an observation or an unknown value.
    // Several observations are joined with " and of the ".
    if (set.runs.empty()) {
        std::string observed;
        for (const Observed &o : observations)
            observed += (observed.empty() ? "" : " and of the ") + describe(o);
        // The verb reads "emits" only when the emitted volume is the single observation.
        const bool one = observations.size() == 1;
        set.warnings.push_back("no run scoring within " + gis::formatNumber(spec.acceptWithin) +
                               " of the best " +
                               (one && observations[0].column == volume ? "emits" : "comes") + " within " +
                               gis::formatNumber(kObservationSigmas) + " uncertainties of the " + observed +
                               ", so no interval is given: the model, the ranges or the " +
                               (one ? "observation is" : "observations are") + " at fault");
        return set;
    }

    const MemberResult &best = set.runs.at(bestId);
    // The weight's index equals the number of run columns, because it was appended right after
    // them.
    const size_t weight = columns;
    for (size_t j = 0; j < spec.parameters.size(); ++j) {
        const FittedParameter &parameter = spec.parameters[j];
        // Parameter j is read at column j + 1, as saveBest and writeSummary also read it.
        AcceptedInterval interval =
            intervalOf(parameter.key, columnOf(set, j + 1, weight), best.values[j + 1]);
        // Example: accepted values from 0.2 to 0.8 over a fitted range of [0, 1] give 0.6, which
        // is above kUnconstrainedSpan and so warns.
        interval.spanOfRange = (interval.highest - interval.lowest) / (parameter.highest - parameter.lowest);
        if (interval.spanOfRange > kUnconstrainedSpan)
            set.warnings.push_back(parameter.key + ": the " + std::to_string(set.runs.size()) +
                                   " accepted runs span " + percent(interval.spanOfRange) +
                                   " of its range [" + gis::formatNumber(parameter.lowest) + ", " +
                                   gis::formatNumber(parameter.highest) + "]: not constrained by the data");
        set.intervals.push_back(std::move(interval));
    }
    set.intervals.push_back(
        intervalOf(kEmittedVolumeColumn, columnOf(set, volume, weight), best.values[volume]));
    // With a runout observation every accepted run already has a finite runout. Without one, a
    // single unknown runout leaves the runout interval out for all runs.
    const bool runoutsKnown = std::all_of(set.runs.begin(), set.runs.end(), [&](const auto &entry) {
        return std::isfinite(entry.second.values[runout]);
    });
    if (runoutsKnown)
        set.intervals.push_back(
            intervalOf(kRunoutColumn, columnOf(set, runout, weight), best.values[runout]));
    return set;
}

} // namespace calibration
