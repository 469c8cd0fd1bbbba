// The study file of a calibration: bad files give one line naming the key, a good
// one reads back with its paths resolved and its parameters in the
// parameters file's order, and the optional keys take their defaults.

#include "calibration/CalibrationSpec.h"

#include "core/ParameterTable.h"
#include "core/tests/TestSupport.h"

#include <cstdint>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;
using calibration::CalibrationSpec;

// A valid study file that the bad cases below each break in one place.
const std::string kBaseSpec = R"json({
  "configuration": "site/site.cfg",
  "parameters": {"Pcool": [20, 400], "Pr(Tvent)": [0.2, 1], "emission_rate_scale": [0.5, 2]},
  "budget": 120,
  "seed": 1
})json";

// Returns kBaseSpec with the first occurrence of `from` replaced by `to`. A `from` that is not
// found fails the test, and the base text comes back unchanged.
std::string edited(const std::string &from, const std::string &to)
{
    std::string text = kBaseSpec;
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos)
        text.replace(at, from.size(), to);
    return text;
}

// Writes the text as fit.json in the folder and reads it back. A refusal fails the test, but the
// spec is still returned.
CalibrationSpec readOrFail(const TempDir &dir, const std::string &text)
{
    CalibrationSpec spec;
    std::string error;
    EXPECT_TRUE(calibration::readCalibrationSpec(dir.write("fit.json", text), spec, error)) << error;
    return spec;
}

TEST(CalibrationSpec, BadSpecsNameTheKeyOnOneLine)
{
    // keyPath is the key the error must name right after "<path>: ", and says is a piece of text
    // the message must contain somewhere.
    struct Case {
        const char *name;
        std::string text;
        const char *keyPath;
        const char *says;
    };
    // Each case breaks kBaseSpec in one place. For example, in the last start_runs case, a budget
    // of 3 gives a default start_runs of 1 (half of 3, rounded down), so local_searches of 2 must
    // be refused with that default named. A budget of 1e15 must be reported as found 1e+15, not as
    // the number truncated.
    const Case cases[] = {
        {"missing budget", edited(R"("budget": 120,)", ""), "budget", "missing"},
        {"missing configuration", edited(R"("configuration": "site/site.cfg",)", ""), "configuration",
         "missing"},
        {"unknown top-level key", edited(R"("seed": 1)", R"("seed": 1, "colour": "red")"), "colour",
         "unknown key"},
        {"repeated key", edited(R"("seed": 1)", R"("seed": 1, "seed": 2)"), "seed", "appears twice"},
        {"unknown key of run", edited(R"("seed": 1)", R"("seed": 1, "run": {"steps": 10})"), "run.steps",
         "unknown key"},
        {"unknown objective", edited(R"("seed": 1)", R"("seed": 1, "objective": "e3")"), "objective",
         "unknown objective \"e3\" (expected e1 or e2)"},
        {"range reversed", edited("[20, 400]", "[400, 20]"), "parameters.Pcool",
         "the lowest (400) must be below the highest (20)"},
        {"empty range", edited("[20, 400]", "[20, 20]"), "parameters.Pcool", "must be below"},
        {"range of one number", edited("[20, 400]", "[20]"), "parameters.Pcool", "two numbers"},
        {"range end not a number", edited("[20, 400]", R"([20, "400"])"), "parameters.Pcool[1]",
         "must be a number"},
        {"range beyond the valid range", edited("[0.2, 1]", "[0.5, 2]"), "parameters.Pr(Tvent)[1]",
         "Pr(Tvent) must lie in (0, 1]"},
        {"range starting at an excluded 0", edited("[20, 400]", "[0, 400]"), "parameters.Pcool[0]",
         "Pcool must be positive"},
        {"emission rate scale from 0", edited("[0.5, 2]", "[0, 2]"), "parameters.emission_rate_scale[0]",
         "must be positive"},
        {"unknown parameter key", edited(R"("Pcool")", R"("Pcolour")"), "parameters.Pcolour",
         "not a physical parameter"},
        {"no parameter",
         edited(R"j("Pcool": [20, 400], "Pr(Tvent)": [0.2, 1], "emission_rate_scale": [0.5, 2])j", ""),
         "parameters", "no parameter to fit"},
        {"budget of 0", edited(R"("budget": 120)", R"("budget": 0)"), "budget",
         "must be a whole number from 1 to 1000000, found 0"},
        {"budget beyond the cap", edited(R"("budget": 120)", R"("budget": 1e15)"), "budget",
         "must be a whole number from 1 to 1000000, found 1e+15"},
        {"fractional start_runs", edited(R"("seed": 1)", R"("seed": 1, "start_runs": 2.5)"), "start_runs",
         "whole number"},
        {"start_runs above budget", edited(R"("seed": 1)", R"("seed": 1, "start_runs": 121)"), "start_runs",
         "must be at most the budget (120), found 121"},
        {"local_searches above start_runs",
         edited(R"("seed": 1)", R"("seed": 1, "start_runs": 3, "local_searches": 4)"), "local_searches",
         "must be at most start_runs (3), found 4"},
        {"local_searches above the default start_runs",
         edited(R"("budget": 120,)", R"("budget": 3, "local_searches": 2,)"), "local_searches",
         "start_runs (1, half the budget)"},
        {"negative cooling time", edited(R"("seed": 1)", R"("seed": 1, "run": {"cooling_time": -1})"),
         "run.cooling_time", "at least 0"},
        {"negative seed", edited(R"("seed": 1)", R"("seed": -1)"), "seed", "at least 0"},
        {"accept_within of 0", edited(R"("seed": 1)", R"("seed": 1, "accept_within": 0)"), "accept_within",
         "positive"},
        {"accept_within above 1", edited(R"("seed": 1)", R"("seed": 1, "accept_within": 1.5)"),
         "accept_within", "must be at most 1"},
        {"unknown observation", edited(R"("seed": 1)", R"("seed": 1, "observations": {"length": 1200})"),
         "observations.length", "unknown key"},
        {"observed runout as a number",
         edited(R"("seed": 1)", R"("seed": 1, "observations": {"runout": 1200})"), "observations.runout",
         "must be an object"},
        {"observed volume without uncertainty",
         edited(R"("seed": 1)", R"("seed": 1, "observations": {"emitted_volume": {"value": 5e4}})"),
         "observations.emitted_volume.uncertainty", "missing"},
        {"observed volume of uncertainty 0",
         edited(R"("seed": 1)",
                R"("seed": 1, "observations": {"emitted_volume": {"value": 5e4, "uncertainty": 0}})"),
         "observations.emitted_volume.uncertainty", "positive"},
        {"observed volume as a number",
         edited(R"("seed": 1)", R"("seed": 1, "observations": {"emitted_volume": 5e4})"),
         "observations.emitted_volume", "must be an object"},
    };
    TempDir dir;
    // All cases write the same fit.json in one folder. SCOPED_TRACE adds the case's name to any
    // failure inside the loop.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.write("fit.json", c.text);
        CalibrationSpec spec;
        std::string error;
        ASSERT_FALSE(calibration::readCalibrationSpec(path, spec, error));
        // The error must begin with the path, then the dotted key path, each followed by ": ". For
        // example, "parameters.Pcool[1]: " names the second end of the Pcool range.
        EXPECT_EQ(error.rfind(path + ": " + c.keyPath + ": ", 0), 0u) << error;
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    }

    // No JSON: the position on one line.
    CalibrationSpec spec;
    std::string error;
    const std::string broken = dir.write("broken.json", "{\n  \"budget\": 12,\n  \"seed\": 1\n  \"x\": 2\n}");
    ASSERT_FALSE(calibration::readCalibrationSpec(broken, spec, error));
    EXPECT_EQ(error.rfind(broken + ": invalid JSON: ", 0), 0u) << error;
    EXPECT_NE(error.find("line 4"), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
}

// A range of a parameter the configuration's rule never reads would fail
// every run: the calibration is refused first, naming the key.
TEST(CalibrationSpec, ParametersTheRuleDoesNotReadAreRefused)
{
    // An empty refused means checkParametersUsed must accept the spec. Otherwise it names the one
    // key the message must carry.
    struct Case {
        const char *name;
        const char *parameters;
        int32_t algorithm;
        const char *refused; // the key named, "" when the calibration can run
    };
    const Case cases[] = {
        {"PROP, its keys and the rate scale", R"j({"Pcool": [20, 400], "emission_rate_scale": [0.5, 2]})j",
         kAlgorithmProp, ""},
        {"PROP and a BINGHAM key", R"j({"Pcool": [20, 400], "Pmu(Tvent)": [100, 1e4]})j", kAlgorithmProp,
         "Pmu(Tvent)"},
        {"BINGHAM, its keys and the rate scale",
         R"j({"Ptau(Tvent)": [100, 1e4], "PTvent": [1300, 1400], "emission_rate_scale": [0.5, 2]})j",
         kAlgorithmBingham, ""},
    };
    TempDir dir;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The three ranges of kBaseSpec are replaced by the case's, so each spec holds only the
        // case's parameters.
        const CalibrationSpec spec = readOrFail(
            dir, edited(R"j({"Pcool": [20, 400], "Pr(Tvent)": [0.2, 1], "emission_rate_scale": [0.5, 2]})j",
                        c.parameters));
        std::string error;
        const bool accepted = calibration::checkParametersUsed(spec, c.algorithm, error);
        EXPECT_EQ(accepted, *c.refused == 0) << error;
        if (*c.refused != 0) {
            // The key appears twice: as parameters.<key> after the spec's path, then at the head
            // of the sentence. BINGHAM is fixed in the text because the only refused key here
            // belongs to that rule.
            EXPECT_EQ(error, spec.specPath + ": parameters." + c.refused + ": " + c.refused +
                                 " is a parameter of BINGHAM, not of " + algorithmName(c.algorithm));
        }
    }
}

TEST(CalibrationSpec, ValidSpecReadsBack)
{
    TempDir dir;
    // The spec sits one folder down in fits/, so paths resolve against the spec's folder.
    // "../maunga_whau/..." reaches dir/maunga_whau, and "mapped/..." reaches dir/fits/mapped.
    fs::create_directories(dir.file("fits"));
    // The keys in another order than the parameters file's.
    const std::string path = dir.write("fits/fit.json", R"json({
      "configuration": "../maunga_whau/maunga_whau_000000000000.cfg",
      "real_event": "mapped/real_event.asc",
      "parameters": {"emission_rate_scale": [0.5, 2], "Pcool": [20, 400], "Pr(Tvent)": [0.2, 1]},
      "objective": "e2",
      "budget": 120,
      "start_runs": 1e2,
      "local_searches": 3,
      "run": {"cooling_time": 3600, "max_steps": 20000},
      "seed": 18446744073709551615
    })json");
    CalibrationSpec spec;
    std::string error;
    ASSERT_TRUE(calibration::readCalibrationSpec(path, spec, error)) << error;

    EXPECT_EQ(spec.specPath, path);
    // The ".." is resolved away: the stored path equals the one built from the folder without it.
    EXPECT_EQ(spec.configuration, dir.file("maunga_whau/maunga_whau_000000000000.cfg"));
    EXPECT_EQ(spec.realEvent, dir.file("fits/mapped/real_event.asc"));
    ASSERT_EQ(spec.parameters.size(), 3u);
    // The order follows the parameters file: Pr(Tvent), then Pcool, then the rate scale, although
    // the spec lists the scale first.
    EXPECT_EQ(spec.parameters[0].key, "Pr(Tvent)");
    EXPECT_EQ(spec.parameters[0].lowest, 0.2);
    EXPECT_EQ(spec.parameters[0].highest, 1);
    EXPECT_EQ(spec.parameters[1].key, "Pcool");
    EXPECT_EQ(spec.parameters[1].lowest, 20);
    EXPECT_EQ(spec.parameters[1].highest, 400);
    EXPECT_EQ(spec.parameters[2].key, calibration::kEmissionRateScale);
    EXPECT_EQ(spec.parameters[2].lowest, 0.5);
    EXPECT_EQ(spec.objective, calibration::Objective::E2);
    EXPECT_EQ(spec.budget, 120);
    // start_runs of 1e2 is a whole number written with an exponent, and it is accepted as 100.
    EXPECT_EQ(spec.startRuns, 100);
    EXPECT_EQ(spec.localSearches, 3);
    EXPECT_EQ(spec.coolingSeconds, 3600);
    EXPECT_EQ(spec.maxSteps, 20000);
    // 18446744073709551615 is 2^64 − 1, and it must read back exactly as UINT64_MAX.
    EXPECT_EQ(spec.seed, UINT64_MAX);
}

TEST(CalibrationSpec, OptionalKeysTakeTheirDefaults)
{
    TempDir dir;
    // kBaseSpec sets only configuration, parameters, budget and seed, so every other key takes its
    // default here.
    const CalibrationSpec spec = readOrFail(dir, kBaseSpec);
    EXPECT_EQ(spec.realEvent, "");
    EXPECT_EQ(spec.objective, calibration::Objective::E1);
    EXPECT_EQ(spec.coolingSeconds, 0);
    EXPECT_EQ(spec.maxSteps, 0);
    EXPECT_EQ(spec.acceptWithin, calibration::kDefaultAcceptWithin);
    EXPECT_FALSE(spec.emittedVolume);
    // An empty real_event reads back as empty, not as the spec's folder.
    EXPECT_EQ(readOrFail(dir, edited(R"("seed": 1)", R"("seed": 1, "real_event": "")")).realEvent, "");
    const CalibrationSpec observed = readOrFail(
        dir,
        edited(
            R"("seed": 1)",
            R"("seed": 1, "accept_within": 0.05, "observations": {"emitted_volume": {"value": 5e4, "uncertainty": 2e3}, "runout": {"value": 1800, "uncertainty": 90}})"));
    EXPECT_EQ(observed.acceptWithin, 0.05);
    ASSERT_TRUE(observed.emittedVolume);
    EXPECT_EQ(observed.emittedVolume->value, 5e4);
    EXPECT_EQ(observed.emittedVolume->uncertainty, 2e3);
    ASSERT_TRUE(observed.runout);
    EXPECT_EQ(observed.runout->value, 1800);
    EXPECT_EQ(observed.runout->uncertainty, 90);

    // Half the budget starts, at least one; two refinements unless fewer
    // start points exist.
    struct Case {
        int64_t budget, startRuns, localSearches;
    };
    // Budget 1 → half is 0, so at least 1 start and 1 refinement. Budget 3 → 1 start, so only 1
    // refinement. Budget 4 → 2 starts and the 2 refinements. Budget 121 → 60 starts (121 / 2
    // rounded down) and 2 refinements.
    for (const Case c : {Case{1, 1, 1}, Case{3, 1, 1}, Case{4, 2, 2}, Case{121, 60, 2}}) {
        SCOPED_TRACE(c.budget);
        const CalibrationSpec read =
            readOrFail(dir, edited(R"("budget": 120)", R"("budget": )" + std::to_string(c.budget)));
        EXPECT_EQ(read.startRuns, c.startRuns);
        EXPECT_EQ(read.localSearches, c.localSearches);
    }

    // No run is left for refinements: their count is kept, not refused.
    const CalibrationSpec startOnly =
        readOrFail(dir, edited(R"("budget": 120)", R"("budget": 5, "start_runs": 5, "local_searches": 4)"));
    // A budget of 5 with 5 start runs leaves no run for refinements. Yet local_searches of 4,
    // being at most start_runs, is read as given.
    EXPECT_EQ(startOnly.startRuns, 5);
    EXPECT_EQ(startOnly.localSearches, 4);
}

} // namespace
