#pragma once

// A hazard study's candidate vents placed on the terrain's grid: from the
// SPEC's list, a vent-opening raster, or a lattice in a box or polygon.

#include "core/AsciiGrid.h"
#include "hazard/HazardSpec.h"

#include <string>
#include <vector>

namespace hazard {

// A candidate vent on the grid. Weights are normalised to sum to 1.
struct CandidateVent {
    int col = 0;
    int row = 0;
    double x = 0; // centre of the cell in map coordinates
    double y = 0;
    double weight = 0;
};

// Places the vents on the configuration's grid (altitude[col][row], negative
// for no data). Fails, naming the key, for a vent outside the grid or on a
// no-data cell, a raster that cannot be read, no vent at all, or more than
// kMaxMembers members with members_per_vent at every vent.
bool placeVents(const HazardSpec &spec, const AsciiGridHeader &grid, double **altitude,
                std::vector<CandidateVent> &vents, std::string &error);

} // namespace hazard
