// The hazard study's SPEC reader on arbitrary bytes. A refused file gives one
// line that starts with its path and leaves the study as it was; an accepted
// one holds only values in their documented ranges, and its members' draws
// over three vents are usable or say why not.

#include "fuzz/FuzzSupport.h"
#include "hazard/HazardOutputs.h"
#include "hazard/HazardSpec.h"
#include "hazard/MemberDraws.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace {

// rfind at 0 is a prefix test for the path followed by ": ", and the second clause keeps the
// message on one line.
bool oneLineFrom(const std::string &error, const std::string &path)
{
    return error.rfind(path + ": ", 0) == 0 && error.find('\n') == std::string::npos;
}

void checkDraws(const hazard::HazardSpec &spec)
{
    // Three candidates in columns 0, 1 and 2 with equal weights, so any drawn vent index must be
    // 0, 1 or 2.
    std::vector<hazard::CandidateVent> vents(3);
    for (size_t v = 0; v < vents.size(); ++v) {
        vents[v].col = int(v);
        vents[v].weight = 1.0 / 3;
    }
    for (int64_t id = 0; id < 3; ++id) {
        const hazard::MemberDraw member = hazard::drawMember(spec, vents, id);
        // The vent is checked even for a member with a problem; only the emission checks below are
        // skipped for such a member.
        FUZZ_CHECK(member.vent >= 0 && member.vent < 3, "a member's vent is not one of the vents");
        if (!member.problem.empty())
            continue;
        FUZZ_CHECK(member.emissionTime >= 1 && !member.rates.empty(), "a usable member emits nothing");
        FUZZ_CHECK(member.rates.size() <= 1000000, "a member's emission has more intervals than its cap");
        for (const double rate : member.rates)
            FUZZ_CHECK(std::isfinite(rate) && rate >= 0,
                       "a usable member's rate is not a finite number >= 0");
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string path =
        writeScratch("study.json", std::string(reinterpret_cast<const char *>(data), size));
    hazard::HazardSpec spec;
    // A sentinel seed. Together with specPath staying empty, it shows whether a refused read wrote
    // into the spec.
    spec.seed = 4242;
    std::string error;
    if (!hazard::readHazardSpec(path, spec, error)) {
        FUZZ_CHECK(oneLineFrom(error, path), error);
        FUZZ_CHECK(spec.seed == 4242 && spec.specPath.empty(), "a refused SPEC changed the study");
        return 0;
    }
    FUZZ_CHECK(error.empty(), error);
    // Exactly one terrain is given: one of the two is empty and the other is not.
    FUZZ_CHECK(spec.configuration.empty() != spec.demPath.empty(), "not one terrain");
    // Exactly one count is positive: members 50 with membersPerVent 0 passes, while both 0 or both
    // positive fails.
    FUZZ_CHECK((spec.members > 0) != (spec.membersPerVent > 0), "not one count of members");
    FUZZ_CHECK(spec.members <= hazard::kMaxMembers && spec.membersPerVent <= hazard::kMaxMembers,
               "more members than the cap");
    std::set<std::string> names;
    for (size_t i = 0; i < spec.thresholds.size(); ++i) {
        const double t = spec.thresholds[i];
        FUZZ_CHECK(t >= hazard::kMinThreshold && t <= hazard::kMaxThreshold, "a threshold out of range");
        FUZZ_CHECK(i == 0 || spec.thresholds[i - 1] < t, "thresholds not ascending and distinct");
        // insert returns false for a name already taken, so ascending values are not enough; the
        // exceedance file names must differ as well.
        FUZZ_CHECK(names.insert(hazard::exceedanceFileName(t)).second, "two thresholds give one map name");
    }
    for (const hazard::CandidateVents::Candidate &c : spec.vents.candidates) {
        // x and y are given together, col and row are given together, and exactly one of the two
        // pairs is present.
        FUZZ_CHECK(bool(c.x) == bool(c.y) && bool(c.col) == bool(c.row) && bool(c.x) != bool(c.col),
                   "a candidate is not one point or one cell");
        FUZZ_CHECK(std::isfinite(c.weight) && c.weight > 0, "a candidate's weight is not positive");
    }
    FUZZ_CHECK(std::isfinite(spec.coolingSeconds) && spec.coolingSeconds >= 0 && spec.maxSteps >= 0,
               "run limits out of range");
    // Draws are checked only for a spec that was accepted, with the three fixed candidates and
    // member ids 0 to 2.
    checkDraws(spec);
    return 0;
}
