#pragma once

// What a hazard study leaves in its output folder: the maps as GeoTIFFs, the
// members table, the summary and a picture of the probability. Written again
// at every checkpoint (partial results) and at the end; each file is replaced
// whole, so a reader never sees a half-written one.

#include "core/AsciiGrid.h"
#include "ensemble/MemberResult.h"
#include "hazard/HazardMaps.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace hazard {

// probability.tif, mean_thickness.tif, exceedance_<T>m.tif for each threshold
// (T as formatNumber writes it: "exceedance_0.5m.tif") and
// arrival_time_p50.tif, georeferenced by the morphology's header and .prj text
// ("" for none). False with one line naming the file on failure.
// "exceedance_0.5m.tif" for 0.5.
std::string exceedanceFileName(double threshold);

bool writeHazardGeoTiffs(const std::string &folder, const AsciiGridHeader &header,
                         const std::string &projection, const std::vector<double> &thresholds,
                         const HazardGrids &grids, std::string &error,
                         const std::function<bool()> &stopped = nullptr);

struct HazardSummary {
    std::string spec;
    std::string configuration;
    bool complete = false; // false for the partial results of a checkpoint
    int64_t members = 0;   // planned
    int64_t finished = 0;
    int64_t failed = 0;
    int64_t capped = 0;
    int vents = 0;
    int processes = 1;
    int threads = 1;
    double wallSeconds = 0;
    double membersPerHour = 0;
    uint64_t seed = 0;
    double maxStderr = 0;               // the largest Monte-Carlo standard error of the probability
    int64_t membersForStderr002 = 0;    // members for a standard error of 0.02 where p = 0.5
    double splitHalfMaxDifference = 0;  // even members' probability against the odd ones'
    double splitHalfMeanDifference = 0; // the same, on average over the cells reached
    std::vector<std::string> files;     // written into the folder
    std::vector<std::string> warnings;  // failed members, vents left out or with few members
};

bool writeSummaryJson(const std::string &path, const HazardSummary &summary, std::string &error);

} // namespace hazard
