#pragma once

// The small comma-separated tables users write by hand or export from a
// spreadsheet (vents, emission rates): a header line naming the columns, then
// one record a line. Blank lines and lines starting with '#' are skipped;
// fields are trimmed of blanks and of enclosing double quotes.

#include <string>
#include <vector>

namespace gis {

struct CsvTable {
    struct Row {
        int line = 0; // 1-based line in the file, for messages
        std::vector<std::string> fields;
    };

    std::string path;
    std::vector<std::string> columns;
    std::vector<Row> rows;

    // Index of the column named `name` (ASCII case ignored), -1 when absent.
    int column(const std::string &name) const;
    // "path:line: ", the start of a message about that line.
    std::string where(int line) const;
};

// False with "path: reason" or "path:line: reason" when the file cannot be read,
// has no header, or a record has another number of fields than the header.
bool readCsvTable(const std::string &path, CsvTable &table, std::string &error);

// `count` numbers separated by commas ("500000,4180000"), blanks allowed,
// each a finite decimal number as parseDecimal (core/NumberText.h) reads it.
bool parseNumberList(const std::string &text, size_t count, std::vector<double> &values);
// A number for messages, the same in every locale: fixed, at most six
// decimals, no trailing zeros ("500000", "27.63").
std::string formatNumber(double value);
// The shortest fixed text that reads back as exactly `value`.
std::string formatExact(double value);

} // namespace gis
