/*
 * Writes a calibration's results into its folder, both at each checkpoint and at the end. write
 * chooses the partial or final folder, then writes runs.csv, accepted.csv, best.cfg, fit.png,
 * convergence.png and summary.json in that order. From best.cfg on, it asks the stopped callback
 * before each file, and it collects every written name for summary.json to list. The accepted set
 * is recomputed from the search's results in both write and warnings, so it follows the current
 * spec's tolerance and observations. saveBest changes the outputs' own configuration copy in place
 * and then restores it, so the next checkpoint starts again from the loaded values.
 */
#include "calibration/CalibrationOutputs.h"

#include "calibration/AcceptedSet.h"
#include "calibration/CalibrationPictures.h"
#include "calibration/CalibrationWorker.h"
#include "calibration/FitScore.h"
#include "core/CAModel.h"
#include "core/Configuration.h"
#include "core/FileError.h"
#include "core/NumberText.h"
#include "core/ParametersFile.h"
#include "core/ReplaceFile.h"
#include "ensemble/ResultsTable.h"
#include "ensemble/StudyFolder.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <filesystem>

namespace calibration {

namespace {

// The configuration with the best run's values, saved as DIR/best.cfg and
// its companions (a negative step leaves the step out of the names).
bool saveBest(const CalibrationOutputs &out, const std::filesystem::path &folder,
              const ensemble::MemberResult &best, std::string &error)
{
    // The model is changed in place, so its rates, vents and parameter map are copied first to be
    // put back after writing.
    CAModel &model = *out.configuration;
    const CalibrationSpec &spec = *out.spec;
    const std::vector<EmissionRate> rates = model.emissionRates;
    const std::vector<Vent> vents = model.vents;
    const std::map<std::string, double> parameters = parametersMap(model);
    for (size_t i = 0; i < spec.parameters.size(); ++i) {
        const double value = best.values[i + 1];
        // The emission-rate scale multiplies every rate of every record and vent instead of being
        // set as a parameter: a scale of 1.5 turns a rate of 10 into 15 in best.cfg.
        if (spec.parameters[i].key == kEmissionRateScale) {
            for (EmissionRate &record : model.emissionRates)
                for (double &rate : record.rates)
                    rate *= value;
            for (Vent &vent : model.vents)
                for (double &rate : vent.rates)
                    rate *= value;
        } else {
            setPhysicalParameter(model, spec.parameters[i].key, value);
        }
    }
    const int32_t step = model.currentStep;
    // -1 leaves the step out of the written file names; the loaded step is put back below.
    model.currentStep = -1;
    // Cleared first, so that any message found after the write belongs to this write.
    clearFileError();
    const std::string base = (folder / "best").string();
    const bool saved = writeConfiguration(base.c_str(), model, SavePrecision::Exact) == 1;
    // The generic message is used when the writer left no error text.
    if (!saved)
        error = lastFileError().empty() ? base + ".cfg: cannot be written" : lastFileError();
    // Back as loaded, for the next checkpoint's best.
    model.currentStep = step;
    model.emissionRates = rates;
    model.vents = vents;
    // Puts back every physical parameter by key, undoing the best values set above; the scaled
    // rates come back from the copies instead.
    for (const auto &[key, value] : parameters)
        setPhysicalParameter(model, key, value);
    return saved;
}

nlohmann::ordered_json intervalsJson(const AcceptedSet &accepted)
{
    // ordered_json keeps insertion order, so the keys appear as the intervals do: fitted
    // parameters in study order, then the volume and the runout.
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    for (const AcceptedInterval &interval : accepted.intervals) {
        nlohmann::ordered_json entry;
        entry["best"] = interval.best;
        entry["lowest"] = interval.lowest;
        entry["highest"] = interval.highest;
        entry["q10"] = interval.q10;
        entry["q50"] = interval.q50;
        entry["q90"] = interval.q90;
        // Finite only for fitted parameters; the volume and runout intervals carry NaN and get no
        // span entry.
        if (std::isfinite(interval.spanOfRange))
            entry["span_of_range"] = interval.spanOfRange;
        json[interval.key] = entry;
    }
    return json;
}

bool writeSummary(const CalibrationOutputs &out, const std::filesystem::path &folder, bool complete,
                  const ensemble::MemberResult *best, const AcceptedSet &accepted,
                  const std::vector<std::string> &files, const std::vector<std::string> &warnings,
                  std::string &error)
{
    const CalibrationSpec &spec = *out.spec;
    const auto &results = out.search->results();
    int64_t failed = 0;
    for (const auto &entry : results)
        failed += entry.second.status == ensemble::MemberStatus::Failed;
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - out.start).count();
    // Runs resumed from a checkpoint are subtracted so that runs_per_hour measures this process
    // alone. Example: 120 runs with 20 resumed over 1800 s give 100 * 3600 / 1800 = 200.
    const int64_t ranHere = int64_t(results.size()) - out.search->resumedRuns();

    nlohmann::ordered_json json;
    json["spec"] = spec.specPath;
    json["configuration"] = spec.configuration;
    json["complete"] = complete;
    json["objective"] = objectiveName(spec.objective);
    // Left out when there is no best, that is when no run has succeeded.
    if (best) {
        json["best_score"] = best->values[scoreColumn(spec)];
        json["best_run"] = best->id;
        nlohmann::ordered_json values;
        for (size_t i = 0; i < spec.parameters.size(); ++i)
            values[spec.parameters[i].key] = best->values[i + 1];
        json["best_parameters"] = values;
    }

    json["budget"] = spec.budget;
    json["runs"] = int64_t(results.size());
    json["failed"] = failed;
    json["accepted_runs"] = int64_t(accepted.runs.size());
    json["accept_within"] = spec.acceptWithin;
    json["accepted_from_score"] = accepted.lowestScore;
    if (spec.emittedVolume)
        json["emitted_volume_observed"] = {{"value", spec.emittedVolume->value},
                                           {"uncertainty", spec.emittedVolume->uncertainty}};
    if (spec.runout)
        json["runout_observed"] = {{"value", spec.runout->value}, {"uncertainty", spec.runout->uncertainty}};
    json["intervals"] = intervalsJson(accepted);
    json["start_runs"] = spec.startRuns;
    json["local_searches"] = spec.localSearches;
    json["processes"] = out.processes;
    json["threads"] = out.threads;
    json["wall_time_s"] = wall;
    json["runs_per_hour"] = wall > 0 ? double(ranHere) * 3600.0 / wall : 0.0;
    json["seed"] = spec.seed;
    json["warnings"] = warnings;
    json["files"] = files;
    // Invalid UTF-8, for instance in a failed run's message among the warnings, is replaced rather
    // than making the dump throw.
    const std::string text = json.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
    return replaceFile((folder / "summary.json").string(), text.data(), text.size(), error);
}

// Four significant digits, enough to tell fitted values apart on a picture.
std::string shortNumber(double value)
{
    // Zero and non-finite values skip the logarithm below, which has no finite result for them.
    if (value == 0 || !std::isfinite(value))
        return formatShortest(value);
    // Divided by a power of ten that is exact, so that 0.4555 prints as such.
    const int decimals = 3 - int(std::floor(std::log10(std::abs(value))));
    if (decimals >= 0) {
        const double scale = std::pow(10.0, decimals);
        return formatShortest(std::round(value * scale) / scale);
    }
    const double unit = std::pow(10.0, -decimals);
    return formatShortest(std::round(value / unit) * unit);
}

// Under fit.png: the best run's values and how many runs came near it.
std::vector<std::string> fitNotes(const CalibrationSpec &spec, const ensemble::MemberResult &best,
                                  size_t runs, const AcceptedSet &accepted)
{
    std::string values;
    for (size_t i = 0; i < spec.parameters.size(); ++i)
        values += (i ? " \u00B7 " : "") + spec.parameters[i].key + " " + shortNumber(best.values[1 + i]);
    // The erupted volume is read two columns after the score column.
    const double volume = best.values[scoreColumn(spec) + 2];
    values += " \u00B7 erupted " + shortNumber(volume) + " m\u00B3";
    return {"Best run " + std::to_string(best.id) + ": " + values,
            std::to_string(runs) + " runs \u00B7 " + std::to_string(accepted.runs.size()) +
                " accepted, scoring within " + formatShortest(spec.acceptWithin) + " of the best"};
}

} // namespace

std::vector<std::string> CalibrationOutputs::warnings() const
{
    // Counts the failed runs and keeps the first in id order, so its message can stand for all of
    // them.
    const ensemble::MemberResult *firstFailed = nullptr;
    int64_t failed = 0;
    for (const auto &[id, result] : search->results()) {
        if (result.status != ensemble::MemberStatus::Failed)
            continue;
        ++failed;
        if (!firstFailed)
            firstFailed = &result;
    }
    std::vector<std::string> said;
    if (firstFailed)
        said.push_back(std::to_string(failed) + " of " + std::to_string(search->results().size()) +
                       " runs failed and are left out of the search (run " + std::to_string(firstFailed->id) +
                       ": " + firstFailed->message + "; runs.csv lists them)");
    // The acceptance warnings follow the failure line, so when any run failed, that line comes
    // first.
    const AcceptedSet accepted = acceptRuns(*spec, search->results());
    said.insert(said.end(), accepted.warnings.begin(), accepted.warnings.end());
    return said;
}

bool CalibrationOutputs::write(bool complete, std::string &error, const std::function<bool()> &stopped) const
{
    std::string folderText;
    // Picks partial/ or the final folder from complete, and fails with its error before anything
    // is written.
    if (!ensemble::resultsFolder(folder, complete, folderText, error))
        return false;
    const std::filesystem::path dir(folderText);
    // Without a callback this never stops. When the callback says yes, it sets the error, and each
    // caller then returns false.
    const auto stopHere = [&]() {
        if (!stopped || !stopped())
            return false;
        error = dir.string() + ": stopped before the results were all written";
        return true;
    };
    std::vector<std::string> files;
    // runs.csv and accepted.csv come before any stop check, so even a stopped write leaves both
    // behind.
    if (!ensemble::writeResultsCsv((dir / "runs.csv").string(), runColumns(*spec), search->results(), error))
        return false;
    files.push_back("runs.csv");
    const AcceptedSet accepted = acceptRuns(*spec, search->results());
    if (!ensemble::writeResultsCsv((dir / "accepted.csv").string(), acceptedColumns(*spec), accepted.runs,
                                   error))
        return false;
    files.push_back("accepted.csv");

    // A failed run scores nothing: when every run failed there is no best to write.
    bool anySucceeded = false;
    for (const auto &entry : search->results())
        anySucceeded = anySucceeded || entry.second.status != ensemble::MemberStatus::Failed;
    // The search is asked for its best only when at least one run did not fail.
    const ensemble::MemberResult *best = anySucceeded ? search->best() : nullptr;
    if (best) {
        if (stopHere() || !saveBest(*this, dir, *best, error))
            return false;
        files.push_back("best.cfg");
    }
    const std::string objective = objectiveName(spec->objective);
    if (best) {
        const std::string title =
            "Best fit · " + name + " · " + objective + " " + formatFixed(best->values[scoreColumn(*spec)], 3);
        // fitCells compares the best run's footprint with the mapped thickness to give the cell
        // codes that the fit picture colours.
        if (stopHere() ||
            !pictures->fit(dir, header, projection, configuration->initialAltitude,
                           fitCells(best->footprint, *realThickness), title,
                           fitNotes(*spec, *best, search->results().size(), accepted), files, error))
            return false;
    }
    // Scores in the results' id order, failed runs included; the convergence painter draws
    // non-finite scores at 0.
    std::vector<double> scores;
    for (const auto &entry : search->results())
        scores.push_back(entry.second.values[scoreColumn(*spec)]);
    if (stopHere() || !pictures->convergence(dir, scores, spec->startRuns, objective, "Calibration · " + name,
                                             files, error))
        return false;
    // Listed before it is written, because the list goes inside summary.json itself.
    files.push_back("summary.json");
    const std::vector<std::string> said = warnings();
    if (!writeSummary(*this, dir, complete, best, accepted, files, said, error))
        return false;
    // The partial results are removed only once the final summary has been written.
    if (complete)
        ensemble::removePartialResults(folder);
    // When every run failed, firstFailed is set in warnings(), so said is not empty and its front
    // is the failure line.
    if (complete && !search->results().empty() && !anySucceeded) {
        error = "every one of the " + std::to_string(search->results().size()) +
                " runs failed, so there is no best configuration (" + said.front() + ")";
        return false;
    }
    return true;
}

} // namespace calibration
