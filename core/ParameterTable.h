#pragma once

// The automaton's parameters, once: the key a parameters file writes, the
// model field it sets, how the file writes the value and, for the twelve
// physical parameters, the values the physics allows. The file reader and
// writer, the range checks of ensembles and calibrations and the window's live
// edits all look a parameter up here, so that no name or range can drift.

#include "core/CAModel.h"

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace parameter {

// Keys that other modules handle by name.
inline constexpr char kClock[] = "Pclock";
inline constexpr char kSolidificationTemperature[] = "PTsol";
inline constexpr char kVentTemperature[] = "PTvent";

} // namespace parameter

enum class ParameterFormat {
    Integer,  // "%d"
    Fixed,    // "%f"
    Exponent, // "%e", for a constant many orders below one
    Algorithm // "MIN" or "PROP"
};

// The limits of the physics, so that a drawn or fitted value outside them is
// refused rather than simulated.
enum class ParameterLimits {
    None,     // a setting of the run, not a physical parameter
    Positive, // (0, infinity)
    Fraction, // (0, 1]: the relaxation rates and the emissivity
};

// What else has to follow when the value changes in a loaded model.
enum class ParameterEffect {
    None,
    Rheology, // the rheology coefficients are derived from it
    Clock,    // the window's refresh range is counted in steps of it
};

struct ModelParameter {
    const char *key;       // as written in the file
    const char *separator; // the tabs the writer puts between key and value
    ParameterFormat format;
    int32_t CAModel::*integer; // Integer and Algorithm
    double CAModel::*number;   // Fixed and Exponent
    ParameterLimits limits;
    ParameterEffect effect;

    bool isPhysical() const { return limits != ParameterLimits::None; }
};

// Every pair of a parameters file, in file order.
constexpr int kParameterCount = 17;
extern const std::array<ModelParameter, kParameterCount> kParameterTable;

// The parameter of that exact key, or nullptr.
const ModelParameter *findParameter(std::string_view key);

// The twelve physical parameters by file key, ordered by key in byte order.
std::map<std::string, double> parametersMap(const CAModel &model);

// The physical parameters' keys in file order ("Pclock" ... "Pcv").
const std::vector<std::string> &physicalParameterKeys();
bool isPhysicalParameter(const std::string &key);
// Sets a physical parameter by its file key; false for another key.
bool setPhysicalParameter(CAModel &model, const std::string &key, double value);
// Why a value cannot be used for a physical parameter ("Pr(Tvent) must lie in
// (0, 1]"), or "" when it can.
std::string parameterRangeProblem(const std::string &key, double value);
