// The rates table of qorvel-init (duration_s and one column per vent id) on
// arbitrary bytes. A refused file gives one line that starts with its path;
// an accepted one gives, for ascending distinct vent ids, the same number of
// intervals each, within the cap, of rates from 0 to the largest taken.

#include "fuzz/FuzzSupport.h"
#include "gis/RatesTable.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string path =
        writeScratch("rates.csv", std::string(reinterpret_cast<const char *>(data), size));
    gis::EmissionSchedule schedule;
    std::string error;
    if (!gis::readRatesTable(path, schedule, error)) {
        FUZZ_CHECK(error.rfind(path, 0) == 0 && error.find('\n') == std::string::npos, error);
        return 0;
    }
    FUZZ_CHECK(schedule.emissionTime >= 1, "an interval of no time");
    FUZZ_CHECK(!schedule.rates.empty(), "a table accepted without a vent");
    const size_t intervals = schedule.rates.front().rates.size();
    FUZZ_CHECK(intervals >= 1 && intervals <= 1000000, "intervals out of range");
    for (size_t k = 0; k < schedule.rates.size(); ++k) {
        const EmissionRate &record = schedule.rates[k];
        FUZZ_CHECK(record.ventId >= 1, "a vent id below 1");
        FUZZ_CHECK(k == 0 || schedule.rates[k - 1].ventId < record.ventId,
                   "vent ids not ascending and distinct");
        FUZZ_CHECK(record.rates.size() == intervals, "vents with different numbers of intervals");
        for (const double rate : record.rates)
            FUZZ_CHECK(rate >= 0 && rate <= kMaxEmissionRate, "a rate out of range");
    }
    return 0;
}
