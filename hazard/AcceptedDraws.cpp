/*
 * Reads a calibration's accepted-runs table into AcceptedDraws and picks one of its rows per
 * member by weight. readAcceptedDraws keeps only the columns named as physical parameters and
 * checks every value, id and weight. It stores each row's run number, its values in key order and
 * a running sum of the weights. drawAcceptedRow then maps a uniform draw for (seed, id) onto that
 * running sum, so it needs a table that readAcceptedDraws accepted.
 */
#include "hazard/AcceptedDraws.h"

#include "core/NumberText.h"
#include "core/ParametersFile.h"
#include "ensemble/Distribution.h"
#include "gis/CsvTable.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace hazard {

namespace {

// Apart from the streams of drawMember (0-3 and 100 on), so that a study
// drawing from a calibration keeps its vents and eruptions as they were.
constexpr uint32_t kAcceptedRowStream = 4;

} // namespace

bool readAcceptedDraws(const std::string &path, AcceptedDraws &draws, std::string &error)
{
    gis::CsvTable table;
    if (!gis::readCsvTable(path, table, error))
        return false;
    AcceptedDraws read;
    read.path = path;
    std::vector<int> columns;
    // Keys follow the order of physicalParameterKeys, not the table's column order, and columns
    // are kept in step with them index for index.
    for (const std::string &key : physicalParameterKeys()) {
        if (const int column = table.column(key); column >= 0) {
            read.keys.push_back(key);
            columns.push_back(column);
        }
    }
    if (read.keys.empty()) {
        error = path + ": no column is a physical parameter (a calibration's accepted.csv has one per "
                       "fitted parameter)";
        return false;
    }
    if (table.rows.empty()) {
        error = path + ": no accepted run";
        return false;
    }
    if (int64_t(table.rows.size()) > kMaxAcceptedRuns) {
        error = path + ": more than " + std::to_string(kMaxAcceptedRuns) + " runs";
        return false;
    }
    const int idColumn = table.column("id");
    const int weightColumn = table.column("weight");
    double total = 0;
    for (size_t r = 0; r < table.rows.size(); ++r) {
        const gis::CsvTable::Row &row = table.rows[r];
        // Parses one field of the current row; on failure it fills error with the row's location,
        // the column name and the text found.
        const auto number = [&](int column, double &value) {
            if (parseDecimal(row.fields[size_t(column)], value))
                return true;
            error = table.where(row.line) + table.columns[size_t(column)] + ": expected a number, found \"" +
                    row.fields[size_t(column)] + "\"";
            return false;
        };
        std::vector<double> values(columns.size());
        for (size_t k = 0; k < columns.size(); ++k) {
            if (!number(columns[k], values[k]))
                return false;
            const std::string why = parameterRangeProblem(read.keys[k], values[k]);
            if (!why.empty()) {
                error = table.where(row.line) + read.keys[k] + ": " + gis::formatExact(values[k]) +
                        " lies outside the valid range: " + why;
                return false;
            }
        }
        // Without an "id" column a row's run is its zero-based position among the data rows.
        double run = double(r);
        if (idColumn >= 0) {
            if (!number(idColumn, run))
                return false;
            // The bound is 2^53, above which a double no longer holds every whole number, so the
            // cast to int64_t below stays exact.
            if (!(run >= 0 && run < 9007199254740992.0 && run == std::trunc(run))) {
                error = table.where(row.line) + "id: expected a whole number >= 0, found " +
                        gis::formatExact(run);
                return false;
            }
        }
        double weight = 1;
        if (weightColumn >= 0) {
            if (!number(weightColumn, weight))
                return false;
            // Written as a negation so that NaN is rejected along with negatives.
            if (!(weight >= 0)) {
                error =
                    table.where(row.line) + "weight: must be 0 or more, found " + gis::formatExact(weight);
                return false;
            }
        }
        total += weight;
        // The check is on the running sum, so finite weights whose sum overflows are caught at the
        // row where it happens.
        if (!std::isfinite(total)) {
            error = table.where(row.line) + "weight: the weights add up past the largest number";
            return false;
        }
        read.runs.push_back(int64_t(run));
        read.values.push_back(std::move(values));
        // Weights 2, 0, 3 give 2, 2, 5: a row's slice of the total is its sum minus the one
        // before.
        read.cumulativeWeight.push_back(total);
    }
    // Rows of weight 0 are allowed as long as some row has a positive weight.
    if (!(total > 0)) {
        error = path + ": every weight is 0, so no run can be drawn";
        return false;
    }
    // draws is assigned only on success, so on any error it keeps what it held.
    draws = std::move(read);
    return true;
}

size_t drawAcceptedRow(const AcceptedDraws &draws, uint64_t seed, int64_t id)
{
    // An empty table yields row 0, which the caller must not index.
    if (draws.cumulativeWeight.empty())
        return 0;
    // With sums 2, 2, 5, a target of 1.9 picks row 0, while 2.0 or 4 picks row 2 and skips the
    // zero-weight row 1.
    const double target = ensemble::uniformDraw(seed, id, kAcceptedRowStream) * draws.cumulativeWeight.back();
    // The first row whose running sum passes the target: a row of weight 0
    // adds nothing and is passed over.
    size_t row =
        size_t(std::upper_bound(draws.cumulativeWeight.begin(), draws.cumulativeWeight.end(), target) -
               draws.cumulativeWeight.begin());
    // A target that rounds up to the total: the last row that can be drawn.
    if (row >= draws.cumulativeWeight.size()) {
        row = draws.cumulativeWeight.size() - 1;
        // With sums 2, 5, 5, the search can run past the end, and stepping back lands on row 1
        // rather than on the zero-weight row 2.
        while (row > 0 && draws.cumulativeWeight[row] == draws.cumulativeWeight[row - 1])
            --row;
    }
    return row;
}

} // namespace hazard
