// The study file of a hazard study: a JSON object (doc/hazard-spec.md for users).
//
//   {
//     "configuration": "../maunga_whau/maunga_whau_000000000000.cfg",
//     "seed": 20261216,
//     "vents": {"candidates": [{"x": 420, "y": 300, "weight": 2}, {"col": 40, "row": 20}]},
//     "members_per_vent": 50,
//     "scenario": {
//       "effusion_rate": {"distribution": "lognormal", "median": 5, "sigma": 0.5},
//       "duration": {"distribution": "uniform", "min": 3600, "max": 14400},
//       "curve": "waxing_waning", "peak_fraction": 0.1, "end_fraction": 0.05, "interval": 600
//     },
//     "parameters": {"Pcool": {"distribution": "uniform", "min": 80, "max": 120}},
//     "run": {"cooling_time": 3600, "max_steps": 20000},
//     "thresholds": [0.5, 1, 2]
//   }
//
// configuration  a .cfg (or its base name), or instead
// dem            a raster GDAL reads, with an optional cell_size in metres.
//                Paths (these two and vents.raster) are relative to the study file's folder.
// seed           a whole number >= 0 (required).
// vents          exactly one of
//                  candidates  [{"x","y"} or {"col","row"} (row 0 north), optional "weight" > 0]
//                  raster      a vent-opening probability raster: cells > 0 are vents, the value their weight
//                  grid        {"spacing" m > 0, "bbox": [xmin,ymin,xmax,ymax] or "polygon": [[x,y],...]}
// members        members in all, each at a vent drawn by weight, or
// members_per_vent  this many at every vent.
// scenario       two of effusion_rate (mean, m3/s), duration (s) and volume (m3);
//                curve "constant" (default) or "waxing_waning" with peak_fraction (0.1),
//                end_fraction (0.05) and interval (600 s).
// parameters     physical keys of the parameters file -> distribution (optional), and
//                "from_calibration": a calibration's accepted.csv, whose runs give every
//                parameter it holds (a run drawn per member, by its weight).
// run            cooling_time s >= 0 (0), max_steps >= 0 (0: no cap) (optional).
// thresholds     thicknesses in m > 0 for exceedance maps (optional).
// min_members_per_vent  warn of a vent with fewer members (default 10, 0 for never).
// terrain_uncertainty   {"sd": m, "correlation_length": m}: each member's terrain plus a
//                smooth random field of its own (optional).
//
// A distribution is a number (fixed) or {"distribution": "fixed", "value"},
// {"distribution": "uniform", "min", "max"}, {"distribution": "normal", "mean", "sd"},
// {"distribution": "lognormal", "median", "sigma"} or {"distribution": "choice", "values": [...]}.
//
// Unknown and repeated keys are refused, and every error is one line,
// "<spec>: <key path>: <what is wrong>", so that a typo never silently
// changes a study that takes hours.
//
// Waxing-waning emission: over the emitted duration D (the drawn duration
// rounded to n whole intervals of whole seconds) the rate rises linearly to
// its peak Qp at tp = peak_fraction * D, then declines exponentially,
//   q(t) = Qp t / tp                 for t < tp,
//   q(t) = Qp exp(-(t - tp) / tau)   for t >= tp,   tau = (D - tp) / ln(1 / end_fraction),
// so that q(D) = end_fraction * Qp: the rapid rise and long decline of effusive
// eruptions (Wadge 1981, J. Volcanol. Geotherm. Res. 11). Each interval holds
// the exact mean of q over it, and Qp makes the intervals' volumes sum to the
// drawn volume.

#include "hazard/HazardSpec.h"

#include "core/NumberText.h"
#include "core/ParametersFile.h"
#include "ensemble/SpecReading.h"
#include "gis/CsvTable.h"
#include "gis/DemImport.h"
#include "hazard/HazardOutputs.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <map>
#include <set>
#include <utility>

namespace hazard {

using ensemble::checkObject;
using ensemble::childPath;
using ensemble::describeValue;
using ensemble::elementPath;
using ensemble::errorLine;
using ensemble::failAt;
using ensemble::findKey;
using ensemble::Json;
using ensemble::listOf;
using ensemble::readNonNegativeNumber;
using ensemble::readNumber;
using ensemble::readPath;
using ensemble::readPositiveNumber;
using ensemble::readWholeNumber;
using ensemble::requiredKey;

namespace {

namespace fs = std::filesystem;
using ensemble::Distribution;

Distribution distribution(const Json &value, const std::string &path)
{
    Distribution d;
    if (value.is_number()) {
        d.a = readNumber(value, path);
        return d;
    }
    if (!value.is_object())
        failAt(path,
               "must be a number or an object such as {\"distribution\": \"uniform\", \"min\": 1, \"max\": "
               "2}, found " +
                   describeValue(value));
    const std::string kindPath = childPath(path, "distribution");
    const Json &kind = requiredKey(value, path, "distribution");
    const std::string name = kind.is_string() ? kind.get<std::string>() : std::string();
    if (name == "fixed") {
        checkObject(value, path, {"distribution", "value"});
        d.a = readNumber(requiredKey(value, path, "value"), childPath(path, "value"));
    } else if (name == "uniform") {
        checkObject(value, path, {"distribution", "min", "max"});
        d.kind = Distribution::Kind::Uniform;
        d.a = readNumber(requiredKey(value, path, "min"), childPath(path, "min"));
        d.b = readNumber(requiredKey(value, path, "max"), childPath(path, "max"));
        if (d.b < d.a)
            failAt(childPath(path, "max"),
                   "must be at least min (" + formatShortest(d.a) + "), found " + formatShortest(d.b));
    } else if (name == "normal") {
        checkObject(value, path, {"distribution", "mean", "sd"});
        d.kind = Distribution::Kind::Normal;
        d.a = readNumber(requiredKey(value, path, "mean"), childPath(path, "mean"));
        d.b = readNonNegativeNumber(requiredKey(value, path, "sd"), childPath(path, "sd"));
    } else if (name == "lognormal") {
        checkObject(value, path, {"distribution", "median", "sigma"});
        d.kind = Distribution::Kind::LogNormal;
        d.a = readPositiveNumber(requiredKey(value, path, "median"), childPath(path, "median"));
        d.b = readNonNegativeNumber(requiredKey(value, path, "sigma"), childPath(path, "sigma"));
    } else if (name == "choice") {
        checkObject(value, path, {"distribution", "values"});
        d.kind = Distribution::Kind::Choice;
        const std::string valuesPath = childPath(path, "values");
        const Json &values = requiredKey(value, path, "values");
        if (!values.is_array() || values.empty())
            failAt(valuesPath, "must be a non-empty array of numbers, found " + describeValue(values));
        for (size_t i = 0; i < values.size(); ++i)
            d.choices.push_back(readNumber(values[i], elementPath(valuesPath, i)));
    } else {
        failAt(kindPath, "unknown distribution " + describeValue(kind) +
                             " (expected fixed, uniform, normal, lognormal or choice)");
    }
    return d;
}

// Scenario quantities must be positive; one no draw can make positive would
// fail every member.
void checkPositiveSupport(const Distribution &d, const std::string &path)
{
    if (!(d.highest() > 0))
        failAt(path, "no draw can be positive (the largest possible is " + formatShortest(d.highest()) + ")");
}

// Whether some value the distribution can draw lies in the parameter's valid
// range. The ranges are intervals (0, H], so probing the ends of the support
// and the smallest positive number and 1 inside it decides.
void checkParameterSupport(const std::string &key, const Distribution &d, const std::string &path)
{
    std::vector<double> probes;
    if (d.kind == Distribution::Kind::Choice) {
        probes = d.choices;
    } else {
        const double lo = d.lowest();
        const double hi = d.highest();
        probes = {lo, hi, std::clamp(std::numeric_limits<double>::denorm_min(), lo, hi),
                  std::clamp(1.0, lo, hi)};
        if (std::isfinite(lo) && std::isfinite(hi))
            probes.push_back(lo + (hi - lo) / 2);
    }
    for (const double x : probes)
        if (parameterRangeProblem(key, x).empty())
            return;
    const std::string why = parameterRangeProblem(key, probes.front());
    if (d.kind == Distribution::Kind::Fixed)
        failAt(path, formatShortest(d.a) + " cannot be used: " + why);
    failAt(path, "no value this distribution can draw is usable: " + why);
}

CandidateVents::Candidate candidate(const Json &value, const std::string &path)
{
    checkObject(value, path, {"x", "y", "col", "row", "weight"});
    CandidateVents::Candidate c;
    const bool map = findKey(value, "x") || findKey(value, "y");
    const bool cell = findKey(value, "col") || findKey(value, "row");
    if (map && cell)
        failAt(path, "give either x and y or col and row, not both");
    if (!map && !cell)
        failAt(childPath(path, "x"), "missing (give x and y, or col and row)");
    const auto cellIndex = [&](const char *key) {
        const std::string keyPath = childPath(path, key);
        const int64_t n =
            readWholeNumber(requiredKey(value, path, key), keyPath, std::numeric_limits<int>::min());
        if (n > std::numeric_limits<int>::max())
            failAt(keyPath, "lies outside any grid, found " + std::to_string(n));
        return static_cast<int>(n);
    };
    if (map) {
        c.x = readNumber(requiredKey(value, path, "x"), childPath(path, "x"));
        c.y = readNumber(requiredKey(value, path, "y"), childPath(path, "y"));
    } else {
        c.col = cellIndex("col");
        c.row = cellIndex("row");
    }
    if (const Json *weight = findKey(value, "weight")) {
        c.weight = readPositiveNumber(*weight, childPath(path, "weight"));
    }
    return c;
}

void readVents(const Json &value, const fs::path &folder, CandidateVents &source)
{
    const std::string path = "vents";
    checkObject(value, path, {"candidates", "raster", "grid"});
    const int given = int(findKey(value, "candidates") != nullptr) +
                      int(findKey(value, "raster") != nullptr) + int(findKey(value, "grid") != nullptr);
    if (given != 1)
        failAt(path, given == 0 ? "give one of candidates, raster or grid"
                                : "give only one of candidates, raster or grid");

    if (const Json *candidates = findKey(value, "candidates")) {
        const std::string listPath = childPath(path, "candidates");
        if (!candidates->is_array() || candidates->empty())
            failAt(listPath, "must be a non-empty array of vents, found " + describeValue(*candidates));
        source.kind = CandidateVents::Kind::Candidates;
        for (size_t i = 0; i < candidates->size(); ++i)
            source.candidates.push_back(candidate((*candidates)[i], elementPath(listPath, i)));
    } else if (const Json *raster = findKey(value, "raster")) {
        source.kind = CandidateVents::Kind::Raster;
        source.rasterPath = readPath(*raster, childPath(path, "raster"), folder);
    } else {
        const std::string gridPath = childPath(path, "grid");
        const Json &grid = *findKey(value, "grid");
        checkObject(grid, gridPath, {"spacing", "bbox", "polygon", "weight"});
        source.kind = CandidateVents::Kind::Grid;
        source.spacing =
            readPositiveNumber(requiredKey(grid, gridPath, "spacing"), childPath(gridPath, "spacing"));
        // Every vent of a lattice has the same weight; it is accepted for
        // symmetry with candidates and changes nothing once normalised.
        if (const Json *weight = findKey(grid, "weight"))
            readPositiveNumber(*weight, childPath(gridPath, "weight"));
        const Json *bbox = findKey(grid, "bbox");
        const Json *polygon = findKey(grid, "polygon");
        if (bool(bbox) == bool(polygon))
            failAt(gridPath, bbox ? "give either bbox or polygon, not both" : "give bbox or polygon");
        if (bbox) {
            const std::string boxPath = childPath(gridPath, "bbox");
            if (!bbox->is_array() || bbox->size() != 4)
                failAt(boxPath, "must be [xmin, ymin, xmax, ymax], found " + describeValue(*bbox));
            std::array<double, 4> box;
            for (size_t i = 0; i < 4; ++i)
                box[i] = readNumber((*bbox)[i], elementPath(boxPath, i));
            if (box[2] < box[0] || box[3] < box[1])
                failAt(boxPath, "must be [xmin, ymin, xmax, ymax] with xmin <= xmax and ymin <= ymax");
            source.bbox = box;
        } else {
            const std::string ringPath = childPath(gridPath, "polygon");
            if (!polygon->is_array() || polygon->size() < 3)
                failAt(ringPath,
                       "must be an array of at least 3 [x, y] points, found " + describeValue(*polygon));
            for (size_t i = 0; i < polygon->size(); ++i) {
                const Json &point = (*polygon)[i];
                const std::string pointPath = elementPath(ringPath, i);
                if (!point.is_array() || point.size() != 2)
                    failAt(pointPath, "must be [x, y], found " + describeValue(point));
                source.polygon.push_back({readNumber(point[0], elementPath(pointPath, 0)),
                                          readNumber(point[1], elementPath(pointPath, 1))});
            }
        }
    }
}

void readScenario(const Json &value, Scenario &scenario)
{
    const std::string path = "scenario";
    checkObject(
        value, path,
        {"effusion_rate", "duration", "volume", "curve", "peak_fraction", "end_fraction", "interval"});
    const std::pair<const char *, std::optional<Distribution> *> quantities[] = {
        {"effusion_rate", &scenario.effusionRate},
        {"duration", &scenario.duration},
        {"volume", &scenario.volume},
    };
    std::vector<std::string> given;
    for (const auto &[key, slot] : quantities) {
        if (const Json *q = findKey(value, key)) {
            *slot = distribution(*q, childPath(path, key));
            checkPositiveSupport(**slot, childPath(path, key));
            given.push_back(key);
        }
    }
    if (given.size() != 2)
        failAt(path, "give exactly two of effusion_rate, duration and volume, found " +
                         (given.empty()       ? std::string("none")
                          : given.size() == 1 ? "only " + given[0]
                                              : std::string("all three")));

    if (const Json *curve = findKey(value, "curve")) {
        const std::string name = curve->is_string() ? curve->get<std::string>() : std::string();
        if (name == "constant")
            scenario.curve = RateCurve::Constant;
        else if (name == "waxing_waning")
            scenario.curve = RateCurve::WaxingWaning;
        else
            failAt(childPath(path, "curve"),
                   "unknown curve " + describeValue(*curve) + " (expected constant or waxing_waning)");
    }
    const auto fraction = [&](const char *key, double &slot) {
        const Json *f = findKey(value, key);
        if (!f)
            return;
        if (scenario.curve != RateCurve::WaxingWaning)
            failAt(childPath(path, key), "only used with \"curve\": \"waxing_waning\"");
        slot = readNumber(*f, childPath(path, key));
        if (!(slot > 0 && slot < 1))
            failAt(childPath(path, key), "must lie strictly between 0 and 1, found " + formatShortest(slot));
    };
    fraction("peak_fraction", scenario.peakFraction);
    fraction("end_fraction", scenario.endFraction);
    if (const Json *interval = findKey(value, "interval")) {
        if (scenario.curve != RateCurve::WaxingWaning)
            failAt(childPath(path, "interval"), "only used with \"curve\": \"waxing_waning\"");
        scenario.intervalSeconds = readNumber(*interval, childPath(path, "interval"));
        if (!(scenario.intervalSeconds >= 1))
            failAt(childPath(path, "interval"),
                   "must be at least 1 s, found " + formatShortest(scenario.intervalSeconds));
    }
}

const char *const kFromCalibration = "from_calibration";

void readParameters(const Json &value, const fs::path &folder, HazardSpec &spec)
{
    const std::string path = "parameters";
    if (!value.is_object())
        failAt(path, "must be an object, found " + describeValue(value));
    for (const auto &item : value.items())
        if (item.key() != kFromCalibration && !isPhysicalParameter(item.key()))
            failAt(childPath(path, item.key()), "not a physical parameter nor " +
                                                    std::string(kFromCalibration) + " (expected " +
                                                    listOf(physicalParameterKeys()) + ")");
    if (const Json *calibration = findKey(value, kFromCalibration)) {
        const std::string calibrationPath = childPath(path, kFromCalibration);
        AcceptedDraws accepted;
        std::string error;
        if (!readAcceptedDraws(readPath(*calibration, calibrationPath, folder), accepted, error))
            failAt(calibrationPath, error);
        spec.accepted = std::move(accepted);
    }
    // The parameters file's order, not the user's, so that the draws and
    // the members table do not depend on how the keys were written.
    for (const std::string &key : physicalParameterKeys()) {
        const Json *d = findKey(value, key.c_str());
        int column = -1;
        if (spec.accepted) {
            const std::vector<std::string> &keys = spec.accepted->keys;
            if (const auto at = std::find(keys.begin(), keys.end(), key); at != keys.end())
                column = int(at - keys.begin());
        }
        if (d && column >= 0)
            failAt(childPath(path, key), "also given by the calibration's accepted runs (" +
                                             spec.accepted->path + "): give each parameter in one place");
        if (column >= 0) {
            ParameterDraw draw{key, Distribution(), column};
            spec.parameters.push_back(std::move(draw));
            continue;
        }
        if (!d)
            continue;
        ParameterDraw draw{key, distribution(*d, childPath(path, key))};
        checkParameterSupport(key, draw.distribution, childPath(path, key));
        spec.parameters.push_back(std::move(draw));
    }
}

void readSpec(const Json &root, const fs::path &folder, HazardSpec &spec)
{
    checkObject(root, "",
                {"configuration", "dem", "cell_size", "seed", "vents", "members", "members_per_vent",
                 "scenario", "parameters", "run", "thresholds", "min_members_per_vent",
                 "terrain_uncertainty"});

    const Json *configuration = findKey(root, "configuration");
    const Json *dem = findKey(root, "dem");
    if (configuration && dem)
        failAt("dem", "give either configuration or dem, not both");
    if (!configuration && !dem)
        failAt("configuration", "missing (give configuration or dem)");
    if (configuration)
        spec.configuration = readPath(*configuration, "configuration", folder);
    else
        spec.demPath = readPath(*dem, "dem", folder);
    if (const Json *cellSize = findKey(root, "cell_size")) {
        if (!dem)
            failAt("cell_size", "only used with dem");
        spec.demCellSize = readPositiveNumber(*cellSize, "cell_size");
        if (*spec.demCellSize > gis::kMaxDemCellSize)
            failAt("cell_size", "must be at most " + gis::formatNumber(gis::kMaxDemCellSize) + " m, found " +
                                    formatShortest(*spec.demCellSize));
    }

    spec.seed = ensemble::readSeed(requiredKey(root, "", "seed"), "seed");

    readVents(requiredKey(root, "", "vents"), folder, spec.vents);

    const Json *members = findKey(root, "members");
    const Json *perVent = findKey(root, "members_per_vent");
    if (members && perVent)
        failAt("members_per_vent", "give either members or members_per_vent, not both");
    if (!members && !perVent)
        failAt("members", "missing (give members or members_per_vent)");
    if (members)
        spec.members = readWholeNumber(*members, "members", 1, kMaxMembers);
    else
        spec.membersPerVent = readWholeNumber(*perVent, "members_per_vent", 1, kMaxMembers);

    if (const Json *fewest = findKey(root, "min_members_per_vent"))
        spec.minMembersPerVent = readWholeNumber(*fewest, "min_members_per_vent", 0, kMaxMembers);

    readScenario(requiredKey(root, "", "scenario"), spec.scenario);

    if (const Json *parameters = findKey(root, "parameters"))
        readParameters(*parameters, folder, spec);

    if (const Json *terrain = findKey(root, "terrain_uncertainty")) {
        const std::string path = "terrain_uncertainty";
        checkObject(*terrain, path, {"sd", "correlation_length"});
        TerrainUncertainty u;
        u.sd = readPositiveNumber(requiredKey(*terrain, path, "sd"), childPath(path, "sd"));
        u.correlationLength = readPositiveNumber(requiredKey(*terrain, path, "correlation_length"),
                                                 childPath(path, "correlation_length"));
        if (u.sd > kMaxTerrainSd)
            failAt(childPath(path, "sd"), "must be at most " + gis::formatNumber(kMaxTerrainSd) +
                                              " m, found " + formatShortest(u.sd));
        if (u.correlationLength > kMaxCorrelationLength)
            failAt(childPath(path, "correlation_length"),
                   "must be at most " + gis::formatNumber(kMaxCorrelationLength) + " m, found " +
                       formatShortest(u.correlationLength));
        spec.terrainUncertainty = u;
    }

    if (const Json *run = findKey(root, "run"))
        ensemble::readRunLimits(*run, "run", spec.coolingSeconds, spec.maxSteps);

    if (const Json *thresholds = findKey(root, "thresholds")) {
        if (!thresholds->is_array())
            failAt("thresholds", "must be an array of thicknesses in m, found " + describeValue(*thresholds));
        // Each threshold names a map: two that give one name would overwrite
        // each other's map at the end of a study.
        std::map<std::string, double> names;
        for (size_t i = 0; i < thresholds->size(); ++i) {
            const std::string keyPath = elementPath("thresholds", i);
            const double t = readPositiveNumber((*thresholds)[i], keyPath);
            if (t < kMinThreshold || t > kMaxThreshold)
                failAt(keyPath, "must lie from " + gis::formatNumber(kMinThreshold) + " to " +
                                    gis::formatNumber(kMaxThreshold) + " m, found " + formatShortest(t));
            const std::string name = exceedanceFileName(t);
            if (const auto [at, added] = names.emplace(name, t); !added)
                failAt(keyPath, at->second == t ? formatShortest(t) + " appears twice"
                                                : formatShortest(t) + " gives the same map, " + name +
                                                      ", as " + formatShortest(at->second) +
                                                      " (thresholds are named to the micrometre)");
            spec.thresholds.push_back(t);
        }
        std::sort(spec.thresholds.begin(), spec.thresholds.end());
    }
}

} // namespace

bool readHazardSpec(const std::string &path, HazardSpec &spec, std::string &error,
                    const std::string &pathsFrom)
{
    HazardSpec read;
    read.specPath = path;
    if (!ensemble::readSpecFile(
            path, [&](const Json &root, const fs::path &folder) { readSpec(root, folder, read); }, error,
            fs::u8path(pathsFrom)))
        return false;
    spec = std::move(read);
    return true;
}

bool checkParametersUsed(const HazardSpec &spec, int32_t algorithm, std::string &error)
{
    std::vector<std::string> keys;
    for (const ParameterDraw &parameter : spec.parameters)
        keys.push_back(parameter.key);
    error = ensemble::unusedParameterError(spec.specPath, keys, algorithm);
    return error.empty();
}

} // namespace hazard
