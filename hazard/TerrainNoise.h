#pragma once

// Where else lava could go: a DEM is a measurement, and a flow follows its
// errors. With terrain uncertainty every member runs on the study's terrain
// plus a random field of its own, normal in its values (standard deviation
// `sd`) and smooth over about `correlationLength`, its correlation falling to
// 1/e at that distance. The field is drawn from the member's own stream, so a
// member's terrain is the same on any thread or process count.

#include <cstdint>
#include <vector>

namespace hazard {

struct TerrainUncertainty {
    double sd = 0;                // m
    double correlationLength = 0; // m
};

// The draws' stream (see MemberDraws.h for the others).
constexpr uint32_t kTerrainStream = 5;

// The offsets (m) of member `member`, ncols * nrows of them in the model's
// order (col * nrows + row). The field is smoothed by three passes of a box
// filter along each axis (close to a Gaussian kernel) and scaled so that its
// values have standard deviation `sd` away from the edges.
std::vector<double> terrainOffsets(const TerrainUncertainty &uncertainty, uint64_t seed, int64_t member,
                                   int ncols, int nrows, double cellSize);

} // namespace hazard
