#pragma once

// The maps of an ensemble, combined from the footprints of its members. Each
// member carries a weight: with members at every vent, a vent's members share
// its probability (p_v / n_v, n_v its members that did not fail); with vents
// drawn by weight, every member counts alike (1 / n). Members are taken in id
// order, so the same members give the same bits whatever order they finished in.

#include "ensemble/MemberResult.h"
#include "hazard/HazardSpec.h"
#include "hazard/MemberDraws.h"

#include <map>
#include <vector>

namespace hazard {

// Grids of ncols x nrows, row-major from the northern row (GDAL's order).
// Cells with no value (never reached, or no data) hold kNoValue.
struct HazardGrids {
    static constexpr float kNoValue = -9999.0f;
    int ncols = 0;
    int nrows = 0;
    std::vector<float> probability;             // 0 where no member reached; kNoValue on no data
    std::vector<float> probabilityStderr;       // its Monte-Carlo standard error (binomial, by vent)
    std::vector<float> meanThickness;           // weighted mean over the members that reached
    std::vector<std::vector<float>> exceedance; // one per threshold: P(thickness > T)
    std::vector<float> arrivalMedian;           // weighted median first arrival, s
    int64_t membersCombined = 0;                // members that did not fail
    double maxStderr = 0;                       // the largest standard error of any cell
    int64_t membersForStderr002 = 0;            // members for a 0.02 error where p = 0.5
    // The probability made from the even members against the one made from
    // the odd ones, each weighed as a study of its own: how far two studies
    // of half the size disagree, over every cell and on average over the
    // cells some member reached. A check of the standard error that assumes
    // nothing about how members scatter.
    double splitHalfMaxDifference = 0;
    double splitHalfMeanDifference = 0;
};

// `results` by member id; a member's vent is drawMember(spec, vents, id).vent.
// `altitude` (grid[col][row], negative for no data) marks no-data cells.
HazardGrids combineMembers(const HazardSpec &spec, const std::vector<CandidateVent> &vents,
                           const std::map<int64_t, ensemble::MemberResult> &results, double **altitude,
                           int ncols, int nrows);

} // namespace hazard
