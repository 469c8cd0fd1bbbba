#pragma once

#include <cstdint>
#include <vector>

// A vent cell of the vents map. Several cells may share one id; each is a vent
// of its own and takes the rates of that id.
struct Vent {
    int32_t col = 0;
    int32_t row = 0;
    int32_t id = 0;
    std::vector<double> rates; // volume per second, one per emission interval
};

// The largest emission rate taken, m3/s: a hundred times the peak rates of
// the largest effusive eruptions on record, and low enough that a volume (a
// rate times a duration) stays finite.
constexpr double kMaxEmissionRate = 1e6;

// The rates of one "[VENT_ID]" block of the emission-rate file, in file order.
struct EmissionRate {
    int32_t ventId = 0;
    std::vector<double> rates;
};
