#pragma once

// A calibration as its JSON file describes it: the configuration and the
// mapped flow to fit, the parameters to vary with their ranges, the
// objective, the number of runs and a seed.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace calibration {

// The scale applied to every emission rate of the configuration, fitted like
// a parameter under this key.
inline const std::string kEmissionRateScale = "emission_rate_scale";

struct FittedParameter {
    std::string key; // a physical key of the parameters file, or kEmissionRateScale
    double lowest = 0;
    double highest = 0; // > lowest
};

enum class Objective {
    E1, // sqrt(|R ∩ S| / |R ∪ S|) over cells
    E2, // sqrt(sum min(tR, tS) / sum max(tR, tS)): the same, weighed by thickness
};

// The start runs' points are drawn before the first run and every run's
// values are kept for runs.csv and the checkpoint, about a hundred bytes a
// run: a larger budget would take gigabytes before the first run ends, and
// runs of a simulation each could never all be made.
constexpr int64_t kMaxBudget = 1000000;

// Runs scoring within this much of the best are accepted (doc/calibration-spec.md
// says why 0.02): about 4 % of the union's cells, what a mapped outline a cell
// off along its margin costs a flow some fifty cells wide.
constexpr double kDefaultAcceptWithin = 0.02;

// A measured quantity with its standard uncertainty, both in the run's units.
struct Observation {
    double value = 0;
    double uncertainty = 0; // > 0
};

struct CalibrationSpec {
    std::string specPath;      // the file, for messages; paths in it are relative to its folder
    std::string configuration; // a .cfg (or a base name), resolved
    std::string realEvent;     // resolved; "" for the configuration's own real-event grid
    // Physical parameters in the parameters file's order, then the emission
    // rate scale when it is fitted.
    std::vector<FittedParameter> parameters;
    Objective objective = Objective::E1;
    int64_t budget = 0;    // runs in all, 1..kMaxBudget
    int64_t startRuns = 0; // the Latin hypercube's runs, 1..budget (default: half the budget, at least 1)
    int localSearches = 2; // local refinements from the best start points (default 2, at most the start runs)
    double coolingSeconds = 0; // run on after the emission ends
    int64_t maxSteps = 0;      // the cap; 0 for none
    uint64_t seed = 0;
    double acceptWithin = kDefaultAcceptWithin; // in score, (0, 1]
    // The erupted volume, m3, when the study file gives it: runs far from it
    // are not accepted, the others weighed by how near they come.
    std::optional<Observation> emittedVolume;
    // The mapped flow's runout, m, from the vent to its farthest point, when
    // the study file gives it: it tells a long thin flow from a short wide
    // one of the same area, which a footprint's score weighs alike.
    std::optional<Observation> runout;
};

// Reads and checks the file. On failure `error` is one line naming the key
// ("fit.json: parameters.Pcool: the range needs two numbers, lowest first").
// Relative paths start from `pathsFrom` when given, else the file's folder.
bool readCalibrationSpec(const std::string &path, CalibrationSpec &spec, std::string &error,
                         const std::string &pathsFrom = "");

// Fails, naming the key, for a fitted parameter that the configuration's
// outflow rule `algorithm` does not read.
bool checkParametersUsed(const CalibrationSpec &spec, int32_t algorithm, std::string &error);

} // namespace calibration
