// The calibration's SPEC reader on arbitrary bytes. A refused file gives one
// line that starts with its path and leaves the calibration as it was; an
// accepted one holds only values in their documented ranges.

#include "calibration/CalibrationSpec.h"
#include "core/ParameterTable.h"
#include "fuzz/FuzzSupport.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

// Nothing to set up before the first input.
extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The reader takes a path, so each input is written to the same scratch file and read back
    // from disk.
    const std::string path =
        writeScratch("fit.json", std::string(reinterpret_cast<const char *>(data), size));
    calibration::CalibrationSpec spec;
    // A seed that no refused read may touch. Together with the budget, checked below to still be
    // 0, it shows whether a failed read wrote into the spec.
    spec.seed = 4242;
    std::string error;
    if (!calibration::readCalibrationSpec(path, spec, error)) {
        // rfind at position 0 tests only whether the message starts with the path and a colon, and
        // finding no newline keeps it to one line.
        FUZZ_CHECK(error.rfind(path + ": ", 0) == 0 && error.find('\n') == std::string::npos, error);
        FUZZ_CHECK(spec.seed == 4242 && spec.budget == 0, "a refused SPEC changed the calibration");
        return 0;
    }
    FUZZ_CHECK(error.empty(), error);
    FUZZ_CHECK(!spec.configuration.empty(), "no configuration");
    // With the next two checks this forms a chain, 1 <= localSearches <= startRuns <= budget <=
    // kMaxBudget: a budget of 10 with 4 start runs and 2 local searches passes, while 11 start
    // runs would fail.
    FUZZ_CHECK(spec.budget >= 1 && spec.budget <= calibration::kMaxBudget, "the budget out of range");
    FUZZ_CHECK(spec.startRuns >= 1 && spec.startRuns <= spec.budget, "start runs out of range");
    FUZZ_CHECK(spec.localSearches >= 1 && spec.localSearches <= spec.startRuns,
               "local searches out of range");
    FUZZ_CHECK(!spec.parameters.empty(), "no parameter to fit");
    for (const calibration::FittedParameter &p : spec.parameters) {
        FUZZ_CHECK(std::isfinite(p.lowest) && std::isfinite(p.highest) && p.lowest < p.highest,
                   p.key + ": not a range");
        // The emission-rate scale is not looked up with parameterRangeProblem; only the finite,
        // ordered range checked above applies to it.
        if (p.key != calibration::kEmissionRateScale)
            FUZZ_CHECK(parameterRangeProblem(p.key, p.lowest).empty() &&
                           parameterRangeProblem(p.key, p.highest).empty(),
                       p.key + ": an end outside the valid range");
    }
    FUZZ_CHECK(std::isfinite(spec.coolingSeconds) && spec.coolingSeconds >= 0 && spec.maxSteps >= 0,
               "run limits out of range");
    FUZZ_CHECK(spec.acceptWithin > 0 && spec.acceptWithin <= 1, "accept_within out of range");
    if (spec.emittedVolume)
        FUZZ_CHECK(std::isfinite(spec.emittedVolume->value) && spec.emittedVolume->value > 0 &&
                       std::isfinite(spec.emittedVolume->uncertainty) && spec.emittedVolume->uncertainty > 0,
                   "an observed volume that is not positive");
    return 0;
}
