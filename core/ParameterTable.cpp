/*
 * Holds the one table of parameters-file pairs and the lookups over it. Each lookup either finds
 * an entry by exact key through findParameter or walks kParameterTable in file order. Each
 * physical entry, meaning limits other than None, points at a double field, and parametersMap and
 * setPhysicalParameter read and write through that pointer. Setting a value checks neither range
 * nor algorithm, so callers ask parameterRangeProblem and parameterUseProblem first.
 */
#include "core/ParameterTable.h"

#include <cmath>

namespace {

using Format = ParameterFormat;
using Limits = ParameterLimits;
using Effect = ParameterEffect;
using Scope = ParameterScope;

} // namespace

// The separators pad every key to the same tab stop in an editor with
// eight-column tabs; the files already written depend on them byte for byte.
const std::array<ModelParameter, kParameterCount> kParameterTable = {{
    {"maximum_steps_(0_for_loop)", "\t", Format::Integer, &CAModel::maximumSteps, nullptr, Limits::None,
     Effect::None},
    {"stopping_threshold_(height)", "\t", Format::Fixed, nullptr, &CAModel::stoppingThreshold, Limits::None,
     Effect::None},
    {"refreshing_step", "\t\t\t", Format::Integer, &CAModel::refreshingStep, nullptr, Limits::None,
     Effect::None},
    {"thickness_visual_threshold", "\t", Format::Fixed, nullptr, &CAModel::thicknessVisualThreshold,
     Limits::None, Effect::None},
    {parameter::kClock, "\t\t\t\t", Format::Fixed, nullptr, &CAModel::Pclock, Limits::Positive,
     Effect::Clock},
    {parameter::kSolidificationTemperature, "\t\t\t\t", Format::Fixed, nullptr, &CAModel::PTsol,
     Limits::Positive, Effect::Rheology},
    {parameter::kVentTemperature, "\t\t\t\t", Format::Fixed, nullptr, &CAModel::PTvent, Limits::Positive,
     Effect::Rheology},
    {"Pr(Tsol)", "\t\t\t", Format::Fixed, nullptr, &CAModel::PrTsol, Limits::Fraction, Effect::Rheology,
     Scope::MinProp},
    {"Pr(Tvent)", "\t\t\t", Format::Fixed, nullptr, &CAModel::PrTvent, Limits::Fraction, Effect::Rheology,
     Scope::MinProp},
    {"Phc(Tsol)", "\t\t\t", Format::Fixed, nullptr, &CAModel::PhcTsol, Limits::Positive, Effect::Rheology,
     Scope::MinProp},
    {"Phc(Tvent)", "\t\t\t", Format::Fixed, nullptr, &CAModel::PhcTvent, Limits::Positive, Effect::Rheology,
     Scope::MinProp},
    {"Pcool", "\t\t\t\t", Format::Fixed, nullptr, &CAModel::Pcool, Limits::Positive, Effect::None,
     Scope::MinProp},
    {"Prho", "\t\t\t\t", Format::Fixed, nullptr, &CAModel::Prho, Limits::Positive, Effect::None},
    {"Pepsilon", "\t\t\t", Format::Fixed, nullptr, &CAModel::Pepsilon, Limits::Fraction, Effect::None},
    {"Psigma", "\t\t\t\t", Format::Exponent, nullptr, &CAModel::Psigma, Limits::Positive, Effect::None},
    {"Pcv", "\t\t\t\t", Format::Fixed, nullptr, &CAModel::Pcv, Limits::Positive, Effect::None},
    {"algorithm", "\t\t\t", Format::Algorithm, &CAModel::algorithm, nullptr, Limits::None, Effect::None},
    {"Pmu(Tsol)", "\t\t\t", Format::Exponent, nullptr, &CAModel::PmuTsol, Limits::Positive, Effect::Rheology,
     Scope::Bingham},
    {"Pmu(Tvent)", "\t\t\t", Format::Exponent, nullptr, &CAModel::PmuTvent, Limits::Positive,
     Effect::Rheology, Scope::Bingham},
    {"Ptau(Tsol)", "\t\t\t", Format::Exponent, nullptr, &CAModel::PtauTsol, Limits::NonNegative,
     Effect::Rheology, Scope::Bingham},
    {"Ptau(Tvent)", "\t\t\t", Format::Exponent, nullptr, &CAModel::PtauTvent, Limits::NonNegative,
     Effect::Rheology, Scope::Bingham},
    {"Pfrad", "\t\t\t\t", Format::Fixed, nullptr, &CAModel::Pfrad, Limits::UnitInterval, Effect::None,
     Scope::Bingham},
    {"substep_factor", "\t\t\t", Format::Exponent, nullptr, &CAModel::substepFactor, Limits::Fraction,
     Effect::None, Scope::Bingham},
}};

const ModelParameter *findParameter(std::string_view key)
{
    // The search is linear and case-sensitive, and the keys are distinct, so the first match is
    // the only one.
    for (const ModelParameter &parameter : kParameterTable)
        if (key == parameter.key)
            return &parameter;
    return nullptr;
}

std::map<std::string, double> parametersMap(const CAModel &model)
{
    std::map<std::string, double> parameters;
    // std::map keeps the keys in byte order, not in file order.
    for (const ModelParameter &parameter : kParameterTable)
        if (parameter.isPhysical() && parameter.usedBy(model.algorithm))
            parameters[parameter.key] = model.*parameter.number;
    return parameters;
}

const std::vector<std::string> &physicalParameterKeys()
{
    // Built once, on the first call: eighteen keys, the twelve physical ones of every file and
    // then BINGHAM's six.
    static const std::vector<std::string> keys = [] {
        std::vector<std::string> list;
        for (const ModelParameter &parameter : kParameterTable)
            if (parameter.isPhysical())
                list.emplace_back(parameter.key);
        return list;
    }();
    return keys;
}

bool isPhysicalParameter(const std::string &key)
{
    const ModelParameter *parameter = findParameter(key);
    return parameter && parameter->isPhysical();
}

bool setPhysicalParameter(CAModel &model, const std::string &key, double value)
{
    const ModelParameter *parameter = findParameter(key);
    // Neither the range nor the algorithm is checked here, and the entry's effect is not acted on.
    if (!parameter || !parameter->isPhysical())
        return false;
    model.*parameter->number = value;
    return true;
}

std::string parameterUseProblem(const std::string &key, int32_t algorithm)
{
    const ModelParameter *parameter = findParameter(key);
    if (!parameter || !parameter->isPhysical())
        return key + " is not a physical parameter";
    // A MinProp parameter fails usedBy only under BINGHAM, so that message names BINGHAM without
    // consulting algorithm.
    if (!parameter->usedBy(algorithm)) {
        if (parameter->scope == ParameterScope::Bingham)
            return key + " is a parameter of BINGHAM, not of " + algorithmName(algorithm);
        return key + " is a parameter of MIN and PROP, not of BINGHAM";
    }
    return "";
}

// Any code other than PROP's and BINGHAM's, unknown ones included, is named "MIN".
const char *algorithmName(int32_t algorithm)
{
    switch (algorithm) {
    case kAlgorithmProp:
        return "PROP";
    case kAlgorithmBingham:
        return "BINGHAM";
    default:
        return "MIN";
    }
}

std::string parameterRangeProblem(const std::string &key, double value)
{
    const ModelParameter *parameter = findParameter(key);
    if (!parameter || !parameter->isPhysical())
        return key + " is not a physical parameter";
    // Trace Pr(Tvent), a Fraction: zero is not allowed and the ceiling is 1, so 1 passes while 0
    // and 1.5 fail. NaN and the infinities fail every limit through isfinite.
    const bool zeroAllowed =
        parameter->limits == Limits::NonNegative || parameter->limits == Limits::UnitInterval;
    const bool upToOne = parameter->limits == Limits::Fraction || parameter->limits == Limits::UnitInterval;
    const double highest = upToOne ? 1 : HUGE_VAL;
    if (std::isfinite(value) && (value > 0 || (zeroAllowed && value == 0)) && value <= highest)
        return "";
    switch (parameter->limits) {
    case Limits::Positive:
        return key + " must be positive";
    case Limits::NonNegative:
        return key + " must be zero or positive";
    case Limits::UnitInterval:
        return key + " must lie in [0, 1]";
    // Only Fraction reaches here, since a parameter whose limits are None was refused above as
    // non-physical.
    default:
        return key + " must lie in (0, 1]";
    }
}
