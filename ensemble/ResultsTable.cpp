#include "ensemble/ResultsTable.h"

#include "core/NumberText.h"
#include "core/ReplaceFile.h"

#include <charconv>
#include <cmath>

namespace ensemble {

namespace {

// The shortest text that reads back as exactly `value`, the same in every
// locale; whole numbers as integers ("12", not "1.2e+01").
std::string numberText(double value)
{
    if (value == std::trunc(value) && std::fabs(value) < 9007199254740992.0 &&
        !(value == 0 && std::signbit(value)))
        return std::to_string(static_cast<int64_t>(value));
    return formatShortest(value);
}

std::string csvField(const std::string &text)
{
    if (text.find_first_of(",\"\r\n") == std::string::npos)
        return text;
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    return quoted + '"';
}

} // namespace

bool writeResultsCsv(const std::string &path, const std::vector<std::string> &columns,
                     const std::map<int64_t, MemberResult> &results, std::string &error)
{
    std::string text = "id";
    for (const std::string &column : columns)
        text += ',' + csvField(column);
    text += ",wall_time_s,status,message\n";
    for (const auto &[id, result] : results) {
        text += std::to_string(id);
        // A member that failed before its draws, or before it ran, has no values:
        // empty fields.
        for (size_t i = 0; i < columns.size(); ++i) {
            text += ',';
            if (i < result.values.size() && !std::isnan(result.values[i]))
                text += numberText(result.values[i]);
        }
        text += ',' + numberText(result.wallSeconds);
        text += ',' + std::string(statusName(result.status));
        text += ',' + csvField(result.message) + '\n';
    }
    return replaceFile(path, text.data(), text.size(), error);
}

} // namespace ensemble
