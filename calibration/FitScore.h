#pragma once

// How well a run's footprint fits a mapped flow.
//   e1 = sqrt(|R ∩ S| / |R ∪ S|), R the cells the real flow covers, S the
//        cells the run's lava reached;
//   e2 = sqrt(Σ min(tR, tS) / Σ max(tR, tS)) over the cells, tR the real
//        thickness (0 outside R) and tS the run's deposit (0 outside S): the
//        same, weighed by thickness, and equal to e1 when every thickness is 1.
// Both are 1 for a perfect fit and 0 when the flows do not meet (or both are
// empty).

#include "calibration/CalibrationPictures.h"
#include "calibration/CalibrationSpec.h"
#include "ensemble/MemberResult.h"

#include <cstdint>
#include <vector>

namespace calibration {

// `realThickness` per cell in the model's order (col * nrows + row); > 0 is lava.
double fitScore(const ensemble::MemberFootprint &footprint, const std::vector<float> &realThickness,
                Objective objective);

// A FitCell per cell, for the fit picture.
std::vector<uint8_t> fitCells(const ensemble::MemberFootprint &footprint,
                              const std::vector<float> &realThickness);

const char *objectiveName(Objective objective);

} // namespace calibration
