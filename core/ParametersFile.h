#pragma once

#include "core/ParameterTable.h"
#include "core/SavePrecision.h"

// The seventeen key/value pairs of a parameters (or .cfg) file, in the order
// of kParameterTable.
int readParameters(const char *path, CAModel &model);
int writeParameters(const char *path, const CAModel &model, SavePrecision precision = SavePrecision::Default);
