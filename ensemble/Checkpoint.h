#pragma once

// A study's finished members on disk, so that a killed study resumes without
// running them again: every result, in one file that is written under a
// temporary name, flushed and renamed over the previous one, so a kill at any
// moment leaves either the old checkpoint or the new one, whole. The file
// names the study it belongs to (a fingerprint of its inputs), and a resume of
// another study is refused.

#include "ensemble/MemberResult.h"

#include <cstdint>
#include <map>
#include <string>

namespace ensemble {

// A fingerprint of a text (FNV-1a, 64 bits), for the study key.
uint64_t fingerprint(const std::string &text);

bool writeCheckpoint(const std::string &path, uint64_t studyKey,
                     const std::map<int64_t, MemberResult> &results, std::string &error);

// False with one line for a missing, damaged or foreign file; `results` is
// filled only on success.
bool readCheckpoint(const std::string &path, uint64_t studyKey, std::map<int64_t, MemberResult> &results,
                    std::string &error);

} // namespace ensemble
