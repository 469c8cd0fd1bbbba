// The study file of a calibration: a JSON object (doc/calibration-spec.md for users).
//
//   {
//     "configuration": "../maunga_whau/maunga_whau_000000000000.cfg",
//     "real_event": "real_event.asc",
//     "parameters": {"Pcool": [20, 400], "Pr(Tvent)": [0.2, 1], "emission_rate_scale": [0.5, 2]},
//     "objective": "e1",
//     "budget": 120,
//     "start_runs": 60,
//     "local_searches": 2,
//     "run": {"cooling_time": 3600, "max_steps": 20000},
//     "seed": 1,
//     "accept_within": 0.02,
//     "observations": {"emitted_volume": {"value": 2.1e6, "uncertainty": 3e5}}
//   }

#include "calibration/CalibrationSpec.h"

#include "core/NumberText.h"
#include "core/ParametersFile.h"
#include "ensemble/SpecReading.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <limits>
#include <utility>

namespace calibration {

namespace {

namespace fs = std::filesystem;
using ensemble::childPath;
using ensemble::elementPath;
using ensemble::failAt;
using ensemble::findKey;
using ensemble::Json;
using ensemble::readWholeNumber;
using ensemble::requiredKey;

// Requires exactly two numbers with lowest strictly below highest, so [5, 5] fails. A scale of the
// emission rates needs only a positive lowest; every other key has both ends checked by
// parameterRangeProblem, where an empty message means the value is usable.
FittedParameter range(const std::string &key, const Json &value, const std::string &path)
{
    if (!value.is_array() || value.size() != 2)
        failAt(path, "the range needs two numbers, lowest first, found " + ensemble::describeValue(value));
    FittedParameter parameter;
    parameter.key = key;
    parameter.lowest = ensemble::readNumber(value[0], elementPath(path, 0));
    parameter.highest = ensemble::readNumber(value[1], elementPath(path, 1));
    if (!(parameter.lowest < parameter.highest))
        failAt(path, "the lowest (" + formatShortest(parameter.lowest) + ") must be below the highest (" +
                         formatShortest(parameter.highest) + ")");

    if (key == kEmissionRateScale) {
        if (!(parameter.lowest > 0))
            failAt(elementPath(path, 0), "a scale of the emission rates must be positive, found " +
                                             formatShortest(parameter.lowest));
        return parameter;
    }
    // Every value between two usable ones is usable: the valid ranges are intervals.
    const double ends[] = {parameter.lowest, parameter.highest};
    for (size_t i = 0; i < 2; ++i) {
        const std::string why = parameterRangeProblem(key, ends[i]);
        if (!why.empty())
            failAt(elementPath(path, i), formatShortest(ends[i]) + " lies outside the valid range: " + why);
    }
    return parameter;
}

void readParameters(const Json &value, std::vector<FittedParameter> &parameters)
{
    const std::string path = "parameters";
    if (!value.is_object())
        failAt(path, "must be an object of parameters and their [lowest, highest], found " +
                         ensemble::describeValue(value));
    if (value.empty())
        failAt(path, "no parameter to fit: give at least one with its [lowest, highest]");
    std::vector<std::string> keys = physicalParameterKeys();
    keys.push_back(kEmissionRateScale);
    // Unknown keys fail before any range is read, and the message lists every accepted key.
    for (const auto &item : value.items())
        if (std::find(keys.begin(), keys.end(), item.key()) == keys.end())
            failAt(childPath(path, item.key()), "not a physical parameter nor " + kEmissionRateScale +
                                                    " (expected " + ensemble::listOf(keys) + ")");
    // The parameters file's order, not the user's, so that the search's
    // coordinates do not depend on how the keys were written.
    for (const std::string &key : keys)
        if (const Json *given = findKey(value, key.c_str()))
            parameters.push_back(range(key, *given, childPath(path, key)));
}

Observation observation(const Json &value, const std::string &path)
{
    // checkObject rejects keys other than these two, and both are required and positive.
    ensemble::checkObject(value, path, {"value", "uncertainty"});
    Observation observed;
    observed.value =
        ensemble::readPositiveNumber(requiredKey(value, path, "value"), childPath(path, "value"));
    observed.uncertainty =
        ensemble::readPositiveNumber(requiredKey(value, path, "uncertainty"), childPath(path, "uncertainty"));
    return observed;
}

void readObservations(const Json &value, CalibrationSpec &spec)
{
    const std::string path = "observations";
    ensemble::checkObject(value, path, {"emitted_volume", "runout"});
    if (const Json *volume = findKey(value, "emitted_volume"))
        spec.emittedVolume = observation(*volume, childPath(path, "emitted_volume"));
    if (const Json *runout = findKey(value, "runout"))
        spec.runout = observation(*runout, childPath(path, "runout"));
}

void readSpec(const Json &root, const fs::path &folder, CalibrationSpec &spec)
{
    // The fields are read in dependent order: start_runs defaults from budget, and local_searches
    // defaults from and is bounded by start_runs.
    ensemble::checkObject(root, "",
                          {"configuration", "real_event", "parameters", "objective", "budget", "start_runs",
                           "local_searches", "run", "seed", "accept_within", "observations"});

    spec.configuration = ensemble::readPath(requiredKey(root, "", "configuration"), "configuration", folder);
    if (const Json *realEvent = findKey(root, "real_event")) {
        // An empty string leaves realEvent unset, the same as a missing key.
        if (!(realEvent->is_string() && realEvent->get<std::string>().empty()))
            spec.realEvent = ensemble::readPath(*realEvent, "real_event", folder);
    }

    readParameters(requiredKey(root, "", "parameters"), spec.parameters);

    if (const Json *objective = findKey(root, "objective")) {
        // A value that is not a string gives an empty name and falls through to the error, which
        // shows the value found.
        const std::string name = objective->is_string() ? objective->get<std::string>() : std::string();
        if (name == "e1")
            spec.objective = Objective::E1;
        else if (name == "e2")
            spec.objective = Objective::E2;
        else
            failAt("objective",
                   "unknown objective " + ensemble::describeValue(*objective) + " (expected e1 or e2)");
    }

    spec.budget = readWholeNumber(requiredKey(root, "", "budget"), "budget", 1, kMaxBudget);

    const Json *startRuns = findKey(root, "start_runs");
    // Half the budget rounded down, at least 1: a budget of 1 gives 1, and a budget of 121 gives
    // 60.
    spec.startRuns = std::max<int64_t>(1, spec.budget / 2);
    if (startRuns) {
        // Minimum 1, no upper bound here; the budget check follows.
        spec.startRuns = readWholeNumber(*startRuns, "start_runs", 1);
        if (spec.startRuns > spec.budget)
            failAt("start_runs", "must be at most the budget (" + std::to_string(spec.budget) + "), found " +
                                     std::to_string(spec.startRuns));
    }

    // The default yields to a small budget; a given value that does not fit
    // is an error. With no run left after the start (budget == start_runs)
    // no refinement runs, whatever the count.
    spec.localSearches = static_cast<int>(std::min<int64_t>(2, spec.startRuns));
    if (const Json *localSearches = findKey(root, "local_searches")) {
        const int64_t n = readWholeNumber(*localSearches, "local_searches", 1);
        // The message notes when start_runs came from the default, so the bound is explained.
        if (n > spec.startRuns)
            failAt("local_searches", "must be at most start_runs (" + std::to_string(spec.startRuns) +
                                         (startRuns ? "" : ", half the budget") + "), found " +
                                         std::to_string(n));
        // The narrowing cast below needs n to fit in an int.
        if (n > std::numeric_limits<int>::max())
            failAt("local_searches", "must be at most " + std::to_string(std::numeric_limits<int>::max()) +
                                         ", found " + std::to_string(n));
        spec.localSearches = static_cast<int>(n);
    }

    if (const Json *run = findKey(root, "run"))
        ensemble::readRunLimits(*run, "run", spec.coolingSeconds, spec.maxSteps);

    // The seed is required, unlike most other fields.
    spec.seed = ensemble::readSeed(requiredKey(root, "", "seed"), "seed");

    if (const Json *within = findKey(root, "accept_within")) {
        // Must be positive and, per the check below, at most 1.
        spec.acceptWithin = ensemble::readPositiveNumber(*within, "accept_within");
        // Both scores lie in [0, 1]: a wider tolerance accepts every run.
        if (spec.acceptWithin > 1)
            failAt("accept_within", "must be at most 1 (the scores lie from 0 to 1), found " +
                                        formatShortest(spec.acceptWithin));
    }
    if (const Json *observations = findKey(root, "observations"))
        readObservations(*observations, spec);
}

} // namespace

bool readCalibrationSpec(const std::string &path, CalibrationSpec &spec, std::string &error,
                         const std::string &pathsFrom)
{
    // Parses into a fresh spec and moves it into `spec` only on success, so a failure leaves the
    // caller's spec as it was.
    CalibrationSpec read;
    read.specPath = path;
    if (!ensemble::readSpecFile(
            path, [&](const Json &root, const fs::path &folder) { readSpec(root, folder, read); }, error,
            fs::u8path(pathsFrom)))
        return false;
    spec = std::move(read);
    return true;
}

// Collects the fitted keys in spec order and passes them with the algorithm to
// ensemble::unusedParameterError; error is overwritten either way, and an empty message means
// success.
bool checkParametersUsed(const CalibrationSpec &spec, int32_t algorithm, std::string &error)
{
    std::vector<std::string> keys;
    for (const FittedParameter &parameter : spec.parameters)
        keys.push_back(parameter.key);
    error = ensemble::unusedParameterError(spec.specPath, keys, algorithm);
    return error.empty();
}

} // namespace calibration
