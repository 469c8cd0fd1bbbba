// The study file of a hazard study: bad files give one line naming the key, a good
// one reads back with its paths resolved, vents land on the right cells, and
// every member's draws depend only on the seed and its id.

#include "hazard/HazardSpec.h"

#include "core/Grid.h"
#include "core/ParameterTable.h"
#include "core/ParametersFile.h"
#include "core/tests/TestSupport.h"
#include "gis/GdalSupport.h"
#include "hazard/MemberDraws.h"

#include <gdal_priv.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using hazard::CandidateVent;
using hazard::HazardSpec;

// A valid study file that the bad cases below each break in one place.
const std::string kBaseSpec = R"({
  "configuration": "terrain/site.cfg",
  "seed": 7,
  "vents": {"candidates": [{"x": 1015, "y": 2075}, {"col": 4, "row": 3, "weight": 3}]},
  "members_per_vent": 4,
  "scenario": {"effusion_rate": 5, "duration": {"distribution": "uniform", "min": 3600, "max": 7200}}
})";

// Replaces only the first occurrence of from. If from is missing, the test is flagged and the
// valid base text is returned, which then fails that case visibly instead of passing silently.
std::string edited(const std::string &from, const std::string &to)
{
    std::string text = kBaseSpec;
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos)
        text.replace(at, from.size(), to);
    return text;
}

// A 10 x 8 grid of 10 m cells from (1000, 2000); the north-western cell has no data.
struct SmallGrid {
    // The cells span x 1000 to 1100 and y 2000 to 2080, with row 0 as the northern strip from y
    // 2070 to 2080. Altitude rises eastward as 100 + col.
    AsciiGridHeader header{10, 8, 1000, 2000, 10, -9999};
    // Allocated in the member initializer, so the constructor body can fill it; the destructor
    // frees the same 10 columns.
    double **altitude = allocDoubleGrid(10, 8);
    SmallGrid()
    {
        for (int c = 0; c < 10; ++c)
            for (int r = 0; r < 8; ++r)
                altitude[c][r] = 100 + c;
        altitude[0][0] = -9999;
    }
    ~SmallGrid() { freeGrid(altitude, 10); }
};

// Each call overwrites study.json in dir. On a read error the test is marked failed, but the
// partly filled spec is still returned, so the caller goes on.
HazardSpec readOrFail(const TempDir &dir, const std::string &text)
{
    HazardSpec spec;
    std::string error;
    EXPECT_TRUE(hazard::readHazardSpec(dir.write("study.json", text), spec, error)) << error;
    return spec;
}

// Every field, bit for bit.
bool sameDraw(const hazard::MemberDraw &a, const hazard::MemberDraw &b)
{
    // Compares with exact ==, including the doubles and vectors, because a draw must be
    // reproducible to the bit.
    return a.vent == b.vent && a.effusionRate == b.effusionRate && a.duration == b.duration &&
           a.volume == b.volume && a.parameters == b.parameters && a.emissionTime == b.emissionTime &&
           a.rates == b.rates && a.problem == b.problem;
}

TEST(HazardSpec, BadSpecsNameTheKeyOnOneLine)
{
    struct Case {
        const char *name;
        std::string text;
        const char *keyPath;
        const char *says;
    };
    // keyPath must follow the file path at the start of the error, and says only has to appear
    // somewhere in it. Each case breaks kBaseSpec in one place, so the key named is the only
    // fault.
    const Case cases[] = {
        {"missing seed", edited(R"("seed": 7,)", ""), "seed", "missing"},
        {"unknown top-level key", edited(R"("seed": 7,)", R"("seed": 7, "colour": "red",)"), "colour",
         "unknown key"},
        {"repeated key", edited(R"("seed": 7,)", R"("seed": 7, "seed": 8,)"), "seed", "appears twice"},
        {"unknown distribution", edited(R"("uniform", "min": 3600, "max": 7200)", R"("weibull", "k": 2)"),
         "scenario.duration.distribution", "unknown distribution \"weibull\""},
        {"unknown key of a distribution", edited(R"("max": 7200)", R"("max": 7200, "mode": 5000)"),
         "scenario.duration.mode", "unknown key"},
        {"uniform min above max", edited(R"("max": 7200)", R"("max": 100)"), "scenario.duration.max",
         "at least min"},
        {"negative members_per_vent", edited(R"("members_per_vent": 4)", R"("members_per_vent": -3)"),
         "members_per_vent", "must be a whole number from 1 to 1000000, found -3"},
        {"members_per_vent beyond the cap",
         edited(R"("members_per_vent": 4)", R"("members_per_vent": 4611686018427387904)"), "members_per_vent",
         "must be a whole number from 1 to 1000000, found 4611686018427387904"},
        {"members beyond the cap", edited(R"("members_per_vent": 4)", R"("members": 1e18)"), "members",
         "must be a whole number from 1 to 1000000, found 1e+18"},
        {"fractional members", edited(R"("members_per_vent": 4)", R"("members": 2.5)"), "members",
         "whole number"},
        {"members and members_per_vent",
         edited(R"("members_per_vent": 4)", R"("members_per_vent": 4, "members": 9)"), "members_per_vent",
         "not both"},
        {"three scenario quantities",
         edited(R"("effusion_rate": 5,)", R"("effusion_rate": 5, "volume": 1e6,)"), "scenario",
         "exactly two"},
        {"a duration that cannot be positive",
         edited(R"({"distribution": "uniform", "min": 3600, "max": 7200})", "-5"), "scenario.duration",
         "no draw can be positive"},
        {"unknown parameter key", edited(R"("seed": 7,)", R"("seed": 7, "parameters": {"Pcolour": 1},)"),
         "parameters.Pcolour", "not a physical parameter"},
        {"a parameter fixed outside its range",
         edited(R"("seed": 7,)", R"("seed": 7, "parameters": {"Pclock": -1},)"), "parameters.Pclock",
         "Pclock must be positive"},
        {"a parameter's whole support outside its range",
         edited(
             R"("seed": 7,)",
             R"j("seed": 7, "parameters": {"Pr(Tsol)": {"distribution": "uniform", "min": 1.5, "max": 3}},)j"),
         "parameters.Pr(Tsol)", "must lie in (0, 1]"},
        {"candidate without y", edited(R"({"x": 1015, "y": 2075})", R"({"x": 1015})"),
         "vents.candidates[0].y", "missing"},
        {"candidate with a cell and a point", edited(R"("col": 4,)", R"("col": 4, "x": 3,)"),
         "vents.candidates[1]", "not both"},
        {"duplicate thresholds", edited(R"("seed": 7,)", R"("seed": 7, "thresholds": [1, 0.5, 1],)"),
         "thresholds[2]", "1 appears twice"},
        {"thresholds that give one map",
         edited(R"("seed": 7,)", R"("seed": 7, "thresholds": [1, 0.5, 1.0000000001],)"), "thresholds[2]",
         "1.0000000001 gives the same map, exceedance_1m.tif, as 1"},
        {"a threshold too thick", edited(R"("seed": 7,)", R"("seed": 7, "thresholds": [1e300],)"),
         "thresholds[0]", "must lie from 0.000001 to 10000 m, found 1e+300"},
        {"a threshold below a micrometre", edited(R"("seed": 7,)", R"("seed": 7, "thresholds": [1e-300],)"),
         "thresholds[0]", "must lie from 0.000001 to 10000 m"},
        {"curve option without its curve",
         edited(R"("effusion_rate": 5,)", R"("effusion_rate": 5, "interval": 60,)"), "scenario.interval",
         "waxing_waning"},
        {"negative seed", edited(R"("seed": 7)", R"("seed": -7)"), "seed", "at least 0"},
        {"terrain uncertainty without its correlation",
         edited(R"("seed": 7,)", R"("seed": 7, "terrain_uncertainty": {"sd": 2},)"),
         "terrain_uncertainty.correlation_length", "missing"},
        {"a negative terrain sd",
         edited(R"("seed": 7,)",
                R"("seed": 7, "terrain_uncertainty": {"sd": -2, "correlation_length": 100},)"),
         "terrain_uncertainty.sd", "positive"},
        {"a terrain sd of kilometres",
         edited(R"("seed": 7,)",
                R"("seed": 7, "terrain_uncertainty": {"sd": 5000, "correlation_length": 100},)"),
         "terrain_uncertainty.sd", "at most 1000"},
        {"a DEM's cells of 1e308 m",
         edited(R"("configuration": "terrain/site.cfg")", R"("dem": "dem.tif", "cell_size": 1e308)"),
         "cell_size", "must be at most 10000 m, found 1e+308"},
    };
    // All cases rewrite the same study.json. rfind(prefix, 0) == 0 checks that the error starts
    // with the path, then the key path, then a colon.
    TempDir dir;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.write("study.json", c.text);
        HazardSpec spec;
        std::string error;
        ASSERT_FALSE(hazard::readHazardSpec(path, spec, error));
        EXPECT_EQ(error.rfind(path + ": " + c.keyPath + ": ", 0), 0u) << error;
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    }

    // A file that is no JSON, or no file: one line too, with the position.
    HazardSpec spec;
    std::string error;
    const std::string broken = dir.write("broken.json", "{\n  \"seed\": 7,\n  \"vents\": {\n}\n\"x\"");
    ASSERT_FALSE(hazard::readHazardSpec(broken, spec, error));
    EXPECT_EQ(error.rfind(broken + ": invalid JSON: ", 0), 0u) << error;
    EXPECT_NE(error.find("line 5"), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    ASSERT_FALSE(hazard::readHazardSpec(dir.file("absent.json"), spec, error));
    // A missing file gives the path, "cannot be read" and the system's reason, with nothing else.
    EXPECT_EQ(error, dir.file("absent.json") + ": cannot be read: No such file or directory");
}

// A distribution of a parameter the configuration's rule never reads would
// fail every member: the study is refused first, naming the key.
TEST(HazardSpec, ParametersTheRuleDoesNotReadAreRefused)
{
    struct Case {
        const char *name;
        const char *parameters;
        int32_t algorithm;
        const char *refused; // the key named, "" when the study can run
    };
    // Each study reads without error on its own. Only checkParametersUsed, given the
    // configuration's algorithm, decides whether a parameter is one that algorithm reads.
    const Case cases[] = {
        {"PROP and its keys", R"j({"Pcool": 90, "Pr(Tvent)": 0.5})j", kAlgorithmProp, ""},
        {"PROP and a BINGHAM key", R"j({"Pcool": 90, "Ptau(Tvent)": 400})j", kAlgorithmProp, "Ptau(Tvent)"},
        {"MIN and a BINGHAM key", R"j({"substep_factor": 0.3})j", kAlgorithmMin, "substep_factor"},
        {"BINGHAM and its keys", R"j({"PTvent": 1350, "Pmu(Tvent)": 800, "Pfrad": 0.2})j", kAlgorithmBingham,
         ""},
    };
    TempDir dir;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const HazardSpec spec = readOrFail(
            dir, edited(R"("seed": 7,)", std::string(R"("seed": 7, "parameters": )") + c.parameters + ","));
        std::string error;
        const bool accepted = hazard::checkParametersUsed(spec, c.algorithm, error);
        // An empty refused string means the study must be accepted. Otherwise the whole error text
        // is compared, naming BINGHAM and the algorithm's name.
        EXPECT_EQ(accepted, *c.refused == 0) << error;
        if (*c.refused != 0) {
            EXPECT_EQ(error, spec.specPath + ": parameters." + c.refused + ": " + c.refused +
                                 " is a parameter of BINGHAM, not of " + algorithmName(c.algorithm));
        }
    }
}

TEST(HazardSpec, ValidSpecReadsBack)
{
    TempDir dir;
    fs::create_directories(dir.file("studies"));
    // The configuration path is relative to the study file's folder, studies/. It must come back
    // as dir/maunga_whau/..., with the .. resolved.
    const std::string path = dir.write("studies/study.json", R"({
      "configuration": "../maunga_whau/maunga_whau_000000000000.cfg",
      "seed": 20261216,
      "vents": {"candidates": [{"x": 420, "y": 300, "weight": 2}, {"col": 40, "row": 20}]},
      "members_per_vent": 50,
      "scenario": {
        "effusion_rate": {"distribution": "lognormal", "median": 5, "sigma": 0.5},
        "duration": {"distribution": "uniform", "min": 3600, "max": 14400},
        "curve": "waxing_waning", "peak_fraction": 0.2, "end_fraction": 0.01, "interval": 300
      },
      "parameters": {"Pcool": {"distribution": "normal", "mean": 9, "sd": 1},
                     "PTvent": {"distribution": "choice", "values": [1360, 1373]}},
      "run": {"cooling_time": 3600, "max_steps": 20000},
      "thresholds": [2, 0.5, 1]
    })");
    HazardSpec spec;
    std::string error;
    ASSERT_TRUE(hazard::readHazardSpec(path, spec, error)) << error;

    EXPECT_EQ(spec.configuration, dir.file("maunga_whau/maunga_whau_000000000000.cfg"));
    EXPECT_TRUE(spec.demPath.empty());
    EXPECT_EQ(spec.seed, 20261216u);
    ASSERT_EQ(spec.vents.candidates.size(), 2u);
    EXPECT_EQ(spec.vents.candidates[0].x, 420);
    EXPECT_EQ(spec.vents.candidates[0].weight, 2);
    EXPECT_EQ(spec.vents.candidates[1].row, 20);
    // A candidate without a weight gets 1.
    EXPECT_EQ(spec.vents.candidates[1].weight, 1);
    EXPECT_EQ(spec.membersPerVent, 50);
    // members stays 0 when members_per_vent is given; the two are exclusive.
    EXPECT_EQ(spec.members, 0);

    const hazard::Scenario &s = spec.scenario;
    ASSERT_TRUE(s.effusionRate && s.duration);
    EXPECT_FALSE(s.volume);
    EXPECT_EQ(s.effusionRate->kind, ensemble::Distribution::Kind::LogNormal);
    // For a lognormal, a holds the median and b the sigma. For a uniform, a holds min and b holds
    // max.
    EXPECT_EQ(s.effusionRate->a, 5);
    EXPECT_EQ(s.effusionRate->b, 0.5);
    EXPECT_EQ(s.duration->kind, ensemble::Distribution::Kind::Uniform);
    EXPECT_EQ(s.duration->b, 14400);
    EXPECT_EQ(s.curve, hazard::RateCurve::WaxingWaning);
    EXPECT_EQ(s.peakFraction, 0.2);
    EXPECT_EQ(s.endFraction, 0.01);
    EXPECT_EQ(s.intervalSeconds, 300);

    // In the parameters file's order, not the study file's.
    ASSERT_EQ(spec.parameters.size(), 2u);
    EXPECT_EQ(spec.parameters[0].key, "PTvent");
    EXPECT_EQ(spec.parameters[0].distribution.choices, (std::vector<double>{1360, 1373}));
    EXPECT_EQ(spec.parameters[1].key, "Pcool");

    EXPECT_EQ(spec.coolingSeconds, 3600);
    EXPECT_EQ(spec.maxSteps, 20000);
    // The thresholds are sorted ascending, whatever their order in the file.
    EXPECT_EQ(spec.thresholds, (std::vector<double>{0.5, 1, 2}));

    // A DEM with its cell size; the optional blocks at their defaults.
    const HazardSpec fromDem = readOrFail(dir, R"({"dem": "/data/dem.tif", "cell_size": 5, "seed": 1,
      "vents": {"raster": "vents/p.tif"}, "members": 10, "scenario": {"volume": 1e6, "duration": 3600}})");
    // An absolute DEM path is kept as written, while the relative vents raster path is resolved
    // against the study's folder. Without a run block, maxSteps is 0; without thresholds, the list
    // is empty.
    EXPECT_EQ(fromDem.demPath, "/data/dem.tif");
    EXPECT_EQ(fromDem.demCellSize, 5);
    EXPECT_EQ(fromDem.vents.rasterPath, dir.file("vents/p.tif"));
    EXPECT_EQ(fromDem.scenario.curve, hazard::RateCurve::Constant);
    EXPECT_EQ(fromDem.maxSteps, 0);
    EXPECT_TRUE(fromDem.thresholds.empty());
}

TEST(HazardSpec, CandidatesLandOnTheirCells)
{
    TempDir dir;
    SmallGrid grid;
    HazardSpec spec = readOrFail(dir, kBaseSpec);
    std::vector<CandidateVent> vents;
    std::string error;
    ASSERT_TRUE(hazard::placeVents(spec, grid.header, grid.altitude, vents, error)) << error;
    ASSERT_EQ(vents.size(), 2u);
    // For x 1015 the column is (1015 - 1000) / 10 = 1.5, so col 1. For y 2075 the row counts from
    // the top edge, (2080 - 2075) / 10 = 0.5, so row 0.
    EXPECT_EQ(vents[0].col, 1);
    EXPECT_EQ(vents[0].row, 0);
    EXPECT_EQ(vents[0].x, 1015);
    EXPECT_EQ(vents[0].y, 2075);
    EXPECT_EQ(vents[1].col, 4);
    EXPECT_EQ(vents[1].row, 3);
    // The weights 1 and 3 are divided by their sum 4. memberCount gives 4 members per vent times 2
    // vents = 8.
    EXPECT_TRUE(nearlyEqual(vents[0].weight, 0.25));
    EXPECT_TRUE(nearlyEqual(vents[1].weight, 0.75));
    EXPECT_EQ(hazard::memberCount(spec, vents.size()), 8);

    // A candidate on cell boundaries lands where qorvel-init and GDAL put it:
    // east of a vertical boundary, south of a horizontal one.
    HazardSpec onEdges = readOrFail(dir, edited(R"({"x": 1015, "y": 2075})", R"({"x": 1050, "y": 2050})"));
    ASSERT_TRUE(hazard::placeVents(onEdges, grid.header, grid.altitude, vents, error)) << error;
    // x 1050 lies exactly on the line between cols 4 and 5 and goes to 5. y 2050 is exactly 3
    // cells below the top edge and goes to row 3, the strip from 2040 to 2050.
    EXPECT_EQ(vents[0].col, 5);
    EXPECT_EQ(vents[0].row, 3);

    struct Case {
        const char *candidates;
        const char *says;
    };
    // x 1100 gives col 10 past the last column, and y 1999 lies south of 2000. Row 8 and col -1
    // are outside 0..7 and 0..9. (1005, 2079) lands on col 0, row 0, the cell without data.
    const Case cases[] = {
        {R"({"x": 1015, "y": 2075}, {"x": 1100, "y": 2075})", "outside the grid"}, // the eastern edge
        {R"({"x": 1015, "y": 2075}, {"x": 1015, "y": 1999})", "outside the grid"},
        {R"({"x": 1015, "y": 2075}, {"col": 3, "row": 8})", "outside the grid"},
        {R"({"x": 1015, "y": 2075}, {"col": -1, "row": 0})", "outside the grid"},
        {R"({"x": 1015, "y": 2075}, {"x": 1005, "y": 2079})", "has no data"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.candidates);
        spec = readOrFail(
            dir, edited(R"({"x": 1015, "y": 2075}, {"col": 4, "row": 3, "weight": 3})", c.candidates));
        ASSERT_FALSE(hazard::placeVents(spec, grid.header, grid.altitude, vents, error));
        // The first candidate is valid in every case, so the error must name index 1.
        EXPECT_EQ(error.rfind(spec.specPath + ": vents.candidates[1]: ", 0), 0u) << error;
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
    }

    // Each count is within its cap, their product is not.
    spec = readOrFail(dir, edited(R"("members_per_vent": 4)", R"("members_per_vent": 600000)"));
    // 600000 at each of 2 vents gives 1200000 members, over the cap. This can only be checked
    // here, once the number of vents is known.
    ASSERT_FALSE(hazard::placeVents(spec, grid.header, grid.altitude, vents, error));
    EXPECT_EQ(error, spec.specPath +
                         ": members_per_vent: 600000 at each of 2 vents makes more than the 1000000 "
                         "members a study may have");
}

TEST(HazardSpec, LatticeVentsInsideTheArea)
{
    TempDir dir;
    SmallGrid grid;
    std::vector<CandidateVent> vents;
    std::string error;

    // Points 20 m apart from (1005, 2005); the box reaches past the grid's
    // east, and the no-data cell (col 0, row 0) is under none of them.
    HazardSpec spec =
        readOrFail(dir, edited(R"("candidates": [{"x": 1015, "y": 2075}, {"col": 4, "row": 3, "weight": 3}])",
                               R"("grid": {"spacing": 20, "bbox": [1005, 2005, 1300, 2045]})"));
    ASSERT_TRUE(hazard::placeVents(spec, grid.header, grid.altitude, vents, error)) << error;
    // Pairs are compared in placement order: north row first, then west to east within a row.
    std::vector<std::pair<int, int>> cells; // row, col
    for (const CandidateVent &v : vents)
        cells.push_back({v.row, v.col});
    // The x values 1005, 1025, ... 1085 fall in cols 0, 2, 4, 6, 8, and 1105 is past the east
    // edge. The y values 2045, 2025, 2005 give (2080 - y) / 10 = 3.5, 5.5 and 7.5, so rows 3, 5
    // and 7. That makes 15 vents of equal weight, 1/15 each.
    const std::vector<std::pair<int, int>> expected = {{3, 0}, {3, 2}, {3, 4}, {3, 6}, {3, 8},
                                                       {5, 0}, {5, 2}, {5, 4}, {5, 6}, {5, 8},
                                                       {7, 0}, {7, 2}, {7, 4}, {7, 6}, {7, 8}};
    EXPECT_EQ(cells, expected);
    EXPECT_TRUE(nearlyEqual(vents[0].weight, 1.0 / 15));

    // A triangle with its right angle at the south-west: the points with
    // x + y below the hypotenuse. Spacing under the cell size keeps one vent per cell.
    spec = readOrFail(
        dir, edited(R"("candidates": [{"x": 1015, "y": 2075}, {"col": 4, "row": 3, "weight": 3}])",
                    R"("grid": {"spacing": 5, "polygon": [[1000, 2000], [1030, 2000], [1000, 2030]]})"));
    ASSERT_TRUE(hazard::placeVents(spec, grid.header, grid.altitude, vents, error)) << error;
    cells.clear();
    for (const CandidateVent &v : vents)
        cells.push_back({v.row, v.col});
    // Rows 7, 6 and 5 cover y 2000-2010, 2010-2020 and 2020-2030. Under the hypotenuse the
    // triangle is 3 cells wide at the bottom and 1 cell at the top, and each cell appears once
    // however many 5 m points it holds.
    const std::vector<std::pair<int, int>> triangle = {{5, 0}, {6, 0}, {6, 1}, {7, 0}, {7, 1}, {7, 2}};
    EXPECT_EQ(cells, triangle);

    spec =
        readOrFail(dir, edited(R"("candidates": [{"x": 1015, "y": 2075}, {"col": 4, "row": 3, "weight": 3}])",
                               R"("grid": {"spacing": 20, "bbox": [2000, 3000, 2100, 3100]})"));
    // The box lies wholly outside the grid, so no vent exists and the whole vents.grid block is
    // named.
    ASSERT_FALSE(hazard::placeVents(spec, grid.header, grid.altitude, vents, error));
    EXPECT_EQ(error.rfind(spec.specPath + ": vents.grid: ", 0), 0u) << error;

    // A corner 2^55 spacings away: the lattice is counted from the grid, so
    // the placement ends, where a counter walking from the corner would stop
    // advancing at 2^53.
    spec = readOrFail(
        dir,
        edited(
            R"("candidates": [{"x": 1015, "y": 2075}, {"col": 4, "row": 3, "weight": 3}])",
            R"("grid": {"spacing": 32, "bbox": [-1152921504606846976, -1152921504606846976, 1300, 2079]})"));
    ASSERT_TRUE(hazard::placeVents(spec, grid.header, grid.altitude, vents, error)) << error;
    EXPECT_FALSE(vents.empty());

    spec =
        readOrFail(dir, edited(R"("candidates": [{"x": 1015, "y": 2075}, {"col": 4, "row": 3, "weight": 3}])",
                               R"("grid": {"spacing": 0.001, "bbox": [1005, 2005, 1300, 2045]})"));
    // At 0.001 m, the 295 m by 40 m box would hold about 295000 x 40000 = 1.18e10 points, over the
    // limit. It is refused before any point is placed.
    ASSERT_FALSE(hazard::placeVents(spec, grid.header, grid.altitude, vents, error));
    EXPECT_EQ(
        error.rfind(spec.specPath + ": vents.grid.spacing: 0.001 m puts more than 100000000 lattice", 0), 0u)
        << error;
}

TEST(HazardSpec, RasterVentsTakeTheirWeights)
{
    TempDir dir;
    SmallGrid grid;
    // This makes one of the four cells under the weight-1 pixel unusable, so that pixel yields 3
    // vents, not 4.
    grid.altitude[2][0] = -9999;

    // 20 m pixels over the 10 m grid: each pixel covers 2 x 2 cells.
    const auto makeRaster = [&](const std::string &name, const std::vector<float> &pixels) {
        gis::registerGdal();
        GDALDriver *driver = GetGDALDriverManager()->GetDriverByName("GTiff");
        gis::DatasetPtr raster(driver->Create(dir.file(name).c_str(), 5, 4, 1, GDT_Float32, nullptr));
        // Origin (1000, 2080) with 20 m pixels: 5 x 4 pixels cover exactly the grid's 100 x 80 m.
        double gt[6] = {1000, 20, 0, 2080, 0, -20};
        raster->SetGeoTransform(gt);
        GDALRasterBand *band = raster->GetRasterBand(1);
        // 7 is the nodata value, so the 7 in the first pixel marks it as no vent.
        band->SetNoDataValue(7);
        EXPECT_EQ(band->RasterIO(GF_Write, 0, 0, 5, 4, const_cast<float *>(pixels.data()), 5, 4, GDT_Float32,
                                 0, 0, nullptr),
                  CE_None);
    };
    // Pixel (1, 0) weighs 1 over cells col 2-3, row 0-1 (col 2, row 0 has no
    // data); pixel (3, 2) weighs 3; the no-data value and negatives are no vent.
    makeRaster("vents.tif", {7, 1, 0, 0, -2, //
                             0, 0, 0, 0, 0,  //
                             0, 0, 0, 3, 0,  //
                             0, 0, 0, 0, 0});
    HazardSpec spec =
        readOrFail(dir, edited(R"("candidates": [{"x": 1015, "y": 2075}, {"col": 4, "row": 3, "weight": 3}])",
                               R"("raster": "vents.tif")"));
    std::vector<CandidateVent> vents;
    std::string error;
    ASSERT_TRUE(hazard::placeVents(spec, grid.header, grid.altitude, vents, error)) << error;
    // The weight-1 pixel gives 3 cells and the weight-3 pixel gives 4, so the total is 3 * 1 + 4 *
    // 3 = 15. Each cell then weighs its pixel's value over 15, listed by row, then col.
    const std::vector<std::array<int, 3>> expected = {{0, 3, 1}, {1, 2, 1}, {1, 3, 1}, {4, 6, 3},
                                                      {4, 7, 3}, {5, 6, 3}, {5, 7, 3}}; // row, col, weight
    ASSERT_EQ(vents.size(), expected.size());
    for (size_t i = 0; i < vents.size(); ++i) {
        EXPECT_EQ(vents[i].row, expected[i][0]) << i;
        EXPECT_EQ(vents[i].col, expected[i][1]) << i;
        EXPECT_TRUE(nearlyEqual(vents[i].weight, expected[i][2] / 15.0)) << i;
    }

    // All-zero pixels give no vent at all, which must be an error naming vents.raster.
    makeRaster("empty.tif", std::vector<float>(20, 0));
    spec =
        readOrFail(dir, edited(R"("candidates": [{"x": 1015, "y": 2075}, {"col": 4, "row": 3, "weight": 3}])",
                               R"("raster": "empty.tif")"));
    ASSERT_FALSE(hazard::placeVents(spec, grid.header, grid.altitude, vents, error));
    EXPECT_EQ(error.rfind(spec.specPath + ": vents.raster: ", 0), 0u) << error;
    // An unreadable raster is reported under the same key.
    spec.vents.rasterPath = dir.file("absent.tif");
    ASSERT_FALSE(hazard::placeVents(spec, grid.header, grid.altitude, vents, error));
    EXPECT_NE(error.find("vents.raster: "), std::string::npos) << error;
}

// Members at two vents weighted 1 : 3, a uniform duration, a normal Pcool and a
// choice of PTvent.
struct DrawFixture {
    // dir is declared before spec, so it already exists when spec's initializer writes study.json
    // into it.
    TempDir dir;
    HazardSpec spec;
    // Weights are set here directly and not placed from the study's candidates, so the draws do
    // not depend on a grid.
    std::vector<CandidateVent> vents{{0, 0, 0, 0, 0.25}, {1, 0, 0, 0, 0.75}};
    explicit DrawFixture(const std::string &text) : spec(readOrFail(dir, text)) {}
};

std::string drawSpec()
{
    // With members instead of members_per_vent, each member's vent is drawn by weight. The
    // parameters come back as PTvent first, then Pcool, which is why the tests index them as 0 and
    // 1.
    return edited(R"("members_per_vent": 4)",
                  R"("members": 4000, "parameters": {"Pcool": {"distribution": "normal", "mean": 10, "sd": 2},
                     "PTvent": {"distribution": "choice", "values": [1300, 1350, 1400]}})");
}

TEST(HazardDraws, DependOnlyOnSeedAndId)
{
    DrawFixture f(drawSpec());
    std::vector<hazard::MemberDraw> forward;
    for (int64_t id = 0; id < 50; ++id)
        forward.push_back(hazard::drawMember(f.spec, f.vents, id));
    // Drawing in reverse gives the same results, so a draw depends on no state left by earlier
    // calls.
    for (int64_t id = 49; id >= 0; --id)
        EXPECT_TRUE(sameDraw(hazard::drawMember(f.spec, f.vents, id), forward[size_t(id)])) << id;

    HazardSpec reseeded = f.spec;
    reseeded.seed = 8;
    int differ = 0;
    for (int64_t id = 0; id < 50; ++id)
        differ += hazard::drawMember(reseeded, f.vents, id).duration != forward[size_t(id)].duration;
    // The duration is a continuous uniform, so a new seed changes all 50 draws.
    EXPECT_EQ(differ, 50);

    // Another parameter leaves the draws that were there as they were.
    HazardSpec more = f.spec;
    more.parameters.insert(
        more.parameters.begin(),
        hazard::ParameterDraw{"Pclock", {ensemble::Distribution::Kind::Uniform, 1, 2, {}}});
    for (int64_t id = 0; id < 50; ++id) {
        const hazard::MemberDraw d = hazard::drawMember(more, f.vents, id);
        EXPECT_EQ(d.vent, forward[size_t(id)].vent);
        EXPECT_EQ(d.duration, forward[size_t(id)].duration);
        // Pclock is inserted first, so the old parameters move up one index with unchanged values.
        // The vent and duration draws do not change either.
        EXPECT_EQ(d.parameters[1], forward[size_t(id)].parameters[0]);
        EXPECT_EQ(d.parameters[2], forward[size_t(id)].parameters[1]);
    }
}

TEST(HazardDraws, FollowTheirDistributions)
{
    DrawFixture f(drawSpec());
    const int n = 4000;
    int atSecondVent = 0;
    double durationSum = 0;
    double pcoolSum = 0;
    double pcoolSquares = 0;
    int choices[3] = {};
    for (int64_t id = 0; id < n; ++id) {
        const hazard::MemberDraw d = hazard::drawMember(f.spec, f.vents, id);
        atSecondVent += d.vent == 1;
        EXPECT_GE(d.duration, 3600);
        EXPECT_LT(d.duration, 7200);
        durationSum += d.duration;
        // effusion_rate is fixed at 5, so the volume is 5 times the drawn duration.
        EXPECT_TRUE(nearlyEqual(d.volume, 5 * d.duration));
        pcoolSum += d.parameters[1];
        pcoolSquares += d.parameters[1] * d.parameters[1];
        ASSERT_TRUE(d.parameters[0] == 1300 || d.parameters[0] == 1350 || d.parameters[0] == 1400);
        // (value - 1300) / 50 maps 1300, 1350 and 1400 to slots 0, 1 and 2.
        ++choices[int(d.parameters[0] - 1300) / 50];
    }
    // Each within about four standard errors.
    EXPECT_NEAR(atSecondVent / double(n), 0.75, 0.03);
    // The uniform on [3600, 7200] has mean 5400 and sd 3600 / sqrt(12) ≈ 1039. The standard error
    // is ≈ 16.4, and four times that is ≈ 66.
    EXPECT_NEAR(durationSum / n, 5400, 75);
    const double mean = pcoolSum / n;
    // The standard error of the mean is 2 / sqrt(4000) ≈ 0.032; four times that is ≈ 0.126.
    EXPECT_NEAR(mean, 10, 0.13);
    EXPECT_NEAR(std::sqrt(pcoolSquares / n - mean * mean), 2, 0.1);
    // The standard error is sqrt((1/3) * (2/3) / 4000) ≈ 0.0075; four times that is ≈ 0.03.
    for (const int count : choices)
        EXPECT_NEAR(count / double(n), 1.0 / 3, 0.035);

    // Every vent's members in turn.
    DrawFixture perVent(kBaseSpec);
    // Four members per vent at 2 vents: ids 0-3 go to vent 0 and ids 4-7 to vent 1.
    EXPECT_EQ(hazard::memberCount(perVent.spec, 2), 8);
    for (int64_t id = 0; id < 8; ++id)
        EXPECT_EQ(hazard::drawMember(perVent.spec, perVent.vents, id).vent, id / 4);
}

TEST(HazardDraws, UnusableDrawsAreNamed)
{
    // A normal duration mostly below 0, and a Pcool that often is.
    DrawFixture f(edited(R"({"distribution": "uniform", "min": 3600, "max": 7200})",
                         R"({"distribution": "normal", "mean": -1, "sd": 1}},
                            "parameters": {"Pcool": {"distribution": "normal", "mean": 0, "sd": 1})"));
    bool sawDuration = false;
    bool sawParameter = false;
    for (int64_t id = 0; id < 100; ++id) {
        const hazard::MemberDraw d = hazard::drawMember(f.spec, f.vents, id);
        // A bad duration is reported before any parameter, and it leaves no rates. The else branch
        // relies on that order.
        if (d.duration <= 0) {
            EXPECT_EQ(d.problem.rfind("duration drawn as -", 0), 0u) << d.problem;
            EXPECT_TRUE(d.rates.empty());
            sawDuration = true;
        } else if (d.parameters[0] <= 0) {
            EXPECT_EQ(d.problem.rfind("Pcool drawn as ", 0), 0u) << d.problem;
            sawParameter = true;
        } else {
            EXPECT_EQ(d.problem, "");
            EXPECT_FALSE(d.rates.empty());
        }
    }
    EXPECT_TRUE(sawDuration && sawParameter);
}

TEST(HazardDraws, EmissionKeepsTheVolume)
{
    // Constant: one interval of the duration in whole seconds.
    DrawFixture constant(
        edited(R"("effusion_rate": 5, "duration": {"distribution": "uniform", "min": 3600, "max": 7200})",
               R"("volume": 1234567.8, "duration": 3600.4)"));
    hazard::MemberDraw d = hazard::drawMember(constant.spec, constant.vents, 0);
    ASSERT_EQ(d.problem, "");
    // 3600.4 s is cut to whole seconds, 3600. The one rate is the volume over 3600, so rate times
    // emissionTime gives the volume back.
    EXPECT_EQ(d.emissionTime, 3600u);
    ASSERT_EQ(d.rates.size(), 1u);
    EXPECT_TRUE(nearlyEqual(d.rates[0] * d.emissionTime, 1234567.8));
    // The reported effusion rate divides by the drawn 3600.4, not by the whole seconds.
    EXPECT_TRUE(nearlyEqual(d.effusionRate, 1234567.8 / 3600.4));

    // Waxing-waning over 24 intervals of 600 s, peaking in the third (1200-1800 s).
    DrawFixture waxing(
        edited(R"("effusion_rate": 5, "duration": {"distribution": "uniform", "min": 3600, "max": 7200})",
               R"("volume": 1234567.8, "duration": 14400, "curve": "waxing_waning")"));
    d = hazard::drawMember(waxing.spec, waxing.vents, 0);
    ASSERT_EQ(d.problem, "");
    // 14400 s in 24 intervals gives 600 s each.
    EXPECT_EQ(d.emissionTime, 600u);
    ASSERT_EQ(d.rates.size(), 24u);
    double volume = 0;
    for (const double rate : d.rates)
        volume += rate * d.emissionTime;
    EXPECT_TRUE(nearlyEqual(volume, 1234567.8));
    const size_t peak = size_t(std::max_element(d.rates.begin(), d.rates.end()) - d.rates.begin());
    EXPECT_EQ(peak, 2u);
    for (size_t i = 1; i < d.rates.size(); ++i) {
        if (i <= peak) {
            EXPECT_GT(d.rates[i], d.rates[i - 1]) << i;
        } else {
            EXPECT_LT(d.rates[i], d.rates[i - 1]) << i;
        }
    }
    EXPECT_LT(d.rates.front(), d.rates[peak]);
    // The last interval's mean lies between the end rate (5% of the peak) and
    // the rate one interval earlier.
    const double tp = 1440;
    // Chosen so the decay reaches 5% at the end: exp(-(14400 - tp) / tau) = 1/20.
    const double tau = (14400 - tp) / std::log(20.0);
    // The volume is the rise from 0 to qp over tp, area qp * tp / 2, plus the decay's integral qp
    // * tau * (1 - 0.05). Solving for qp gives the peak rate.
    const double qp = 1234567.8 / (tp / 2 + tau * (1 - 0.05));
    EXPECT_GT(d.rates.back(), 0.05 * qp);
    // 13800 s starts the last interval. The curve is falling there, so that interval's mean lies
    // below the rate at its start.
    EXPECT_LT(d.rates.back(), qp * std::exp(-(13800 - tp) / tau));
}

} // namespace
