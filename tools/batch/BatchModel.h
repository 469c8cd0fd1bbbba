#pragma once

#include <string>

struct BatchOptions;
class CAModel;

// Reads the configuration (and the real event) the options name and readies
// the model to step: a fresh start at step 0, else a resume. False with the
// reason when a file cannot be read or the run would never end.
bool loadBatchModel(const BatchOptions &options, CAModel &model, std::string &error);
