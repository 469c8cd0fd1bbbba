#pragma once

// The automaton's parameters, once: the key a parameters file writes, the
// model field it sets, how the file writes the value and, for the physical
// parameters, the values the physics allows. The file reader and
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
    Exponent, // "%e", for a constant many orders below one, or a value that may span many orders
    Algorithm // "MIN", "PROP" or "BINGHAM"
};

// The limits of the physics, so that a drawn or fitted value outside them is
// refused rather than simulated.
enum class ParameterLimits {
    None,         // a setting of the run, not a physical parameter
    Positive,     // (0, infinity)
    Fraction,     // (0, 1]: the relaxation rates and the emissivity
    NonNegative,  // [0, infinity): a yield strength (0 is a Newtonian lava)
    UnitInterval, // [0, 1]: the radiating fraction (0 does not cool)
};

// Which rules read the pair. Every parameters file holds the pairs of Always
// and MinProp (the seventeen of the format); only a BINGHAM file holds those
// of Bingham, after the "algorithm" pair.
enum class ParameterScope {
    Always,
    MinProp, // relaxation rates, critical thicknesses, Pcool: BINGHAM ignores them
    Bingham,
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
    ParameterScope scope = ParameterScope::Always;

    bool isPhysical() const { return limits != ParameterLimits::None; }
    // The algorithm reads the value.
    bool usedBy(int32_t algorithm) const
    {
        switch (scope) {
        case ParameterScope::MinProp:
            return algorithm != kAlgorithmBingham;
        case ParameterScope::Bingham:
            return algorithm == kAlgorithmBingham;
        default:
            return true;
        }
    }
    // A parameters file of that algorithm holds the pair.
    bool writtenFor(int32_t algorithm) const
    {
        return scope != ParameterScope::Bingham || algorithm == kAlgorithmBingham;
    }
};

// Every pair of a parameters file, in file order: the seventeen of every file
// (the last is "algorithm"), then those a BINGHAM file adds.
constexpr int kCommonParameterCount = 17;
constexpr int kParameterCount = 23;
extern const std::array<ModelParameter, kParameterCount> kParameterTable;

// The parameter of that exact key, or nullptr.
const ModelParameter *findParameter(std::string_view key);

// The physical parameters the model's algorithm uses, by file key, ordered by
// key in byte order: for MIN and PROP the twelve of every file, for BINGHAM
// the seven of them it reads and its own six.
std::map<std::string, double> parametersMap(const CAModel &model);

// Every physical parameter's key in file order ("Pclock" ... "Pcv", then
// BINGHAM's).
const std::vector<std::string> &physicalParameterKeys();
bool isPhysicalParameter(const std::string &key);
// Why a configuration of this algorithm cannot take the physical parameter
// (a BINGHAM key given to a MIN or PROP configuration, a relaxation rate to a
// BINGHAM one), or "".
std::string parameterUseProblem(const std::string &key, int32_t algorithm);
// The word a parameters file writes for an algorithm.
const char *algorithmName(int32_t algorithm);
// Sets a physical parameter by its file key; false for another key.
bool setPhysicalParameter(CAModel &model, const std::string &key, double value);
// Why a value cannot be used for a parameter with limits ("Pr(Tvent) must lie
// in (0, 1]"), or "" when it can.
std::string parameterRangeProblem(const std::string &key, double value);
