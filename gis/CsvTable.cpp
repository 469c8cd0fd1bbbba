/*
 * Reads small comma-separated tables and formats numbers for messages. readCsvTable loads the
 * whole file, drops a leading byte-order mark, skips blank and '#' lines, and splits each
 * remaining line with splitFields, whose fields trimmed() strips of blanks and enclosing quotes.
 * The first such line becomes the column names, and every later line must have the same number of
 * fields. parseNumberList reuses the same splitting, and formatNumber falls back to formatExact
 * when six decimals cannot hold the value.
 */
#include "gis/CsvTable.h"

#include "core/InputFile.h"
#include "core/NumberText.h"

#include <charconv>
#include <cmath>
#include <sstream>

namespace gis {

namespace {

// '\r' counts as a blank, so lines from CRLF files lose their carriage return when trimmed and
// still count as empty when nothing else is on them.
bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r';
}

// Blanks are cut before the quotes, so `  "Vent A" ` gives `Vent A`; a field of a single `"` keeps
// it, since stripping needs at least two characters.
std::string trimmed(const std::string &text, size_t begin, size_t end)
{
    while (begin < end && isBlank(text[begin]))
        ++begin;
    while (end > begin && isBlank(text[end - 1]))
        --end;
    if (end - begin >= 2 && text[begin] == '"' && text[end - 1] == '"') {
        ++begin;
        --end;
    }
    return text.substr(begin, end - begin);
}

// Commas inside double quotes belong to the field.
std::vector<std::string> splitFields(const std::string &line)
{
    // The loop runs to i == size so that the last field is emitted; an empty line gives one empty
    // field, "a,,b" gives three, and `"x,y",z` gives `x,y` and `z`.
    std::vector<std::string> fields;
    bool quoted = false;
    size_t start = 0;
    for (size_t i = 0; i <= line.size(); ++i) {
        if (i == line.size() || (line[i] == ',' && !quoted)) {
            fields.push_back(trimmed(line, start, i));
            start = i + 1;
        } else if (line[i] == '"') {
            quoted = !quoted;
        }
    }
    return fields;
}

// True for an empty line, a line of blanks only, or one whose first non-blank character is '#'.
bool skipped(const std::string &line)
{
    for (char c : line) {
        if (isBlank(c))
            continue;
        return c == '#';
    }
    return true;
}

char lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

} // namespace

// Lengths are compared first, so only names of equal size are compared letter by letter; with
// duplicate names the first one wins.
int CsvTable::column(const std::string &name) const
{
    for (size_t i = 0; i < columns.size(); ++i) {
        const std::string &candidate = columns[i];
        if (candidate.size() != name.size())
            continue;
        bool same = true;
        for (size_t k = 0; k < name.size() && same; ++k)
            same = lower(candidate[k]) == lower(name[k]);
        if (same)
            return static_cast<int>(i);
    }
    return -1;
}

std::string CsvTable::where(int line) const
{
    return path + ":" + std::to_string(line) + ": ";
}

// The first line not skipped is the header; each later record keeps its 1-based line number, which
// counts skipped lines too, so messages point into the file as the user sees it.
bool readCsvTable(const std::string &path, CsvTable &table, std::string &error)
{
    table = CsvTable();
    table.path = path;
    std::string text;
    if (!readWholeFile(path, kMaxWholeFileBytes, text, error))
        return false;
    std::istringstream in(text);
    std::string line;
    int number = 0;
    bool header = false;
    while (std::getline(in, line)) {
        ++number;
        // A byte-order mark is what spreadsheets put before the first name.
        if (number == 1 && line.compare(0, 3, "\xEF\xBB\xBF") == 0)
            line.erase(0, 3);
        if (skipped(line))
            continue;
        std::vector<std::string> fields = splitFields(line);
        if (!header) {
            table.columns = std::move(fields);
            header = true;
            continue;
        }
        if (fields.size() != table.columns.size()) {
            error = table.where(number) + std::to_string(fields.size()) + " fields, the header has " +
                    std::to_string(table.columns.size());
            return false;
        }
        table.rows.push_back({number, std::move(fields)});
    }
    if (!header) {
        error = path + ": empty, expected a header line naming the columns";
        return false;
    }
    return true;
}

// `values` is cleared first and filled as fields parse, so a failure may leave the numbers read
// before the bad field.
bool parseNumberList(const std::string &text, size_t count, std::vector<double> &values)
{
    values.clear();
    const std::vector<std::string> fields = splitFields(text);
    if (fields.size() != count)
        return false;
    for (const std::string &field : fields) {
        double value = 0;
        if (!parseDecimal(field, value))
            return false;
        values.push_back(value);
    }
    return true;
}

// 27.63 prints as "27.630000", loses its trailing zeros to "27.63", and 500000 goes through
// "500000." to "500000"; 1e-7 would print as "0", so it goes to formatExact instead.
std::string formatNumber(double value)
{
    char text[400];
    const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 6);
    if (result.ec != std::errc())
        return formatExact(value);
    std::string number(text, result.ptr);
    number.erase(number.find_last_not_of('0') + 1);
    if (number.back() == '.')
        number.pop_back();
    // Below a millionth the figure would vanish.
    if ((number == "0" || number == "-0") && value != 0)
        return formatExact(value);
    return number;
}

std::string formatExact(double value)
{
    // Fixed rather than the shortest form: "500000", not "5e+05", for coordinates.
    char text[400];
    // Without a precision, fixed to_chars gives the fewest digits that read back as the same
    // double; "?" only when the text does not fit the buffer.
    const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed);
    return result.ec == std::errc() ? std::string(text, result.ptr) : std::string("?");
}

} // namespace gis
