#pragma once

// A calibration's accepted runs (its accepted.csv) as a source of the
// physical parameters of a hazard study's members: each member takes every
// parameter of one accepted run, drawn by the run's weight, so that the
// maps carry what the calibration could not decide and keep the parameters'
// correlations (a stiffer flow goes with more lava) that independent draws
// would lose.

#include <cstdint>
#include <string>
#include <vector>

namespace hazard {

// A calibration holds at most this many runs.
constexpr int64_t kMaxAcceptedRuns = 1000000;

struct AcceptedDraws {
    std::string path;              // resolved
    std::vector<std::string> keys; // the physical parameters it holds, in the parameters file's order
    std::vector<int64_t> runs;     // each row's run of the calibration (its "id"; else the row number)
    std::vector<std::vector<double>> values; // per row, in the keys' order
    std::vector<double> cumulativeWeight;    // the rows' weights ("weight"; else 1) summed in order
};

// Reads and checks the table: a header with "id", physical parameters and
// "weight" among its columns (others, such as the score, are ignored), every
// value a number in its parameter's valid range, weights >= 0 and not all 0.
// False with one line ("accepted.csv:4: Pcool: -3 lies outside ...").
bool readAcceptedDraws(const std::string &path, AcceptedDraws &draws, std::string &error);

// The row member `id` takes, from (seed, id) alone; never a row of weight 0.
size_t drawAcceptedRow(const AcceptedDraws &draws, uint64_t seed, int64_t id);

} // namespace hazard
