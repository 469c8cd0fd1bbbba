#pragma once

// What a grid costs in memory, checked before anything is allocated: a
// configuration too large for this machine is refused with one clear line
// rather than ending the process when the system runs out.

#include <string>

struct MemoryNeed {
    // Memory written, so really used, at load and before any lava flows.
    double residentBytes = 0;
    // Everything allocated, written or not (what an address-space limit counts).
    double addressBytes = 0;
};

MemoryNeed &operator+=(MemoryNeed &need, const MemoryNeed &more);

// The model's need for a grid of ncols x nrows: the terrain and its initial
// copy are written; the lava, heat and rock grids are allocated but cost
// nothing until lava reaches them.
MemoryNeed modelMemoryNeed(long long ncols, long long nrows);

struct MemoryLimits {
    // Memory the system can still give (available memory and free swap); -1 when unknown.
    double availableBytes = -1;
    // Address space left under the process's limit; -1 when there is no limit.
    double addressSpaceBytes = -1;
};

MemoryLimits currentMemoryLimits();

// Empty when the need fits the limits, otherwise one line that says how much
// a grid of ncols x nrows needs and how much there is.
std::string memoryRefusal(const MemoryNeed &need, const MemoryLimits &limits, long long ncols,
                          long long nrows);

// "6.4 GB", "512 MB": the same text in every locale. A need is best rounded
// up and what is available down, so that the one never looks as if it fitted
// the other.
enum class BytesRounding { Nearest, Up, Down };
std::string formatBytes(double bytes, BytesRounding rounding = BytesRounding::Nearest);

// The most memory this process has held at once so far (its peak resident size).
double peakResidentBytes();
