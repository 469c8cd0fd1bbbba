#pragma once

// The BINGHAM rule's step (BinghamStep.cpp): lava flows as a shallow
// viscoplastic layer in physical units, in as many sub-steps as stability and
// positivity need.

#include "core/Vent.h"

#include <cstdint>
#include <memory>

class CAModel;

// A step takes at most this many sub-steps; where stability and positivity
// ask for more (an extreme viscosity, a cliff, a very long Pclock) the rest
// are taken at Pclock / this and counted in CAModel::substepsCapped: the
// lava stays positive and conserved, but the answer is no longer converged.
// It keeps every step finite whatever the parameters.
constexpr int kMaxBinghamSubsteps = 1 << 16;

struct BinghamScratch;
struct BinghamScratchDeleter {
    void operator()(BinghamScratch *scratch) const;
};

// Advances the model by Pclock seconds: emission, flow, heat, cooling and
// solidification per sub-step, the rim cleared after each. The scratch is
// made on first use and grows with the window. Leaves elapsedTime as it was.
void binghamStep(CAModel &model, std::unique_ptr<BinghamScratch, BinghamScratchDeleter> &scratch, int threads,
                 long long parallelMinCells);

// The rate (m^3 s^-1) a vent emits at `time` seconds: its rate for that
// emission interval, 0 once its rates are used up.
double ventRateAt(const Vent &vent, double time, uint32_t emissionTime);
