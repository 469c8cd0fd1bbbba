#pragma once

#include "core/SavePrecision.h"

#include <map>
#include <string>
#include <vector>

class CAModel;

// The seventeen key/value pairs of a parameters (or .cfg) file, in order.
int readParameters(const char *path, CAModel &model);
int writeParameters(const char *path, const CAModel &model, SavePrecision precision = SavePrecision::Default);

// The twelve physical parameters by file key, ordered by key in byte order.
std::map<std::string, double> parametersMap(const CAModel &model);

// The physical parameters' keys in file order ("Pclock" ... "Pcv").
const std::vector<std::string> &physicalParameterKeys();
bool isPhysicalParameter(const std::string &key);
// Sets a physical parameter by its file key; false for another key.
bool setPhysicalParameter(CAModel &model, const std::string &key, double value);
// Why a value cannot be used for a physical parameter ("Pr(Tvent) must lie in
// (0, 1]"), or "" when it can: the limits of the physics, so that a drawn or
// fitted value outside them is refused rather than simulated.
std::string parameterRangeProblem(const std::string &key, double value);
