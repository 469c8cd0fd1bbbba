#include "calibration/FitScore.h"

#include <algorithm>
#include <cmath>

namespace calibration {

double fitScore(const ensemble::MemberFootprint &footprint, const std::vector<float> &realThickness,
                Objective objective)
{
    const bool weighed = objective == Objective::E2;
    // Both sums over R ∪ S: the cells of the real flow, then the run's cells
    // outside it.
    double common = 0;
    double either = 0;
    for (float real : realThickness)
        if (real > 0)
            either += weighed ? double(real) : 1.0;
    for (size_t k = 0; k < footprint.cells.size(); ++k) {
        const size_t cell = footprint.cells[k];
        if (cell >= realThickness.size())
            continue;
        const double real = realThickness[cell] > 0 ? (weighed ? double(realThickness[cell]) : 1.0) : 0.0;
        const double run = weighed ? std::max(0.0, double(footprint.thickness[k])) : 1.0;
        common += std::min(real, run);
        // R ∪ S already counts `real` for this cell; the larger of the two belongs there.
        either += std::max(real, run) - real;
    }
    return either > 0 ? std::sqrt(common / either) : 0.0;
}

std::vector<uint8_t> fitCells(const ensemble::MemberFootprint &footprint,
                              const std::vector<float> &realThickness)
{
    std::vector<uint8_t> cells(realThickness.size(), kFitNone);
    for (size_t cell = 0; cell < realThickness.size(); ++cell)
        if (realThickness[cell] > 0)
            cells[cell] = kFitMiss;
    for (uint32_t cell : footprint.cells)
        if (cell < cells.size())
            cells[cell] = cells[cell] == kFitMiss ? kFitHit : kFitFalseAlarm;
    return cells;
}

const char *objectiveName(Objective objective)
{
    return objective == Objective::E2 ? "e2" : "e1";
}

} // namespace calibration
