#pragma once

// A study's members as a CSV table, one row per member in id order: "id",
// the study's columns (the names of MemberResult::values), "wall_time_s",
// "status", "message". Numbers are the shortest text that reads back
// exactly, the same in every locale; a value that is not a number (NaN) is
// an empty field. The file is replaced whole.

#include "ensemble/MemberResult.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace ensemble {

bool writeResultsCsv(const std::string &path, const std::vector<std::string> &columns,
                     const std::map<int64_t, MemberResult> &results, std::string &error);

} // namespace ensemble
