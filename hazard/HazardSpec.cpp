// The SPEC of a hazard study: a JSON object (doc/hazard-spec.md for users).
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
//                Paths (these two and vents.raster) are relative to the SPEC's folder.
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
// parameters     physical keys of the parameters file -> distribution (optional).
// run            cooling_time s >= 0 (0), max_steps >= 0 (0: no cap) (optional).
// thresholds     thicknesses in m > 0 for exceedance maps (optional).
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

#include "core/ParametersFile.h"
#include "gis/RasterSampling.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <limits>
#include <set>
#include <sstream>
#include <utility>

namespace hazard {

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using ensemble::Distribution;

// Streams of the draws; a parameter's is kParameterStream + its index.
constexpr uint32_t kVentStream = 0;
constexpr uint32_t kRateStream = 1;
constexpr uint32_t kDurationStream = 2;
constexpr uint32_t kVolumeStream = 3;
constexpr uint32_t kParameterStream = 100;

// More intervals than this would be an emission file of megabytes per member.
constexpr long long kMaxIntervals = 1000000;
// Lattice points a vents grid may visit over the configuration's grid.
constexpr double kMaxLatticePoints = 1e8;

// The shortest text that reads back as the value, in every locale.
std::string numberText(double value)
{
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

// A JSON value as a message shows it, on one line and short.
std::string describe(const Json &value)
{
    switch (value.type()) {
    case Json::value_t::null:
        return "null";
    case Json::value_t::boolean:
        return value.get<bool>() ? "true" : "false";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
        return value.dump();
    case Json::value_t::number_float:
        return numberText(value.get<double>());
    case Json::value_t::string: {
        std::string text = value.get<std::string>();
        bool cut = false;
        if (text.size() > 60) {
            size_t end = 56;
            while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
                --end;
            text.resize(end);
            cut = true;
        }
        std::string quoted = Json(text).dump(-1, ' ', false, Json::error_handler_t::replace);
        if (cut)
            quoted.insert(quoted.size() - 1, "...");
        return quoted;
    }
    case Json::value_t::object:
        return "an object";
    case Json::value_t::array:
        return value.empty() ? "an empty array" : "an array of " + std::to_string(value.size());
    default:
        return "a value";
    }
}

// "a, b or c"
std::string listOf(std::initializer_list<const char *> names)
{
    std::string text;
    size_t i = 0;
    for (const char *name : names) {
        if (i > 0)
            text += i + 1 == names.size() ? " or " : ", ";
        text += name;
        ++i;
    }
    return text;
}

std::string listOf(const std::vector<std::string> &names)
{
    std::string text;
    for (size_t i = 0; i < names.size(); ++i) {
        if (i > 0)
            text += i + 1 == names.size() ? " or " : ", ";
        text += names[i];
    }
    return text;
}

std::string join(const std::string &path, const std::string &key)
{
    return path.empty() ? key : path + "." + key;
}

std::string element(const std::string &path, size_t index)
{
    return path + "[" + std::to_string(index) + "]";
}

// Thrown inside the reader; readHazardSpec turns it into the one-line error.
struct SpecError {
    std::string keyPath;
    std::string what;
};

[[noreturn]] void fail(const std::string &keyPath, const std::string &what)
{
    throw SpecError{keyPath, what};
}

const Json *find(const Json &object, const char *key)
{
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

const Json &required(const Json &object, const std::string &path, const char *key)
{
    const Json *value = find(object, key);
    if (!value)
        fail(join(path, key), "missing");
    return *value;
}

void checkObject(const Json &value, const std::string &path, std::initializer_list<const char *> allowed)
{
    if (!value.is_object())
        fail(path, "must be an object, found " + describe(value));
    for (const auto &item : value.items()) {
        const bool known =
            std::any_of(allowed.begin(), allowed.end(), [&](const char *name) { return item.key() == name; });
        if (!known)
            fail(join(path, item.key()), "unknown key (expected " + listOf(allowed) + ")");
    }
}

double number(const Json &value, const std::string &path)
{
    if (!value.is_number())
        fail(path, "must be a number, found " + describe(value));
    const double x = value.get<double>();
    if (!std::isfinite(x))
        fail(path, "must be a finite number, found " + describe(value));
    return x;
}

// A whole number in [lowest, 2^63): JSON integers, or numbers such as 1e3
// written with an exponent.
int64_t wholeNumber(const Json &value, const std::string &path, int64_t lowest)
{
    const auto refuse = [&]() {
        fail(path,
             "must be a whole number of at least " + std::to_string(lowest) + ", found " + describe(value));
    };
    int64_t n = 0;
    if (value.is_number_unsigned()) {
        if (value.get<uint64_t>() > uint64_t(std::numeric_limits<int64_t>::max()))
            refuse();
        n = static_cast<int64_t>(value.get<uint64_t>());
    } else if (value.is_number_integer()) {
        n = value.get<int64_t>();
    } else if (value.is_number_float()) {
        const double x = value.get<double>();
        if (!(std::isfinite(x) && x == std::floor(x) && std::fabs(x) <= 0x1p53))
            refuse();
        n = static_cast<int64_t>(x);
    } else {
        refuse();
    }
    if (n < lowest)
        refuse();
    return n;
}

std::string pathText(const Json &value, const std::string &path, const fs::path &folder)
{
    if (!value.is_string() || value.get<std::string>().empty())
        fail(path, "must be a file path, found " + describe(value));
    const fs::path given = fs::u8path(value.get<std::string>());
    return (given.is_absolute() ? given : (folder / given)).lexically_normal().u8string();
}

Distribution distribution(const Json &value, const std::string &path)
{
    Distribution d;
    if (value.is_number()) {
        d.a = number(value, path);
        return d;
    }
    if (!value.is_object())
        fail(path,
             "must be a number or an object such as {\"distribution\": \"uniform\", \"min\": 1, \"max\": "
             "2}, found " +
                 describe(value));
    const std::string kindPath = join(path, "distribution");
    const Json &kind = required(value, path, "distribution");
    const std::string name = kind.is_string() ? kind.get<std::string>() : std::string();
    if (name == "fixed") {
        checkObject(value, path, {"distribution", "value"});
        d.a = number(required(value, path, "value"), join(path, "value"));
    } else if (name == "uniform") {
        checkObject(value, path, {"distribution", "min", "max"});
        d.kind = Distribution::Kind::Uniform;
        d.a = number(required(value, path, "min"), join(path, "min"));
        d.b = number(required(value, path, "max"), join(path, "max"));
        if (d.b < d.a)
            fail(join(path, "max"),
                 "must be at least min (" + numberText(d.a) + "), found " + numberText(d.b));
    } else if (name == "normal") {
        checkObject(value, path, {"distribution", "mean", "sd"});
        d.kind = Distribution::Kind::Normal;
        d.a = number(required(value, path, "mean"), join(path, "mean"));
        d.b = number(required(value, path, "sd"), join(path, "sd"));
        if (d.b < 0)
            fail(join(path, "sd"), "must be at least 0, found " + numberText(d.b));
    } else if (name == "lognormal") {
        checkObject(value, path, {"distribution", "median", "sigma"});
        d.kind = Distribution::Kind::LogNormal;
        d.a = number(required(value, path, "median"), join(path, "median"));
        d.b = number(required(value, path, "sigma"), join(path, "sigma"));
        if (!(d.a > 0))
            fail(join(path, "median"), "must be positive, found " + numberText(d.a));
        if (d.b < 0)
            fail(join(path, "sigma"), "must be at least 0, found " + numberText(d.b));
    } else if (name == "choice") {
        checkObject(value, path, {"distribution", "values"});
        d.kind = Distribution::Kind::Choice;
        const std::string valuesPath = join(path, "values");
        const Json &values = required(value, path, "values");
        if (!values.is_array() || values.empty())
            fail(valuesPath, "must be a non-empty array of numbers, found " + describe(values));
        for (size_t i = 0; i < values.size(); ++i)
            d.choices.push_back(number(values[i], element(valuesPath, i)));
    } else {
        fail(kindPath, "unknown distribution " + describe(kind) +
                           " (expected fixed, uniform, normal, lognormal or choice)");
    }
    return d;
}

// Scenario quantities must be positive; one no draw can make positive would
// fail every member.
void checkPositiveSupport(const Distribution &d, const std::string &path)
{
    if (!(d.highest() > 0))
        fail(path, "no draw can be positive (the largest possible is " + numberText(d.highest()) + ")");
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
        fail(path, numberText(d.a) + " cannot be used: " + why);
    fail(path, "no value this distribution can draw is usable: " + why);
}

VentSource::Candidate candidate(const Json &value, const std::string &path)
{
    checkObject(value, path, {"x", "y", "col", "row", "weight"});
    VentSource::Candidate c;
    const bool map = find(value, "x") || find(value, "y");
    const bool cell = find(value, "col") || find(value, "row");
    if (map && cell)
        fail(path, "give either x and y or col and row, not both");
    if (!map && !cell)
        fail(join(path, "x"), "missing (give x and y, or col and row)");
    const auto cellIndex = [&](const char *key) {
        const std::string keyPath = join(path, key);
        const int64_t n = wholeNumber(required(value, path, key), keyPath, std::numeric_limits<int>::min());
        if (n > std::numeric_limits<int>::max())
            fail(keyPath, "lies outside any grid, found " + std::to_string(n));
        return static_cast<int>(n);
    };
    if (map) {
        c.x = number(required(value, path, "x"), join(path, "x"));
        c.y = number(required(value, path, "y"), join(path, "y"));
    } else {
        c.col = cellIndex("col");
        c.row = cellIndex("row");
    }
    if (const Json *weight = find(value, "weight")) {
        c.weight = number(*weight, join(path, "weight"));
        if (!(c.weight > 0))
            fail(join(path, "weight"), "must be positive, found " + numberText(c.weight));
    }
    return c;
}

void readVents(const Json &value, const fs::path &folder, VentSource &source)
{
    const std::string path = "vents";
    checkObject(value, path, {"candidates", "raster", "grid"});
    const int given = int(find(value, "candidates") != nullptr) + int(find(value, "raster") != nullptr) +
                      int(find(value, "grid") != nullptr);
    if (given != 1)
        fail(path, given == 0 ? "give one of candidates, raster or grid"
                              : "give only one of candidates, raster or grid");

    if (const Json *candidates = find(value, "candidates")) {
        const std::string listPath = join(path, "candidates");
        if (!candidates->is_array() || candidates->empty())
            fail(listPath, "must be a non-empty array of vents, found " + describe(*candidates));
        source.kind = VentSource::Kind::Candidates;
        for (size_t i = 0; i < candidates->size(); ++i)
            source.candidates.push_back(candidate((*candidates)[i], element(listPath, i)));
    } else if (const Json *raster = find(value, "raster")) {
        source.kind = VentSource::Kind::Raster;
        source.rasterPath = pathText(*raster, join(path, "raster"), folder);
    } else {
        const std::string gridPath = join(path, "grid");
        const Json &grid = *find(value, "grid");
        checkObject(grid, gridPath, {"spacing", "bbox", "polygon", "weight"});
        source.kind = VentSource::Kind::Grid;
        source.spacing = number(required(grid, gridPath, "spacing"), join(gridPath, "spacing"));
        if (!(source.spacing > 0))
            fail(join(gridPath, "spacing"), "must be positive, found " + numberText(source.spacing));
        // Every vent of a lattice has the same weight; it is accepted for
        // symmetry with candidates and changes nothing once normalised.
        if (const Json *weight = find(grid, "weight"))
            if (!(number(*weight, join(gridPath, "weight")) > 0))
                fail(join(gridPath, "weight"), "must be positive, found " + describe(*weight));
        const Json *bbox = find(grid, "bbox");
        const Json *polygon = find(grid, "polygon");
        if (bool(bbox) == bool(polygon))
            fail(gridPath, bbox ? "give either bbox or polygon, not both" : "give bbox or polygon");
        if (bbox) {
            const std::string boxPath = join(gridPath, "bbox");
            if (!bbox->is_array() || bbox->size() != 4)
                fail(boxPath, "must be [xmin, ymin, xmax, ymax], found " + describe(*bbox));
            std::array<double, 4> box;
            for (size_t i = 0; i < 4; ++i)
                box[i] = number((*bbox)[i], element(boxPath, i));
            if (box[2] < box[0] || box[3] < box[1])
                fail(boxPath, "must be [xmin, ymin, xmax, ymax] with xmin <= xmax and ymin <= ymax");
            source.bbox = box;
        } else {
            const std::string ringPath = join(gridPath, "polygon");
            if (!polygon->is_array() || polygon->size() < 3)
                fail(ringPath, "must be an array of at least 3 [x, y] points, found " + describe(*polygon));
            for (size_t i = 0; i < polygon->size(); ++i) {
                const Json &point = (*polygon)[i];
                const std::string pointPath = element(ringPath, i);
                if (!point.is_array() || point.size() != 2)
                    fail(pointPath, "must be [x, y], found " + describe(point));
                source.polygon.push_back(
                    {number(point[0], element(pointPath, 0)), number(point[1], element(pointPath, 1))});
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
        if (const Json *q = find(value, key)) {
            *slot = distribution(*q, join(path, key));
            checkPositiveSupport(**slot, join(path, key));
            given.push_back(key);
        }
    }
    if (given.size() != 2)
        fail(path, "give exactly two of effusion_rate, duration and volume, found " +
                       (given.empty()       ? std::string("none")
                        : given.size() == 1 ? "only " + given[0]
                                            : std::string("all three")));

    if (const Json *curve = find(value, "curve")) {
        const std::string name = curve->is_string() ? curve->get<std::string>() : std::string();
        if (name == "constant")
            scenario.curve = RateCurve::Constant;
        else if (name == "waxing_waning")
            scenario.curve = RateCurve::WaxingWaning;
        else
            fail(join(path, "curve"),
                 "unknown curve " + describe(*curve) + " (expected constant or waxing_waning)");
    }
    const auto fraction = [&](const char *key, double &slot) {
        const Json *f = find(value, key);
        if (!f)
            return;
        if (scenario.curve != RateCurve::WaxingWaning)
            fail(join(path, key), "only used with \"curve\": \"waxing_waning\"");
        slot = number(*f, join(path, key));
        if (!(slot > 0 && slot < 1))
            fail(join(path, key), "must lie strictly between 0 and 1, found " + numberText(slot));
    };
    fraction("peak_fraction", scenario.peakFraction);
    fraction("end_fraction", scenario.endFraction);
    if (const Json *interval = find(value, "interval")) {
        if (scenario.curve != RateCurve::WaxingWaning)
            fail(join(path, "interval"), "only used with \"curve\": \"waxing_waning\"");
        scenario.intervalSeconds = number(*interval, join(path, "interval"));
        if (!(scenario.intervalSeconds >= 1))
            fail(join(path, "interval"),
                 "must be at least 1 s, found " + numberText(scenario.intervalSeconds));
    }
}

void readParameters(const Json &value, std::vector<ParameterDraw> &parameters)
{
    const std::string path = "parameters";
    if (!value.is_object())
        fail(path, "must be an object, found " + describe(value));
    for (const auto &item : value.items())
        if (!isPhysicalParameter(item.key()))
            fail(join(path, item.key()),
                 "not a physical parameter (expected " + listOf(physicalParameterKeys()) + ")");
    // The parameters file's order, not the user's, so that the draws and
    // the members table do not depend on how the keys were written.
    for (const std::string &key : physicalParameterKeys()) {
        const Json *d = find(value, key.c_str());
        if (!d)
            continue;
        ParameterDraw draw{key, distribution(*d, join(path, key))};
        checkParameterSupport(key, draw.distribution, join(path, key));
        parameters.push_back(std::move(draw));
    }
}

void readSpec(const Json &root, const fs::path &folder, HazardSpec &spec)
{
    checkObject(root, "",
                {"configuration", "dem", "cell_size", "seed", "vents", "members", "members_per_vent",
                 "scenario", "parameters", "run", "thresholds"});

    const Json *configuration = find(root, "configuration");
    const Json *dem = find(root, "dem");
    if (configuration && dem)
        fail("dem", "give either configuration or dem, not both");
    if (!configuration && !dem)
        fail("configuration", "missing (give configuration or dem)");
    if (configuration)
        spec.configuration = pathText(*configuration, "configuration", folder);
    else
        spec.demPath = pathText(*dem, "dem", folder);
    if (const Json *cellSize = find(root, "cell_size")) {
        if (!dem)
            fail("cell_size", "only used with dem");
        spec.demCellSize = number(*cellSize, "cell_size");
        if (!(*spec.demCellSize > 0))
            fail("cell_size", "must be positive, found " + numberText(*spec.demCellSize));
    }

    const Json &seed = required(root, "", "seed");
    if (seed.is_number_unsigned())
        spec.seed = seed.get<uint64_t>();
    else
        spec.seed = static_cast<uint64_t>(wholeNumber(seed, "seed", 0));

    readVents(required(root, "", "vents"), folder, spec.ventSource);

    const Json *members = find(root, "members");
    const Json *perVent = find(root, "members_per_vent");
    if (members && perVent)
        fail("members_per_vent", "give either members or members_per_vent, not both");
    if (!members && !perVent)
        fail("members", "missing (give members or members_per_vent)");
    if (members)
        spec.members = wholeNumber(*members, "members", 1);
    else
        spec.membersPerVent = wholeNumber(*perVent, "members_per_vent", 1);

    readScenario(required(root, "", "scenario"), spec.scenario);

    if (const Json *parameters = find(root, "parameters"))
        readParameters(*parameters, spec.parameters);

    if (const Json *run = find(root, "run")) {
        checkObject(*run, "run", {"cooling_time", "max_steps"});
        if (const Json *cooling = find(*run, "cooling_time")) {
            spec.coolingSeconds = number(*cooling, "run.cooling_time");
            if (spec.coolingSeconds < 0)
                fail("run.cooling_time", "must be at least 0, found " + numberText(spec.coolingSeconds));
        }
        if (const Json *steps = find(*run, "max_steps"))
            spec.maxSteps = wholeNumber(*steps, "run.max_steps", 0);
    }

    if (const Json *thresholds = find(root, "thresholds")) {
        if (!thresholds->is_array())
            fail("thresholds", "must be an array of thicknesses in m, found " + describe(*thresholds));
        for (size_t i = 0; i < thresholds->size(); ++i) {
            const double t = number((*thresholds)[i], element("thresholds", i));
            if (!(t > 0))
                fail(element("thresholds", i), "must be positive, found " + numberText(t));
            spec.thresholds.push_back(t);
        }
        std::sort(spec.thresholds.begin(), spec.thresholds.end());
        const auto repeated = std::adjacent_find(spec.thresholds.begin(), spec.thresholds.end());
        if (repeated != spec.thresholds.end())
            fail("thresholds", numberText(*repeated) + " appears twice");
    }
}

// One line whatever the text holds.
std::string oneLine(std::string text)
{
    for (char &c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            c = ' ';
    return text;
}

// Parses the text, refusing a key repeated in one object (the library keeps
// the last one silently). False with the error's key path and reason.
bool parseJson(const std::string &text, Json &root, std::string &keyPath, std::string &what)
{
    struct Frame {
        bool array = false;
        size_t elements = 0;
        std::string key;
        std::set<std::string> keys;
    };
    std::vector<Frame> stack;
    std::string repeated;
    const auto here = [&]() {
        std::string path;
        for (const Frame &frame : stack) {
            if (frame.array)
                path = element(path, frame.elements - 1);
            else
                path = join(path, frame.key);
        }
        return path;
    };
    const auto newElement = [&]() {
        if (!stack.empty() && stack.back().array)
            ++stack.back().elements;
    };
    const Json::parser_callback_t callback = [&](int, Json::parse_event_t event, Json &parsed) {
        switch (event) {
        case Json::parse_event_t::object_start:
        case Json::parse_event_t::array_start:
            newElement();
            stack.push_back(Frame{event == Json::parse_event_t::array_start, 0, {}, {}});
            break;
        case Json::parse_event_t::object_end:
        case Json::parse_event_t::array_end:
            if (!stack.empty())
                stack.pop_back();
            break;
        case Json::parse_event_t::key:
            if (!stack.empty()) {
                stack.back().key = parsed.get<std::string>();
                if (!stack.back().keys.insert(stack.back().key).second && repeated.empty())
                    repeated = here();
            }
            break;
        case Json::parse_event_t::value:
            newElement();
            break;
        }
        return true;
    };
    try {
        root = Json::parse(text, callback);
    } catch (const Json::exception &e) {
        // "[json.exception.parse_error.101] parse error at line 3, column 5: ...",
        // or a number too large for a double.
        std::string message = e.what();
        const size_t tag = message.find("] ");
        if (message.rfind("[json.exception", 0) == 0 && tag != std::string::npos)
            message.erase(0, tag + 2);
        keyPath.clear();
        what = "invalid JSON: " + oneLine(message);
        return false;
    }
    if (!repeated.empty()) {
        keyPath = repeated;
        what = "appears twice";
        return false;
    }
    return true;
}

std::string errorLine(const std::string &specPath, const std::string &keyPath, const std::string &what)
{
    return oneLine(specPath + ": " + (keyPath.empty() ? std::string() : keyPath + ": ") + what);
}

// --- placing the vents ---

std::string cellText(int col, int row)
{
    return "col " + std::to_string(col) + ", row " + std::to_string(row);
}

bool hasData(const AsciiGridHeader &grid, double **altitude, int col, int row)
{
    return col >= 0 && row >= 0 && col < grid.ncols && row < grid.nrows && altitude[col][row] >= 0;
}

PlacedVent placed(const AsciiGridHeader &grid, int col, int row, double weight)
{
    PlacedVent vent;
    vent.col = col;
    vent.row = row;
    vent.x = grid.xllcorner + (col + 0.5) * grid.cellsize;
    vent.y = grid.yllcorner + (grid.nrows - row - 0.5) * grid.cellsize;
    vent.weight = weight;
    return vent;
}

// The cell holding map point (x, y); false outside the grid.
bool cellOf(const AsciiGridHeader &grid, double x, double y, int &col, int &row)
{
    const double c = std::floor((x - grid.xllcorner) / grid.cellsize);
    const double r = grid.nrows - 1 - std::floor((y - grid.yllcorner) / grid.cellsize);
    if (!(c >= 0 && r >= 0 && c < grid.ncols && r < grid.nrows))
        return false;
    col = static_cast<int>(c);
    row = static_cast<int>(r);
    return true;
}

std::string extentText(const AsciiGridHeader &grid)
{
    return "x " + numberText(grid.xllcorner) + " to " +
           numberText(grid.xllcorner + grid.ncols * grid.cellsize) + ", y " + numberText(grid.yllcorner) +
           " to " + numberText(grid.yllcorner + grid.nrows * grid.cellsize);
}

bool placeCandidates(const HazardSpec &spec, const AsciiGridHeader &grid, double **altitude,
                     std::vector<PlacedVent> &vents, std::string &error)
{
    const auto &candidates = spec.ventSource.candidates;
    for (size_t i = 0; i < candidates.size(); ++i) {
        const VentSource::Candidate &c = candidates[i];
        const std::string keyPath = element("vents.candidates", i);
        int col = 0;
        int row = 0;
        if (c.x && c.y) {
            if (!cellOf(grid, *c.x, *c.y, col, row)) {
                error = errorLine(spec.specPath, keyPath,
                                  "x " + numberText(*c.x) + ", y " + numberText(*c.y) +
                                      " lies outside the grid (" + extentText(grid) + ")");
                return false;
            }
        } else {
            col = c.col.value_or(-1);
            row = c.row.value_or(-1);
            if (col < 0 || row < 0 || col >= grid.ncols || row >= grid.nrows) {
                error =
                    errorLine(spec.specPath, keyPath,
                              cellText(col, row) + " lies outside the grid of " + std::to_string(grid.ncols) +
                                  " x " + std::to_string(grid.nrows) + " cells");
                return false;
            }
        }
        if (!hasData(grid, altitude, col, row)) {
            error = errorLine(spec.specPath, keyPath, "the cell (" + cellText(col, row) + ") has no data");
            return false;
        }
        vents.push_back(placed(grid, col, row, c.weight));
    }
    return true;
}

bool placeFromRaster(const HazardSpec &spec, const AsciiGridHeader &grid, double **altitude,
                     std::vector<PlacedVent> &vents, std::string &error)
{
    const std::string keyPath = "vents.raster";
    const std::string &path = spec.ventSource.rasterPath;
    std::string reason;
    const bool read = gis::sampleRasterAtCells(
        path, grid, [&](int col, int row) { return hasData(grid, altitude, col, row); },
        [&](int col, int row, double value) {
            if (value > 0)
                vents.push_back(placed(grid, col, row, value));
        },
        reason);
    if (!read) {
        error = errorLine(spec.specPath, keyPath, reason);
        return false;
    }
    if (vents.empty()) {
        error = errorLine(spec.specPath, keyPath,
                          path + ": no cell with data of the grid has a value above 0 (" + extentText(grid) +
                              ")");
        return false;
    }
    return true;
}

// Even-odd rule.
bool insidePolygon(const std::vector<std::array<double, 2>> &ring, double x, double y)
{
    bool inside = false;
    for (size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++) {
        const double xi = ring[i][0], yi = ring[i][1], xj = ring[j][0], yj = ring[j][1];
        if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi)
            inside = !inside;
    }
    return inside;
}

bool placeOnLattice(const HazardSpec &spec, const AsciiGridHeader &grid, double **altitude,
                    std::vector<PlacedVent> &vents, std::string &error)
{
    const VentSource &source = spec.ventSource;
    std::array<double, 4> box;
    if (source.bbox) {
        box = *source.bbox;
    } else {
        box = {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity(),
               -std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
        for (const auto &point : source.polygon) {
            box[0] = std::min(box[0], point[0]);
            box[1] = std::min(box[1], point[1]);
            box[2] = std::max(box[2], point[0]);
            box[3] = std::max(box[3], point[1]);
        }
    }
    const double s = source.spacing;
    // Only the lattice points over the grid: indices from the box's corner.
    const double gridXmax = grid.xllcorner + grid.ncols * grid.cellsize;
    const double gridYmax = grid.yllcorner + grid.nrows * grid.cellsize;
    const double i0 = std::max(0.0, std::ceil((grid.xllcorner - box[0]) / s));
    const double i1 = std::floor((std::min(box[2], gridXmax) - box[0]) / s);
    const double j0 = std::max(0.0, std::ceil((grid.yllcorner - box[1]) / s));
    const double j1 = std::floor((std::min(box[3], gridYmax) - box[1]) / s);
    if (i1 >= i0 && j1 >= j0 && (i1 - i0 + 1) * (j1 - j0 + 1) > kMaxLatticePoints) {
        error = errorLine(spec.specPath, "vents.grid.spacing",
                          numberText(s) + " m puts more than " + numberText(kMaxLatticePoints) +
                              " lattice points over the grid; use a spacing near the cell size (" +
                              numberText(grid.cellsize) + " m) or larger");
        return false;
    }
    std::set<std::pair<int, int>> cells; // (row, col): north first, then west to east
    for (double j = j0; j <= j1; ++j) {
        const double y = box[1] + j * s;
        for (double i = i0; i <= i1; ++i) {
            const double x = box[0] + i * s;
            if (x > box[2] || y > box[3])
                continue;
            if (!source.bbox && !insidePolygon(source.polygon, x, y))
                continue;
            int col = 0;
            int row = 0;
            if (cellOf(grid, x, y, col, row) && hasData(grid, altitude, col, row))
                cells.insert({row, col});
        }
    }
    for (const auto &[row, col] : cells)
        vents.push_back(placed(grid, col, row, 1));
    if (vents.empty()) {
        error =
            errorLine(spec.specPath, "vents.grid",
                      "no lattice point falls on a cell with data of the grid (" + extentText(grid) + ")");
        return false;
    }
    return true;
}

// --- the emission ---

std::string problemOf(const char *what, double value, const char *unit)
{
    if (std::isfinite(value) && value > 0)
        return "";
    return std::string(what) + " drawn as " + numberText(value) + " " + unit;
}

// The volume under q over [a, b] for a peak rate of 1 (see the top of the file).
double shapeIntegral(double a, double b, double tp, double tau)
{
    double sum = 0;
    if (a < tp) {
        const double end = std::min(b, tp);
        sum += (end * end - a * a) / (2 * tp);
        a = end;
    }
    if (b > a)
        sum += tau * std::exp(-(a - tp) / tau) * -std::expm1(-(b - a) / tau);
    return sum;
}

void emission(const Scenario &scenario, MemberDraw &member)
{
    constexpr double kMaxEmissionTime = std::numeric_limits<uint32_t>::max();
    if (scenario.curve == RateCurve::Constant) {
        if (std::round(member.duration) > kMaxEmissionTime) {
            member.problem = "duration drawn as " + numberText(member.duration) + " s, longer than the " +
                             numberText(kMaxEmissionTime) + " s an emission interval can hold";
            return;
        }
        member.emissionTime = static_cast<uint32_t>(std::max(1.0, std::round(member.duration)));
        member.rates = {member.volume / member.emissionTime};
        return;
    }
    const double intervals = std::max(1.0, std::round(member.duration / scenario.intervalSeconds));
    const double seconds = std::max(1.0, std::round(member.duration / intervals));
    if (intervals > kMaxIntervals || seconds > kMaxEmissionTime) {
        member.problem = "duration drawn as " + numberText(member.duration) + " s needs more than " +
                         numberText(kMaxIntervals) + " intervals of the emission file";
        return;
    }
    const int n = static_cast<int>(intervals);
    member.emissionTime = static_cast<uint32_t>(seconds);
    const double total = intervals * seconds;
    const double tp = scenario.peakFraction * total;
    const double tau = (total - tp) / std::log(1 / scenario.endFraction);
    member.rates.resize(size_t(n));
    double sum = 0;
    for (int i = 0; i < n; ++i) {
        member.rates[i] = shapeIntegral(i * seconds, (i + 1) * seconds, tp, tau);
        sum += member.rates[i];
    }
    // Peak rate for the drawn volume, then each interval's mean rate.
    const double peak = member.volume / sum;
    for (double &rate : member.rates)
        rate = peak * rate / seconds;
}

} // namespace

bool readHazardSpec(const std::string &path, HazardSpec &spec, std::string &error)
{
    std::error_code code;
    if (fs::is_directory(fs::u8path(path), code)) {
        error = errorLine(path, "", "is a folder, not a SPEC file");
        return false;
    }
    std::ifstream file(fs::u8path(path), std::ios::binary);
    if (!file) {
        error = errorLine(path, "", fs::exists(fs::u8path(path), code) ? "cannot be read" : "no such file");
        return false;
    }
    std::ostringstream text;
    text << file.rdbuf();
    if (file.bad()) {
        error = errorLine(path, "", "cannot be read");
        return false;
    }

    Json root;
    std::string keyPath;
    std::string what;
    if (!parseJson(text.str(), root, keyPath, what)) {
        error = errorLine(path, keyPath, what);
        return false;
    }
    HazardSpec read;
    read.specPath = path;
    try {
        readSpec(root, fs::u8path(path).parent_path(), read);
    } catch (const SpecError &e) {
        error = errorLine(path, e.keyPath, e.what);
        return false;
    }
    spec = std::move(read);
    return true;
}

bool placeVents(const HazardSpec &spec, const AsciiGridHeader &grid, double **altitude,
                std::vector<PlacedVent> &vents, std::string &error)
{
    std::vector<PlacedVent> placedVents;
    bool ok = false;
    switch (spec.ventSource.kind) {
    case VentSource::Kind::Candidates:
        ok = placeCandidates(spec, grid, altitude, placedVents, error);
        break;
    case VentSource::Kind::Raster:
        ok = placeFromRaster(spec, grid, altitude, placedVents, error);
        break;
    case VentSource::Kind::Grid:
        ok = placeOnLattice(spec, grid, altitude, placedVents, error);
        break;
    }
    if (!ok)
        return false;
    if (placedVents.empty()) {
        error = errorLine(spec.specPath, "vents", "no vent");
        return false;
    }
    double total = 0;
    for (const PlacedVent &vent : placedVents)
        total += vent.weight;
    if (!(total > 0 && std::isfinite(total))) {
        error = errorLine(spec.specPath, "vents", "the weights do not add up to a positive finite number");
        return false;
    }
    for (PlacedVent &vent : placedVents)
        vent.weight /= total;
    vents = std::move(placedVents);
    return true;
}

int64_t memberCount(const HazardSpec &spec, size_t ventCount)
{
    return spec.members > 0 ? spec.members : spec.membersPerVent * static_cast<int64_t>(ventCount);
}

MemberDraw drawMember(const HazardSpec &spec, const std::vector<PlacedVent> &vents, int64_t id)
{
    MemberDraw member;
    const int ventCount = static_cast<int>(vents.size());
    if (spec.members > 0 && ventCount > 0) {
        const double u = ensemble::uniformDraw(spec.seed, id, kVentStream);
        double cumulative = 0;
        member.vent = -1;
        for (int v = 0; v < ventCount; ++v) {
            cumulative += vents[v].weight;
            if (u < cumulative) {
                member.vent = v;
                break;
            }
        }
        // The weights' sum may round below u: the last vent that can be drawn.
        if (member.vent < 0) {
            member.vent = ventCount - 1;
            while (member.vent > 0 && !(vents[member.vent].weight > 0))
                --member.vent;
        }
    } else if (spec.membersPerVent > 0 && ventCount > 0) {
        member.vent = static_cast<int>(std::clamp<int64_t>(id / spec.membersPerVent, 0, ventCount - 1));
    }

    const Scenario &scenario = spec.scenario;
    const auto draw = [&](const std::optional<Distribution> &d, uint32_t stream) {
        return d ? d->draw(spec.seed, id, stream) : std::numeric_limits<double>::quiet_NaN();
    };
    member.effusionRate = draw(scenario.effusionRate, kRateStream);
    member.duration = draw(scenario.duration, kDurationStream);
    member.volume = draw(scenario.volume, kVolumeStream);
    if (!scenario.volume)
        member.volume = member.effusionRate * member.duration;
    else if (!scenario.duration)
        member.duration = member.volume / member.effusionRate;
    else
        member.effusionRate = member.volume / member.duration;

    const std::vector<std::string> &keys = physicalParameterKeys();
    for (const ParameterDraw &parameter : spec.parameters) {
        const auto at = std::find(keys.begin(), keys.end(), parameter.key);
        const uint32_t stream = kParameterStream + static_cast<uint32_t>(at - keys.begin());
        member.parameters.push_back(parameter.distribution.draw(spec.seed, id, stream));
    }

    // The drawn quantities first, then the ones derived from them.
    const std::pair<bool, std::string> checks[] = {
        {scenario.effusionRate.has_value(), problemOf("effusion rate", member.effusionRate, "m3/s")},
        {scenario.duration.has_value(), problemOf("duration", member.duration, "s")},
        {scenario.volume.has_value(), problemOf("volume", member.volume, "m3")},
    };
    for (const auto &[given, problem] : checks)
        if (given && !problem.empty() && member.problem.empty())
            member.problem = problem;
    for (const auto &[given, problem] : checks)
        if (!given && !problem.empty() && member.problem.empty())
            member.problem = problem;
    for (size_t i = 0; i < spec.parameters.size() && member.problem.empty(); ++i) {
        const std::string why = parameterRangeProblem(spec.parameters[i].key, member.parameters[i]);
        if (!why.empty())
            member.problem =
                spec.parameters[i].key + " drawn as " + numberText(member.parameters[i]) + ": " + why;
    }
    if (member.problem.empty())
        emission(scenario, member);
    return member;
}

} // namespace hazard
