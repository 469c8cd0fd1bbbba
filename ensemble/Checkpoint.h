#pragma once

// A study's finished members on disk, so that a killed study resumes without
// running them again: every result, in one file that is written under a
// temporary name, flushed and renamed over the previous one, so a kill at any
// moment leaves either the old checkpoint or the new one, whole. The file
// holds the identity of the study it belongs to (its SPEC's meaning and a
// digest of each input file), and a resume of a study whose inputs changed is
// refused, naming the input.

#include "ensemble/MemberResult.h"
#include "ensemble/StudyIdentity.h"

#include <cstdint>
#include <map>
#include <string>

namespace ensemble {

bool writeCheckpoint(const std::string &path, const StudyIdentity &identity,
                     const std::map<int64_t, MemberResult> &results, std::string &error);

// False with one line for a missing, damaged or foreign file, or one written
// for inputs that have changed since; `results` is filled only on success.
bool readCheckpoint(const std::string &path, const StudyIdentity &identity,
                    std::map<int64_t, MemberResult> &results, std::string &error);

} // namespace ensemble
