/*
 * Builds emission schedules, each one interval length shared by per-vent rate lists, either from a
 * single constant rate or from a CSV of rates per interval. It also checks a schedule against a
 * set of vent ids. readRatesTable reads vent ids from the header and checks each row's duration
 * and rates. It then cuts rows of unequal length into intervals of the durations' greatest common
 * divisor, so every vent ends with the same number of equal intervals. wholeSeconds is the
 * duration test that both builders share. Each entry point reports failure through the error
 * string and returns false.
 */
#include "gis/RatesTable.h"

#include "core/NumberText.h"
#include "gis/CsvTable.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numeric>

namespace gis {

namespace {

// The emission-rate file holds its interval as a 32-bit integer.
constexpr double kMaxSeconds = std::numeric_limits<int32_t>::max();
// Intervals per vent when rows of different durations are split: beyond this
// the file would grow to tens of megabytes per vent for no gain.
constexpr long long kMaxIntervals = 1000000;

bool wholeSeconds(double value, uint32_t &seconds)
{
    // The negated range test also rejects NaN. 2.5 fails the floor test; 0 and values above
    // 2147483647 fail the range.
    if (!(value >= 1 && value <= kMaxSeconds) || std::floor(value) != value)
        return false;
    seconds = static_cast<uint32_t>(value);
    return true;
}

const char *const kSecondsRange = "a whole number of seconds from 1 to 2147483647";

} // namespace

bool constantSchedule(double rate, double duration, const std::set<int> &ventIds, EmissionSchedule &schedule,
                      std::string &error)
{
    // The schedule is reset first, so a rejected rate or duration leaves no vent rates in it.
    schedule = EmissionSchedule();
    // Written as a negated test so that NaN is rejected as well.
    if (!(rate >= 0 && rate <= kMaxEmissionRate)) {
        error = "the emission rate must be a number from 0 to " + formatNumber(kMaxEmissionRate) +
                " (cubic metres per second), not " + formatShortest(rate);
        return false;
    }
    if (!wholeSeconds(duration, schedule.emissionTime)) {
        error = std::string("the duration must be ") + kSecondsRange;
        return false;
    }
    // Each vent gets a single interval at that rate. An empty set gives an interval length but no
    // rates.
    for (int id : ventIds)
        schedule.rates.push_back({id, {rate}});
    return true;
}

bool readRatesTable(const std::string &path, EmissionSchedule &schedule, std::string &error)
{
    schedule = EmissionSchedule();
    CsvTable table;
    if (!readCsvTable(path, table, error))
        return false;
    const int durationColumn = table.column("duration_s");
    if (durationColumn < 0) {
        error = path + ": no duration_s column in the header";
        return false;
    }
    // Every other column is a vent id.
    std::vector<std::pair<int, size_t>> idColumns;
    std::set<int> seen;
    for (size_t i = 0; i < table.columns.size(); ++i) {
        if (static_cast<int>(i) == durationColumn)
            continue;
        double id = 0;
        // Vent ids reuse the 32-bit bound of kMaxSeconds, so the cast to int is exact.
        if (!parseDecimal(table.columns[i], id) || id < 1 || id > kMaxSeconds || std::floor(id) != id) {
            error = path + ": column \"" + table.columns[i] +
                    "\" of the header is not a vent id (a whole number >= 1)";
            return false;
        }
        if (!seen.insert(static_cast<int>(id)).second) {
            error = path + ": vent id " + table.columns[i] + " has two columns";
            return false;
        }
        idColumns.emplace_back(static_cast<int>(id), i);
    }
    if (idColumns.empty()) {
        error = path + ": no vent id column beside duration_s";
        return false;
    }
    if (table.rows.empty()) {
        error = path + ": no interval below the header";
        return false;
    }

    std::vector<uint32_t> durations;
    std::vector<std::vector<double>> values(idColumns.size());
    // gcd(0, s) is s, so the divisor becomes the first duration and then narrows. Example:
    // durations 60, 90, 30 give 60, then 30, then 30.
    uint32_t divisor = 0;
    for (const CsvTable::Row &row : table.rows) {
        const std::string &field = row.fields[size_t(durationColumn)];
        double duration = 0;
        uint32_t seconds = 0;
        if (!parseDecimal(field, duration) || !wholeSeconds(duration, seconds)) {
            error = table.where(row.line) + "duration_s must be " + kSecondsRange + ", not \"" + field + "\"";
            return false;
        }
        durations.push_back(seconds);
        divisor = std::gcd(divisor, seconds);
        for (size_t k = 0; k < idColumns.size(); ++k) {
            const std::string &text = row.fields[idColumns[k].second];
            double rate = 0;
            if (!parseDecimal(text, rate) || !(rate >= 0 && rate <= kMaxEmissionRate)) {
                error = table.where(row.line) + "the rate of vent " + std::to_string(idColumns[k].first) +
                        " must be a number from 0 to " + formatNumber(kMaxEmissionRate) + " m3/s, not \"" +
                        text + "\"";
                return false;
            }
            values[k].push_back(rate);
        }
    }

    long long intervals = 0;
    for (uint32_t seconds : durations)
        intervals += seconds / divisor;
    if (intervals > kMaxIntervals) {
        error = path + ": the durations' greatest common divisor is " + std::to_string(divisor) +
                " s, which makes " + std::to_string(intervals) + " intervals per vent (at most " +
                std::to_string(kMaxIntervals) + "); use durations with a larger common divisor";
        return false;
    }
    schedule.emissionTime = divisor;
    // Equal durations give one interval per row, so intervals equals the row count and no note is
    // set; only a split produces one.
    if (intervals > static_cast<long long>(durations.size()))
        schedule.note = path +
                        ": the rows last different times; the emission-rate file has one interval "
                        "length, so each row became intervals of " +
                        std::to_string(divisor) + " s (their greatest common divisor), " +
                        std::to_string(intervals) + " in all";
    for (size_t k = 0; k < idColumns.size(); ++k) {
        EmissionRate record;
        record.ventId = idColumns[k].first;
        for (size_t row = 0; row < durations.size(); ++row)
            record.rates.insert(record.rates.end(), durations[row] / divisor, values[k][row]);
        schedule.rates.push_back(std::move(record));
    }
    // Sorted by id to meet EmissionSchedule's ascending order whatever the header order. The ids
    // are unique, so the order is strict.
    std::sort(schedule.rates.begin(), schedule.rates.end(),
              [](const EmissionRate &a, const EmissionRate &b) { return a.ventId < b.ventId; });
    return true;
}

bool checkScheduleCoversVents(const EmissionSchedule &schedule, const std::set<int> &ventIds,
                              const std::string &source, std::string &error)
{
    // Checks both directions. A vent without rates is looked for first, then rates without a vent;
    // the first one found ends the check.
    std::set<int> scheduled;
    for (const EmissionRate &record : schedule.rates)
        scheduled.insert(record.ventId);
    for (int id : ventIds) {
        if (!scheduled.count(id)) {
            error = source + ": no rates for vent id " + std::to_string(id);
            return false;
        }
    }
    for (int id : scheduled) {
        if (!ventIds.count(id)) {
            error = source + ": rates for vent id " + std::to_string(id) + ", which no vent has";
            return false;
        }
    }
    return true;
}

} // namespace gis
