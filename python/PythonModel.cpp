/*
 * Turns either a configuration file or caller-given arrays into a CAModel ready to step, then
 * steps, summarises and saves it. Both load and build end in ready, which sets the thread count,
 * starts or resumes the model and records the footprint, census and time that summary later
 * measures from. build runs checkTerrain, checkEruption and setParameters before it frees any
 * grid, so a refused terrain or eruption leaves the old grids in place. advance lets one caller
 * step at a time through a try-lock, and its step, wall-time and visited-cell totals add up across
 * calls.
 */
#include "python/PythonModel.h"

#include "core/Configuration.h"
#include "core/FileError.h"
#include "core/Grid.h"
#include "core/NumberText.h"
#include "core/ParameterTable.h"
#include "core/VentsFile.h"
#include "gis/BasaltParameters.h"
#include "gis/DemImport.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <limits>

namespace python {

namespace {

// The no-data value a terrain made from values is framed with, as qorvel-init's.
constexpr double kNoData = -9999;
// The farthest altitude taken, as qorvel-init's.
constexpr double kMaxAltitude = 20000;
// How often a long run asks whether to stop.
constexpr double kStopPollSeconds = 0.1;

// Prefers the reason the file layer recorded; load and save clear it first, so it cannot come from
// an earlier call.
std::string reasonOr(const std::string &fallback)
{
    return lastFileError().empty() ? fallback : lastFileError();
}

// Leaves algorithm unchanged when no rule's name matches exactly.
bool ruleOf(const std::string &name, int32_t &algorithm)
{
    for (int32_t rule : {kAlgorithmMin, kAlgorithmProp, kAlgorithmBingham}) {
        if (name == algorithmName(rule)) {
            algorithm = rule;
            return true;
        }
    }
    return false;
}

// The cell count is multiplied in size_t, so a large grid cannot overflow int before it is
// compared with the array's size.
bool checkTerrain(const ArrayConfiguration &given, std::string &error)
{
    if (given.nrows < 1 || given.ncols < 1 ||
        given.altitude.size() != size_t(given.nrows) * size_t(given.ncols)) {
        error = "dem: needs a two-dimensional array of at least one cell";
        return false;
    }
    // Written negated so that a NaN cell size is refused as well.
    if (!(given.cellSize > 0 && given.cellSize <= gis::kMaxDemCellSize)) {
        error = "cell_size: must be above 0 and at most " + formatShortest(gis::kMaxDemCellSize) +
                " m, found " + formatShortest(given.cellSize);
        return false;
    }
    if (!std::isfinite(given.xllcorner) || !std::isfinite(given.yllcorner)) {
        error = "origin: the lower-left corner must be finite";
        return false;
    }
    // NaN passes this test (isinf is false and any comparison with NaN is false), as does -9999,
    // since both mean no data. For a bad value at i = 7 with ncols = 3, the message names row 2,
    // column 1.
    for (size_t i = 0; i < given.altitude.size(); ++i) {
        const double z = given.altitude[i];
        if (std::isinf(z) || std::abs(z) > kMaxAltitude) {
            error = "dem: row " + std::to_string(i / size_t(given.ncols)) + ", column " +
                    std::to_string(i % size_t(given.ncols)) + " holds " + formatShortest(z) +
                    ": altitudes lie within +-" + formatShortest(kMaxAltitude) +
                    " m (NaN or a negative value for no data)";
            return false;
        }
    }
    return true;
}

// Indexes the altitude array, so it must run only after checkTerrain has accepted the array's
// size.
bool checkEruption(const ArrayConfiguration &given, std::string &error)
{
    if (given.vents.empty()) {
        error = "vents: no vent given";
        return false;
    }
    for (size_t i = 0; i < given.vents.size(); ++i) {
        const VentCell &vent = given.vents[i];
        const std::string name = "vents[" + std::to_string(i) + "]";
        if (vent.row < 0 || vent.col < 0 || vent.row >= given.nrows || vent.col >= given.ncols) {
            error = name + ": row " + std::to_string(vent.row) + ", column " + std::to_string(vent.col) +
                    " lies outside the " + std::to_string(given.nrows) + " x " + std::to_string(given.ncols) +
                    " terrain";
            return false;
        }
        const double z = given.altitude[size_t(vent.row) * size_t(given.ncols) + size_t(vent.col)];
        // Negated so that NaN counts as no data alongside negative altitudes.
        if (!(z >= 0)) {
            error = name + ": the cell has no data";
            return false;
        }
        if (vent.id < 1) {
            error = name + ": the id must be 1 or more, found " + std::to_string(vent.id);
            return false;
        }
        if (given.rates.count(vent.id) == 0) {
            error = "rates: no rates for vent id " + std::to_string(vent.id);
            return false;
        }
    }
    // Ids with rates but no vent are still checked here.
    for (const auto &[id, rates] : given.rates) {
        if (rates.empty()) {
            error = "rates: vent id " + std::to_string(id) + " has no interval";
            return false;
        }
        // Negated so that a NaN rate is refused.
        for (double rate : rates) {
            if (!(rate >= 0 && rate <= kMaxEmissionRate)) {
                error = "rates: vent id " + std::to_string(id) + ": " + formatShortest(rate) +
                        " m3/s lies outside 0 to " + formatShortest(kMaxEmissionRate);
                return false;
            }
        }
    }
    // Must be whole and fit a uint32_t because build casts it to one. For example, 3600 passes,
    // while 0.5 and 1e10 are refused.
    if (!(given.interval >= 1 && given.interval <= double(std::numeric_limits<uint32_t>::max()) &&
          std::floor(given.interval) == given.interval)) {
        error = "interval: must be a whole number of seconds of at least 1, found " +
                formatShortest(given.interval);
        return false;
    }
    return true;
}

// Loads the basalt defaults first, so each given parameter overrides one of them. Whether a
// parameter applies to the rule is checked before its range. On a refusal the model already holds
// the defaults, the rule and any earlier overrides.
bool setParameters(const ArrayConfiguration &given, CAModel &model, std::string &error)
{
    gis::setBasaltParameters(model);
    if (!ruleOf(given.rule, model.algorithm)) {
        error = "rule: must be MIN, PROP or BINGHAM, found \"" + given.rule + "\"";
        return false;
    }
    for (const auto &[key, value] : given.parameters) {
        if (!isPhysicalParameter(key)) {
            error =
                "parameters: " + key + " is not a physical parameter (expected one of Pclock, PTsol, ...)";
            return false;
        }
        std::string problem = parameterUseProblem(key, model.algorithm);
        if (problem.empty())
            problem = parameterRangeProblem(key, value);
        if (!problem.empty()) {
            error = "parameters: " + problem;
            return false;
        }
        setPhysicalParameter(model, key, value);
    }
    return true;
}

} // namespace

// Zero or a negative thread count falls back to the default. A step above 0 means a saved run
// being resumed, so it is resumed rather than started afresh. start_ and startTime_ are the
// baseline that summary subtracts.
void PythonModel::ready(int threads)
{
    model_.setStepThreads(threads > 0 ? threads : CAModel::defaultStepThreads());
    if (model_.currentStep == 0)
        model_.initFreshStart();
    else
        model_.initResume();
    footprint_.start(model_);
    start_ = takeCensus(model_);
    startTime_ = model_.elapsedTime;
}

bool PythonModel::load(const std::string &config, int threads, std::string &error)
{
    clearFileError();
    if (!readConfiguration(config.c_str(), model_)) {
        error = reasonOr("cannot load the configuration " + config);
        return false;
    }
    ready(threads);
    return true;
}

bool PythonModel::build(const ArrayConfiguration &given, int threads, std::string &error)
{
    if (!checkTerrain(given, error) || !checkEruption(given, error) || !setParameters(given, model_, error))
        return false;
    // Frees the grids at the old size before the new dimensions are set, so allocateGrids sizes
    // them afresh.
    model_.freeGrids();
    model_.ncols = given.ncols;
    model_.nrows = given.nrows;
    model_.cellSize = given.cellSize;
    model_.cellArea = given.cellSize * given.cellSize;
    model_.allocateGrids();
    // Transposes the row-major input into the model's [col][row] grids and turns NaN or negative
    // altitudes into kNoData.
    for (int row = 0; row < given.nrows; ++row) {
        for (int col = 0; col < given.ncols; ++col) {
            const double z = given.altitude[size_t(row) * size_t(given.ncols) + size_t(col)];
            model_.altitude[col][row] = std::isnan(z) || z < 0 ? kNoData : z;
        }
    }
    // The unchanged terrain is kept beside the altitude, which lava will change.
    copyGrid(model_.initialAltitude, model_.altitude, model_.ncols, model_.nrows);
    model_.frame.header = {given.ncols,     given.nrows,    given.xllcorner,
                           given.yllcorner, given.cellSize, kNoData};
    model_.frame.projection = given.projection;

    // Cannot overflow: checkEruption bounded the interval to the uint32_t range.
    model_.emissionTime = uint32_t(given.interval);
    std::vector<EmissionRate> records;
    for (const auto &[id, rates] : given.rates)
        records.push_back({id, rates});
    std::vector<Vent> vents;
    for (const VentCell &cell : given.vents)
        vents.push_back({cell.col, cell.row, cell.id, {}});
    // In the order a vents file is read, so that the same terrain gives the
    // same bits from values as from files.
    std::sort(vents.begin(), vents.end(),
              [](const Vent &a, const Vent &b) { return a.col != b.col ? a.col < b.col : a.row < b.row; });
    // Runs after the sort, so the rates attach to the vents in their final order.
    attachEmissionRates(records, vents);
    model_.vents = std::move(vents);
    model_.emissionRates = std::move(records);
    // A step of 0 makes ready start afresh instead of resuming.
    model_.currentStep = 0;
    ready(threads);
    return true;
}

bool PythonModel::advance(long long steps, double coolingSeconds, const std::function<bool()> &stop,
                          long long &taken, std::string &error)
{
    taken = 0;
    // A second thread gets an error at once instead of waiting.
    std::unique_lock<std::mutex> lock(stepping_, std::try_to_lock);
    if (!lock.owns_lock()) {
        error = "the model is being stepped by another thread";
        return false;
    }
    const double end = model_.emissionDuration + coolingSeconds;
    // A Pclock of 0 or less would never reach the end (as qorvel-batch refuses).
    constexpr double kMostSteps = 1e9;
    // Only checked when running to the end and the end is still ahead. For example, with 3600 s
    // left and a Pclock of 1e-6 s, 3.6e9 steps exceed the limit and the run is refused. A NaN
    // Pclock fails the test too.
    if (steps < 0 && end > model_.elapsedTime &&
        !(model_.Pclock > 0 && (end - model_.elapsedTime) / model_.Pclock <= kMostSteps)) {
        error =
            "Pclock is " + formatExponent(model_.Pclock) +
            " s, so the emission's end would never be reached; give a positive Pclock or a number of steps";
        return false;
    }
    using Clock = std::chrono::steady_clock;
    const Clock::time_point wallStart = Clock::now();
    Clock::time_point nextPoll = wallStart + std::chrono::duration_cast<Clock::duration>(
                                                 std::chrono::duration<double>(kStopPollSeconds));
    while (steps >= 0 ? taken < steps : model_.elapsedTime < end) {
        model_.currentStep += 1;
        model_.transitionStep();
        footprint_.record(model_);
        ++taken;
        // Adds the area of the active bounding box; columns 10..12 on row 5 add 3. A box whose
        // maximum is below its minimum adds nothing.
        if (model_.activeMaxCol >= model_.activeMinCol && model_.activeMaxRow >= model_.activeMinRow)
            cellsVisited_ += double(model_.activeMaxCol - model_.activeMinCol + 1) *
                             double(model_.activeMaxRow - model_.activeMinRow + 1);
        // The clock is read after each step, but stop is called at most every 0.1 s, and only if
        // it was given.
        if (Clock::now() >= nextPoll) {
            nextPoll = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                          std::chrono::duration<double>(kStopPollSeconds));
            if (stop && stop())
                break;
        }
    }
    // Counted even when stop ended the run early.
    steps_ += taken;
    wallSeconds_ += std::chrono::duration<double>(Clock::now() - wallStart).count();
    return true;
}

RunSummary PythonModel::summary() const
{
    return summarise(model_, start_, steps_, model_.elapsedTime - startTime_, wallSeconds_, cellsVisited_);
}

bool PythonModel::save(const std::string &base, bool exact, std::string &error) const
{
    // Failures to create the folder are ignored, because writeConfiguration then fails and reports
    // the reason.
    const std::filesystem::path folder = std::filesystem::path(base).parent_path();
    std::error_code ignored;
    if (!folder.empty())
        std::filesystem::create_directories(folder, ignored);
    clearFileError();
    if (writeConfiguration(base.c_str(), model_, exact ? SavePrecision::Exact : SavePrecision::Default))
        return true;
    error = reasonOr("cannot save the configuration " + base);
    return false;
}

} // namespace python
