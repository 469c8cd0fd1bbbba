#pragma once

// The transition step in its plain textbook form: libm's pow, atan and cos,
// one pass per phase, one cell at a time. It is the yardstick the optimised
// step is compared with; it shares only the emission, the stop status and the
// border clearing with the model.

#include "core/CAModel.h"

int referenceTransitionStep(CAModel &model);

// Outflows of one cell (out[1..8]) by the model's algorithm.
void referenceOutflows(const CAModel &model, int col, int row, double out[kNeighbourCount]);
