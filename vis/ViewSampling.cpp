/*
 * Maps grid cells to the view cells of a decimated view and back, picks the decimation step, and
 * turns picked world positions into grid cells. Cell ids are row * columns + column, with row 0 to
 * the north. A view cell groups step x step grid cells, and ViewSampling's sample and block
 * helpers give each view cell its shown cell and its edges. chooseSamplingStep sets the step a
 * sampling is built with; the pick functions and the note then read it.
 */
#include "vis/ViewSampling.h"

#include <algorithm>
#include <cmath>

int ViewSampling::viewIdOf(int cellId) const
{
    if (cellId < 0 || gridCols <= 0)
        return -1;
    // Example: 24 columns at step 3 make 8 view columns. Cell 245 is column 5, row 10, so it falls
    // in view row 3, view column 1: view id 25.
    const int col = cellId % gridCols;
    const int row = cellId / gridCols;
    return (row / step) * cols() + col / step;
}

int ViewSampling::sampleIdOf(int viewId) const
{
    if (viewId < 0 || cols() <= 0)
        return -1;
    // View 25 of 8 view columns is view row 3, column 1. Their middle cells are row 10 and column
    // 4, giving grid cell 244. A narrower last block samples its own middle: at step 3, view row 5
    // of a 16-row grid holds only row 15.
    return sampleRow(viewId / cols()) * gridCols + sampleCol(viewId % cols());
}

int chooseSamplingStep(long long ncols, long long nrows, long long cellBudget, double availableBytes,
                       double bytesPerViewCell)
{
    if (ncols <= 0 || nrows <= 0)
        return 1;
    const long long largest = std::max(ncols, nrows);
    const auto fits = [&](long long step) {
        // The cells drawn: one in `step` along each axis, rounded up.
        const long long columns = (ncols + step - 1) / step;
        const long long rows = (nrows + step - 1) / step;
        const double cells = static_cast<double>(columns) * static_cast<double>(rows);
        if (cells > static_cast<double>(cellBudget))
            return false;
        return availableBytes < 0 || cells * bytesPerViewCell <= availableBytes;
    };
    // The step is close to the square root of the ratio; rounding up the
    // blocks at the edges may need a few more.
    long long step = std::max<long long>(
        1, static_cast<long long>(std::sqrt(static_cast<double>(ncols) * static_cast<double>(nrows) /
                                            static_cast<double>(std::max<long long>(cellBudget, 1)))));
    // For 2000 x 2000 and 800 000 cells the estimate is 2 (the root of 5). Step 2 draws 1 000 000
    // cells, so step 3 (667 x 667) is taken. At the largest side every view is one cell, so the
    // loop stops there whether it fits or not.
    while (step < largest && !fits(step))
        ++step;
    if (step > 1 && fits(step - 1))
        --step;
    return static_cast<int>(std::min(step, largest));
}

namespace {

int clampInt(long long v, long long lo, long long hi)
{
    return static_cast<int>(std::min(std::max(v, lo), hi));
}

} // namespace

int gridCellAt3d(const ViewSampling &sampling, double spacing, const double position[3])
{
    if (sampling.gridCols <= 0 || sampling.gridRows <= 0 || !(spacing > 0))
        return -1;
    const auto nearest = [&](double v, int n) {
        const double cell = std::floor(v / spacing + 0.5);
        return clampInt(std::isfinite(cell) ? static_cast<long long>(cell) : 0, 0, n - 1);
    };
    return nearest(position[2], sampling.gridRows) * sampling.gridCols +
           nearest(position[0], sampling.gridCols);
}

int gridCellAt2d(const ViewSampling &sampling, const double position[3], int viewId)
{
    if (viewId < 0 || viewId >= sampling.viewCells())
        return -1;
    const int vc = viewId % sampling.cols();
    const int vr = viewId / sampling.cols();
    const auto within = [](double v, int first, int end) {
        const double cell = std::floor(v);
        return clampInt(std::isfinite(cell) ? static_cast<long long>(cell) : first, first, end - 1);
    };
    const int col = within(position[0], sampling.blockStartCol(vc), sampling.blockStartCol(vc + 1));
    // y counts rows up from the south edge.
    const int fromSouth = within(position[1], sampling.gridRows - sampling.blockStartRow(vr + 1),
                                 sampling.gridRows - sampling.blockStartRow(vr));
    return (sampling.gridRows - 1 - fromSouth) * sampling.gridCols + col;
}

std::string samplingNote(const ViewSampling &sampling)
{
    if (!sampling.decimated())
        return std::string();
    return "Shown at 1 cell in " + std::to_string(sampling.step) + " (grid " +
           std::to_string(sampling.gridCols) + " x " + std::to_string(sampling.gridRows) + ")";
}
