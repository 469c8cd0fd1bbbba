#pragma once

#include "core/SavePrecision.h"

#include <map>
#include <string>

class CAModel;

// The seventeen key/value pairs of a parameters (or .cfg) file, in order.
int readParameters(const char *path, CAModel &model);
int writeParameters(const char *path, const CAModel &model, SavePrecision precision = SavePrecision::Default);

// The twelve physical parameters by file key, ordered by key in byte order.
std::map<std::string, double> parametersMap(const CAModel &model);
