/*
 * Turns a DEM, vents and an emission rate into a configuration for the automaton, and refuses bad
 * input before any file is written. importDem checks the options first. It then reads the
 * parameters, the vents and the rate schedule, and only after that loads the DEM grid, places the
 * vents on it and fits Pclock for MIN and PROP to the cell size. writeConfigurationFiles passes
 * the model, the grid and its coordinate system to writeNewConfiguration, and that call's list of
 * written files becomes the result. Each step reports through one error string, and the import
 * stops at the first failure.
 */
#include "gis/DemImport.h"

#include "core/AsciiGrid.h"
#include "core/CAModel.h"
#include "core/Configuration.h"
#include "core/FileError.h"
#include "core/Grid.h"
#include "core/NumberText.h"
#include "core/ParametersFile.h"
#include "core/TextFile.h"
#include "core/VentsFile.h"
#include "gis/BasaltParameters.h"
#include "gis/CsvTable.h"
#include "gis/DemGrid.h"
#include "gis/ProjectionFile.h"
#include "gis/RatesTable.h"
#include "gis/VentInput.h"

#include <cmath>
#include <filesystem>
#include <set>

namespace gis {

namespace {

// Elevations and offsets, m: the deepest trench and the highest summit lie
// within 11 km of sea level.
constexpr double kMaxElevation = 20000;

// MIN and PROP move lava at most one cell per step, so a step of Pclock caps
// the front's speed at w / Pclock; doc/model.md's advice is to keep that cap
// at 3 m/s or more.
constexpr double kFrontSpeedCap = 3;

// The longest step that keeps the cap on cells of w metres, in whole seconds
// from 3 s up.
double longestStep(double w)
{
    // Example: w = 10 m gives 3.33 s, floored to 3 s. w = 2 m gives 0.67 s, which is kept as it
    // is, because flooring it would give 0.
    const double longest = w / kFrontSpeedCap;
    return longest >= 1 ? std::floor(longest) : longest;
}
// Map coordinates of any projected system on Earth stay within ten thousand
// kilometres; beyond, their differences lose the precision of a cell.
constexpr double kMaxCoordinate = 1e10;

// Why --out names a folder ("" when it does not): its files are
// BASE_000000000000.cfg and its companions, and "DIR/" would give
// "DIR/_000000000000.cfg".
std::string folderNamedBy(const std::string &base)
{
    // base is never empty here, because checkOptions tests outBase.empty() first. The trailing
    // slash is tested on its own because path("runs/").filename() is empty, while "runs/.." ends
    // in ".." without any slash at its end.
    if (base.back() == '/' || std::filesystem::path(base).filename() == "." ||
        std::filesystem::path(base).filename() == "..")
        return "names a folder";
    // With an error_code, is_directory returns false instead of throwing when the path cannot be
    // examined, so a path that does not exist counts as a base name.
    std::error_code code;
    if (std::filesystem::is_directory(base, code))
        return "is a folder";
    return "";
}

// Contradictions and out-of-range values, before any file is read.
bool checkOptions(const DemImportOptions &options, std::string &error)
{
    // The else-if chain reports only the first problem found: missing inputs first, then
    // conflicting options, then ranges. Each range test is written as !(in range), so a NaN fails
    // it too. Example: --out runs/ with data/etna.tif suggests runs/etna.
    if (options.demPath.empty())
        error = "no DEM given";
    else if (options.outBase.empty())
        error = "no base name given for the configuration (--out BASE)";
    else if (const std::string folder = folderNamedBy(options.outBase); !folder.empty())
        error = "--out " + options.outBase + ": " + folder +
                "; the files are named BASE_000000000000.cfg and so on: give a base name such as " +
                (std::filesystem::path(options.outBase) / std::filesystem::path(options.demPath).stem())
                    .lexically_normal()
                    .string();
    else if (!options.vents.empty() && !options.ventsFile.empty())
        error = "give the vents as coordinates (--vent) or in a file (--vents), not both";
    else if (options.vents.empty() && options.ventsFile.empty())
        error = "no vent given: give --vent X,Y or --vents FILE";
    else if ((options.rate || options.duration) && !options.ratesFile.empty())
        error = "give one rate (--rate and --duration) or a table of rates (--rates), not both";
    else if (options.rate && !options.duration)
        error = "--rate needs --duration SECONDS";
    else if (options.duration && !options.rate)
        error = "--duration needs --rate M3S";
    else if (!options.rate && options.ratesFile.empty())
        error = "no emission rate given: give --rate M3S with --duration SECONDS, or --rates FILE";
    else if (options.rate && !(*options.rate >= 0 && *options.rate <= kMaxEmissionRate))
        error = "--rate needs a number of m3/s from 0 to " + formatNumber(kMaxEmissionRate) + ", not " +
                formatShortest(*options.rate);
    else if (options.cellSize && !(*options.cellSize > 0 && *options.cellSize <= kMaxDemCellSize))
        error = "--cellsize needs a number of metres above 0 and at most " + formatNumber(kMaxDemCellSize) +
                ", not " + formatShortest(*options.cellSize);
    else if (options.minElevation && !(std::fabs(*options.minElevation) <= kMaxElevation))
        error = "--min-elevation needs a number of metres from -" + formatNumber(kMaxElevation) + " to " +
                formatNumber(kMaxElevation) + ", not " + formatShortest(*options.minElevation);
    else if (options.offset && !(std::fabs(*options.offset) <= kMaxElevation))
        error = "--offset needs a number of metres from -" + formatNumber(kMaxElevation) + " to " +
                formatNumber(kMaxElevation) + ", not " + formatShortest(*options.offset);
    else if (options.bbox && !(std::fabs((*options.bbox)[0]) <= kMaxCoordinate &&
                               std::fabs((*options.bbox)[1]) <= kMaxCoordinate &&
                               std::fabs((*options.bbox)[2]) <= kMaxCoordinate &&
                               std::fabs((*options.bbox)[3]) <= kMaxCoordinate))
        error = "--bbox needs four numbers XMIN,YMIN,XMAX,YMAX, each from -" + formatNumber(kMaxCoordinate) +
                " to " + formatNumber(kMaxCoordinate);
    else if (options.bbox &&
             !((*options.bbox)[0] < (*options.bbox)[2] && (*options.bbox)[1] < (*options.bbox)[3]))
        error = "--bbox " + formatNumber((*options.bbox)[0]) + "," + formatNumber((*options.bbox)[1]) + "," +
                formatNumber((*options.bbox)[2]) + "," + formatNumber((*options.bbox)[3]) +
                " is empty: it needs XMIN < XMAX and YMIN < YMAX";
    // Vents are checked only when every option passed. Ids start at 1, and each coordinate must be
    // finite and within kMaxCoordinate. The message numbers vents from 1, in the order they were
    // given.
    for (size_t i = 0; error.empty() && i < options.vents.size(); ++i)
        if (options.vents[i].id < 1 || !std::isfinite(options.vents[i].x) ||
            !std::isfinite(options.vents[i].y) || std::fabs(options.vents[i].x) > kMaxCoordinate ||
            std::fabs(options.vents[i].y) > kMaxCoordinate)
            error = "vent " + std::to_string(i + 1) + " needs an id >= 1 and two coordinates from -" +
                    formatNumber(kMaxCoordinate) + " to " + formatNumber(kMaxCoordinate);
    // The WKT is not kept: converting --vent-crs only proves that it names a coordinate system,
    // and this happens before any file is read. On failure, the option's name is put in front of
    // wktOfDefinition's reason.
    std::string wkt;
    if (error.empty() && !options.ventCrs.empty() && !wktOfDefinition(options.ventCrs, wkt, error))
        error = "--vent-crs: " + error;
    return error.empty();
}

// The configuration's files, written under temporary names and renamed
// together; the result lists them.
bool writeConfigurationFiles(const DemImportOptions &options, CAModel &model, const DemGrid &grid,
                             std::vector<Vent> vents, const EmissionSchedule &schedule,
                             DemImportResult &result, std::string &error)
{
    // The projection stays empty when the DEM has no coordinate system; otherwise the grid's WKT
    // is converted to ESRI WKT1 for the frame.
    GridFrame frame{grid.header, ""};
    if (!grid.gridCrs.empty() && !esriWktOf(grid.gridCrs, frame.projection, error)) {
        error = options.demPath + ": " + error;
        return false;
    }
    // The vents were taken by value so they can be moved into the model. The schedule's interval
    // length and per-vent rates go into the model with them.
    model.vents = std::move(vents);
    model.emissionTime = schedule.emissionTime;
    model.emissionRates = schedule.rates;
    // Clearing first means any file error seen after the write comes from this write. When none
    // was recorded, a generic message naming the base is used instead.
    clearFileError();
    if (!writeNewConfiguration(options.outBase.c_str(), model, frame, grid.altitude, result.files)) {
        error = lastFileError().empty() ? options.outBase + ": write failed" : lastFileError();
        return false;
    }
    // files lists the .cfg first, so front() is the configuration's path.
    result.configPath = result.files.front();
    return true;
}

} // namespace

bool importDem(const DemImportOptions &options, DemImportResult &result, std::string &error)
{
    // Result and error are reset so that a failed import returns no values left over from an
    // earlier call.
    result = DemImportResult();
    error.clear();
    if (!checkOptions(options, error))
        return false;

    // Everything small is read and checked before the DEM, which may take long.
    CAModel model;
    // The file is read into model here. When no parameter file is given, the basalt set is applied
    // later, once the DEM is loaded.
    if (!options.paramsPath.empty()) {
        clearFileError();
        if (!readParameters(options.paramsPath.c_str(), model)) {
            error =
                lastFileError().empty() ? options.paramsPath + ": not a parameters file" : lastFileError();
            return false;
        }
    }
    // Vents come either from the file or from --vent; checkOptions has already required exactly
    // one of the two.
    VentSource source;
    if (!options.ventsFile.empty()) {
        if (!readVentsFile(options.ventsFile, source, error))
            return false;
    } else {
        source.vents = options.vents;
    }
    // A set, because vents of one fissure share an id: the schedule needs rates per id, not per
    // vent.
    std::set<int> ids;
    for (const VentCoordinate &vent : source.vents)
        ids.insert(vent.id);
    EmissionSchedule schedule;
    // With no rates file, checkOptions requires both rate and duration, so both are present to
    // dereference. A rates table must also cover every id in ids.
    if (options.ratesFile.empty() ? !constantSchedule(*options.rate, *options.duration, ids, schedule, error)
                                  : !readRatesTable(options.ratesFile, schedule, error) ||
                                        !checkScheduleCoversVents(schedule, ids, options.ratesFile, error))
        return false;

    // Loading crops, resamples and checks the DEM. Its notes go straight into result.notes, ahead
    // of those added below.
    DemGrid grid;
    if (!loadDemGrid(options, grid, result.notes, error))
        return false;
    std::vector<Vent> vents;
    // Vents are placed only now, because their cells depend on the grid's extent and coordinate
    // system. result.vents records each vent with its cell and altitude.
    if (!placeVents(source, options.ventCrs, grid, options.demPath, vents, result.vents, error))
        return false;
    if (options.paramsPath.empty()) {
        setBasaltParameters(model);
        result.notes.push_back("parameters: a basalt set for the BINGHAM rule");
    } else if (model.algorithm != kAlgorithmBingham) {
        // BINGHAM's sub-steps follow stability whatever Pclock; MIN's and
        // PROP's answers depend on it, so the step follows the cells.
        const double w = grid.header.cellsize;
        const double longest = longestStep(w);
        const std::string rule = model.algorithm == kAlgorithmMin ? "MIN" : "PROP";
        // Example: 30 m cells allow at most 10 s. A Pclock of 12 s from the file becomes 10 s and
        // a note says so, while a Pclock of 5 s is kept with a note that names the limit.
        if (model.Pclock > longest) {
            result.notes.push_back("Pclock: " + formatShortest(longest) + " s for " + rule + " on " +
                                   formatShortest(w) + " m cells (at most w / 3 m/s), instead of the " +
                                   formatShortest(model.Pclock) + " s of " + options.paramsPath);
            model.Pclock = longest;
        } else {
            result.notes.push_back("Pclock: " + formatShortest(model.Pclock) + " s from " +
                                   options.paramsPath + " (" + rule + " on " + formatShortest(w) +
                                   " m cells takes at most " + formatShortest(longest) + " s)");
        }
    }
    if (!schedule.note.empty())
        result.notes.push_back(schedule.note);

    // Counted before the move, since vents is not read after it.
    const int ventCount = static_cast<int>(vents.size());
    if (!writeConfigurationFiles(options, model, grid, std::move(vents), schedule, result, error))
        return false;
    result.ncols = grid.header.ncols;
    result.nrows = grid.header.nrows;
    result.cellSize = grid.header.cellsize;
    result.xllcorner = grid.header.xllcorner;
    result.yllcorner = grid.header.yllcorner;
    result.crsName = grid.crsName;
    result.ventCount = ventCount;
    result.emissionTime = schedule.emissionTime;
    // The first vent's interval count is reported, and 0 when the schedule holds no rates.
    result.intervals = schedule.rates.empty() ? 0 : schedule.rates.front().rates.size();
    return true;
}

} // namespace gis
