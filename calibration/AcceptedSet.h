#pragma once

// The runs of a calibration that the data cannot tell from its best: those
// scoring within spec.acceptWithin of the best score and, when the study
// file gives the erupted volume or the runout, within two uncertainties of
// each.
// One best point hides that a footprint often fits as well with more lava
// and a stiffer flow as with less lava and a more fluid one; the accepted
// set, its ranges and quantiles state that spread (doc/calibration-spec.md).

#include "calibration/CalibrationSpec.h"
#include "ensemble/MemberResult.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace calibration {

// The name of the emitted volume among the intervals, as runs.csv calls it.
inline const std::string kEmittedVolumeColumn = "emitted_volume_m3";
// The runout's.
inline const std::string kRunoutColumn = "runout_m";

// An accepted run is weighed by each observation's Gaussian likelihood,
// exp(-z^2 / 2) with z = (value - observed) / uncertainty, and refused beyond
// this many uncertainties of any (where about 95 % of a Gaussian error lies).
constexpr double kObservationSigmas = 2;

// A parameter the accepted runs spread over more than this fraction of its
// range is not constrained by the data.
constexpr double kUnconstrainedSpan = 0.5;

struct AcceptedInterval {
    std::string key;   // a fitted key, kEmittedVolumeColumn or kRunoutColumn
    double best = 0;   // the value of the highest-scoring accepted run
    double lowest = 0; // the accepted range
    double highest = 0;
    double q10 = 0; // weighted quantiles of the accepted runs
    double q50 = 0;
    double q90 = 0;
    // (highest - lowest) over the fitted range; not a number for the volume
    // and the runout, which have no range of their own.
    double spanOfRange = 0;
};

struct AcceptedSet {
    double bestScore = 0;   // of every run
    double lowestScore = 0; // the score a run needs: bestScore - acceptWithin
    // The accepted runs' values as runs.csv holds them, then their weight
    // (1 without observations); no footprints.
    std::map<int64_t, ensemble::MemberResult> runs;
    // The fitted parameters in the study's order, then the emitted volume
    // and the runout (left out when a run resumed from an older checkpoint
    // does not know it); empty when no run is accepted.
    std::vector<AcceptedInterval> intervals;
    std::vector<std::string> warnings; // unconstrained parameters, or why none was accepted
};

// Over the runs that did not fail; an empty set when every run failed.
AcceptedSet acceptRuns(const CalibrationSpec &spec, const std::map<int64_t, ensemble::MemberResult> &results);

// accepted.csv's columns: runs.csv's, then "weight".
std::vector<std::string> acceptedColumns(const CalibrationSpec &spec);

// The smallest value whose cumulative weight, in ascending order of value,
// reaches q of the total (q in [0, 1]): an observed value, never an
// interpolation between two. 0 for no value.
double weightedQuantile(std::vector<std::pair<double, double>> valueAndWeight, double q);

} // namespace calibration
