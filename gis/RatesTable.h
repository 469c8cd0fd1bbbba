#pragma once

// Emission rates by vent id, in the shape of the emission-rate file: one
// interval length ([TIME]) shared by every interval of every vent.

#include "core/Vent.h"

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace gis {

struct EmissionSchedule {
    uint32_t emissionTime = 0;       // seconds per interval
    std::vector<EmissionRate> rates; // ascending vent id, the same count of intervals each
    std::string note;                // said to the user when rows were split into equal intervals
};

// One rate (m3/s) for `duration` seconds for each of `ventIds`.
bool constantSchedule(double rate, double duration, const std::set<int> &ventIds, EmissionSchedule &schedule,
                      std::string &error);

// A CSV with a duration_s column and one column per vent id (the header holds
// the ids), one row per interval. Rows of different durations become intervals
// of their greatest common divisor, each row's rates repeated to fill its
// duration.
bool readRatesTable(const std::string &path, EmissionSchedule &schedule, std::string &error);

// False with a message naming `source` when a vent id has no rates or rates
// are given for an id that no vent has.
bool checkScheduleCoversVents(const EmissionSchedule &schedule, const std::set<int> &ventIds,
                              const std::string &source, std::string &error);

} // namespace gis
