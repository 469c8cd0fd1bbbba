#pragma once

// Reading a study's JSON file strictly: unknown and repeated keys
// are refused, and every error is one line,
// "<spec>: <key path>: <what is wrong>", so that a typo never silently
// changes a study that takes hours. The readers below throw SpecError; a
// study's reader runs inside readSpecFile, which turns it into that line.

#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <limits>
#include <string>
#include <vector>

namespace ensemble {

using Json = nlohmann::json;

struct SpecError {
    std::string keyPath; // "scenario.duration.max", "" for the whole file
    std::string what;
};

[[noreturn]] void failAt(const std::string &keyPath, const std::string &what);

// --- texts for messages ---

// A JSON value on one line and short: 3, "abc", an object, an array of 2.
std::string describeValue(const Json &value);
// "a, b or c"
std::string listOf(std::initializer_list<const char *> names);
std::string listOf(const std::vector<std::string> &names);
// "run" + "max_steps" -> "run.max_steps"; "" + "seed" -> "seed".
std::string childPath(const std::string &path, const std::string &key);
// "thresholds" + 2 -> "thresholds[2]"
std::string elementPath(const std::string &path, size_t index);
// Control characters made blanks.
std::string oneLine(std::string text);
// "<spec>: <key path>: <what>", or "<spec>: <what>" for an empty key path.
std::string errorLine(const std::string &specPath, const std::string &keyPath, const std::string &what);

// --- values ---

// Null when the object has no such key.
const Json *findKey(const Json &object, const char *key);
// Fails "<path.key>: missing" when absent.
const Json &requiredKey(const Json &object, const std::string &path, const char *key);
// An object whose keys are all among `allowed`.
void checkObject(const Json &value, const std::string &path, std::initializer_list<const char *> allowed);
// A finite number.
double readNumber(const Json &value, const std::string &path);
double readPositiveNumber(const Json &value, const std::string &path);
double readNonNegativeNumber(const Json &value, const std::string &path);
// A whole number in [lowest, highest]: JSON integers, or numbers such as 1e3
// written with an exponent.
int64_t readWholeNumber(const Json &value, const std::string &path, int64_t lowest,
                        int64_t highest = std::numeric_limits<int64_t>::max());
// Any whole number from 0 to 2^64 - 1.
uint64_t readSeed(const Json &value, const std::string &path);
// A non-empty path, relative to `folder` unless absolute, normalised.
std::string readPath(const Json &value, const std::string &path, const std::filesystem::path &folder);
// The "run" block both kinds of study share: cooling_time in s >= 0 and
// max_steps >= 0 (0: no cap). Absent keys leave the values as they are.
void readRunLimits(const Json &value, const std::string &path, double &coolingSeconds, int64_t &maxSteps);

// --- the study against its configuration ---

// "<spec>: parameters.<key>: <why>" for the first physical parameter among
// `keys` that the configuration's outflow rule does not read (a BINGHAM key
// for a PROP configuration), or "" when it reads them all: a study would
// otherwise fail every member. Keys that are not physical parameters (a
// calibration's emission rate scale) are left to their reader.
std::string unusedParameterError(const std::string &specPath, const std::vector<std::string> &keys,
                                 int32_t algorithm);

// --- the file ---

// Parses the text, refusing a key repeated in one object (the library keeps
// the last one silently). False with the error's key path and reason; a
// syntax error gives its line and column.
bool parseJson(const std::string &text, Json &root, std::string &keyPath, std::string &what);

// Reads and parses the file at `path`, then calls `read` with the root and
// the folder its relative paths start from: `pathsFrom` when given (a study
// handed over as a Python dict, written where its paths do not lead), else
// the file's folder. False with the one-line error when the file cannot be
// read, is not JSON, or `read` fails.
bool readSpecFile(const std::string &path,
                  const std::function<void(const Json &root, const std::filesystem::path &folder)> &read,
                  std::string &error, const std::filesystem::path &pathsFrom = {});

} // namespace ensemble
