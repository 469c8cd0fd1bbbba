#pragma once

// What each member of a hazard study runs: its vent, eruption and parameters
// drawn from the study file's distributions by the member's id alone, and its
// emission curve.

#include "hazard/HazardSpec.h"
#include "hazard/VentPlacement.h"

#include <cstdint>
#include <string>
#include <vector>

namespace hazard {

// What member `id` runs.
struct MemberDraw {
    int vent = 0; // index into the placed vents
    double effusionRate = 0;
    double duration = 0;
    double volume = 0;
    std::vector<double> parameters; // spec.parameters' values, in order
    int64_t acceptedRun = -1;       // the calibration's run it took them from, -1 for none
    uint32_t emissionTime = 0;      // seconds per interval of the emission file
    std::vector<double> rates;      // m3/s per interval
    // Why the member cannot run ("effusion rate drawn as -0.3 m3/s"), "" when
    // it can: a draw that is not finite, not positive, or outside a
    // parameter's range. The values are still the ones drawn; the intervals
    // are left empty.
    std::string problem;
};

// members, or membersPerVent at each of ventCount vents.
int64_t memberCount(const HazardSpec &spec, size_t ventCount);
// Depends only on the seed, the id and the study file: the vent on stream 0, the
// effusion rate, duration and volume on streams 1, 2 and 3, and physical
// parameter j (its index in physicalParameterKeys()) on stream 100 + j, and
// the accepted run of a calibration on stream 4 (drawAcceptedRow), so that
// adding a distribution to a study file leaves the other draws as they were.
MemberDraw drawMember(const HazardSpec &spec, const std::vector<CandidateVent> &vents, int64_t id);

} // namespace hazard
