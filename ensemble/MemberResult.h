#pragma once

// What one member of an ensemble leaves behind: its status, the numbers of its
// row in the members table, and the cells its lava reached. Results travel
// from the thread (or process) that ran the member to the one that combines
// them, and into checkpoints, so they hold plain values only.

#include <cstdint>
#include <string>
#include <vector>

namespace ensemble {

enum class MemberStatus : int32_t {
    Ok = 0,     // ran until its emission ended plus the cooling time
    Capped = 1, // stopped by the step cap; its footprint still counts
    Failed = 2, // invalid draw or non-finite values; left out of the maps
};

// "ok", "capped", "failed".
const char *statusName(MemberStatus status);

// The cells lava reached, in ascending cell order (col * nrows + row, the
// order of the model's column grids).
struct MemberFootprint {
    std::vector<uint32_t> cells;
    std::vector<float> thickness; // deposit (lava + solidified) at the member's end, m
    std::vector<float> arrival;   // first arrival, simulated seconds from the eruption's start
};

struct MemberResult {
    int64_t id = 0;
    MemberStatus status = MemberStatus::Ok;
    std::string message;        // why a member failed, one line
    std::vector<double> values; // the job's columns of the members table, in its order
    double wallSeconds = 0;     // the only value that differs between identical runs
    MemberFootprint footprint;
};

} // namespace ensemble
