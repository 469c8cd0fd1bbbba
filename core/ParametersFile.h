#pragma once

#include "core/ParameterTable.h"
#include "core/SavePrecision.h"

// The key/value pairs of a parameters (or .cfg) file, in the order of
// kParameterTable: seventeen, and BINGHAM's six more after "algorithm
// BINGHAM".
int readParameters(const char *path, CAModel &model);
int writeParameters(const char *path, const CAModel &model, SavePrecision precision = SavePrecision::Default);
