#pragma once

// A hazard study as its JSON file describes it: the terrain, the candidate
// vents, how many members, the eruption scenario and parameter distributions,
// how long each member runs, the thickness thresholds of the maps and a seed.

#include "core/AsciiGrid.h"
#include "ensemble/Distribution.h"
#include "hazard/AcceptedDraws.h"
#include "hazard/TerrainNoise.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace hazard {

// A vent as the study file gives it, before it is placed on the grid.
struct CandidateVents {
    enum class Kind { Candidates, Raster, Grid };
    Kind kind = Kind::Candidates;

    struct Candidate {
        std::optional<double> x, y;  // map coordinates of the grid
        std::optional<int> col, row; // or a cell, row 0 north
        double weight = 1;
    };
    std::vector<Candidate> candidates; // Candidates

    std::string rasterPath; // Raster: vent-opening probability, any GDAL raster

    double spacing = 0;                         // Grid: metres between vents
    std::optional<std::array<double, 4>> bbox;  // xmin, ymin, xmax, ymax
    std::vector<std::array<double, 2>> polygon; // or a closed ring of x, y
};

enum class RateCurve { Constant, WaxingWaning };

struct Scenario {
    // Exactly two of the three are given; the third follows (volume =
    // mean rate x duration).
    std::optional<ensemble::Distribution> effusionRate; // mean rate, m3/s
    std::optional<ensemble::Distribution> duration;     // s
    std::optional<ensemble::Distribution> volume;       // m3
    RateCurve curve = RateCurve::Constant;
    // Waxing-waning: the rate rises linearly to its peak over peakFraction of
    // the duration, then declines exponentially to endFraction of the peak at
    // the end; the curve is averaged over intervals of intervalSeconds. Over
    // the emitted duration D (whole intervals of whole seconds),
    //   q(t) = Qp t / tp for t < tp = peakFraction D,
    //   q(t) = Qp exp(-(t - tp) / tau) after, tau = (D - tp) / ln(1 / endFraction),
    // each interval holds the exact mean of q over it, and Qp makes the
    // intervals' volumes add up to the drawn volume.
    double peakFraction = 0.1;
    double endFraction = 0.05;
    double intervalSeconds = 600;
};

struct ParameterDraw {
    std::string key; // a physical key of the parameters file ("Pcool")
    ensemble::Distribution distribution;
    // Its index among accepted->keys when the member takes it from its
    // accepted run rather than from the distribution; -1 otherwise.
    int acceptedColumn = -1;
};

// Every finished member's footprint is kept for the maps and the
// checkpoint: a study of more members would exhaust the memory of a large
// machine before its maps were made.
constexpr int64_t kMaxMembers = 1000000;
// Lattice points a vents grid may visit over the terrain (a point costs a
// test against the polygon).
constexpr int64_t kMaxLatticePoints = 100000000;
// Thresholds, m: the exceedance maps are named with six decimals
// (exceedance_0.000001m.tif), and no lava flow is kilometres thick.
constexpr double kMinThreshold = 1e-6;
constexpr double kMaxThreshold = 10000;
// Terrain uncertainty: a DEM's error is metres, not kilometres; a correlation
// beyond 100 km is a shift of the whole terrain.
constexpr double kMaxTerrainSd = 1000;
constexpr double kMaxCorrelationLength = 100000;
// Below this many members a vent's own probability has a standard error of
// at least 0.5 / sqrt(10) = 0.16 where it is near 0.5, and a probability of
// 0.1 is out of its reach (1 member in 10): a study warns of such vents
// unless its file sets another count.
constexpr int64_t kDefaultMinMembersPerVent = 10;

struct HazardSpec {
    std::string specPath; // the file, for messages; paths in it are relative to its folder

    std::string configuration; // a .cfg (or a base name), resolved
    std::string demPath;       // or a DEM to import, resolved
    std::optional<double> demCellSize;

    CandidateVents vents;
    int64_t members = 0;        // in total, vents drawn by weight
    int64_t membersPerVent = 0; // or this many at every vent
    Scenario scenario;
    std::vector<ParameterDraw> parameters; // in the parameters file's order
    // A calibration's accepted runs, when parameters.from_calibration names them.
    std::optional<AcceptedDraws> accepted;
    double coolingSeconds = 0;      // run on after the emission ends
    int64_t maxSteps = 0;           // the cap; 0 for none
    std::vector<double> thresholds; // m, ascending, for exceedance_<T>m.tif
    // Each member's terrain perturbed by a field of its own, when given.
    std::optional<TerrainUncertainty> terrainUncertainty;
    // Warn of a vent with fewer members that did not fail; 0 for never.
    int64_t minMembersPerVent = kDefaultMinMembersPerVent;
    uint64_t seed = 0;
};

// Reads and checks the study file. On failure `error` is one line naming the key
// ("spec.json: scenario.duration: unknown distribution \"weibull\"").
// Relative paths start from `pathsFrom` when given, else the file's folder.
bool readHazardSpec(const std::string &path, HazardSpec &spec, std::string &error,
                    const std::string &pathsFrom = "");

// Fails, naming the key, for a parameter distribution that the base
// configuration's outflow rule `algorithm` does not read.
bool checkParametersUsed(const HazardSpec &spec, int32_t algorithm, std::string &error);

} // namespace hazard
