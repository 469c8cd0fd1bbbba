/*
 * Builds and refreshes one layer's float scalars from a [column][row] grid, sampling only the
 * view's cells. The constructor sizes the array once, marks no-data cells with kVisNodata, counts
 * valid cells per view row and, for a layer that is not derived, takes the value range. update()
 * then rewrites the same array in place and stores the new range. getGridValue answers for a true
 * grid cell even in a decimated view, by reading the grids kept from construction and from the
 * last update.
 */
#include "vis/SubStateData.h"

#include <algorithm>
#include <new>

namespace {

// Minimum and maximum over the values of the shown cells that are not
// no-data; when there is none, both keep the grid's first value.
void valueRange(double **grid, const ViewSampling &sampling, double nodata, double &lo, double &hi)
{
    bool found = false;
    for (int vr = 0; vr < sampling.rows(); ++vr) {
        const int r = sampling.sampleRow(vr);
        for (int vc = 0; vc < sampling.cols(); ++vc) {
            const double v = grid[sampling.sampleCol(vc)][r];
            if (v == nodata)
                continue;
            if (!found) {
                lo = hi = v;
                found = true;
            } else {
                lo = std::min(lo, v);
                hi = std::max(hi, v);
            }
        }
    }
    // With no valid cell, the range collapses to grid[0][0]; an empty grid leaves lo and hi as the
    // caller passed them.
    if (!found && sampling.gridCols > 0 && sampling.gridRows > 0)
        lo = hi = grid[0][0];
}

} // namespace

SubStateData::SubStateData(const GridHeader &source, double **grid, bool derivedLayer,
                           const ViewSampling &viewSampling)
    : header(source), sampling(viewSampling), scalars(vtkSmartPointer<vtkFloatArray>::New()), shapeGrid(grid),
      shapeNodata(source.getNodata()), derived(derivedLayer)
{
    scalars->SetNumberOfComponents(1);
    const int ncols = std::max(header.getNcols(), 0);
    const int nrows = std::max(header.getNrows(), 0);
    // A sampling made for another grid size, or a step below 1, falls back to every cell, so
    // sampleCol and sampleRow stay inside the grid.
    if (!sampling.matches(ncols, nrows) || sampling.step < 1)
        sampling = ViewSampling::full(ncols, nrows);
    const double nodata = header.getNodata();
    const int vcols = sampling.cols();
    const int vrows = sampling.rows();
    validPerRow.assign(static_cast<size_t>(vrows), 0);
    const vtkIdType count = static_cast<vtkIdType>(vcols) * vrows;
    scalars->SetNumberOfTuples(count);
    // A failed resize leaves a different tuple count; throwing here keeps the loop below from
    // writing past the array.
    if (scalars->GetNumberOfTuples() != count)
        throw std::bad_alloc();

    float *out = scalars->GetPointer(0);
    for (int vr = 0; vr < vrows; ++vr) {
        const int r = sampling.sampleRow(vr);
        for (int vc = 0; vc < vcols; ++vc) {
            const double v = grid[sampling.sampleCol(vc)][r];
            float &cell = out[static_cast<size_t>(vr) * vcols + vc];
            if (v == nodata) {
                cell = kVisNodata;
            } else {
                ++validPerRow[vr];
                cell = derived ? 0.0f : static_cast<float>(v);
            }
        }
    }
    // A derived layer keeps the range 0 to 0 until update() fills it.
    if (!derived)
        valueRange(grid, sampling, nodata, minimum, maximum);
    // Set last, because the loop above compared against the source's no-data, while the scalars
    // now mark no-data with kVisNodata.
    header.setNodata(kVisNodata);
}

bool SubStateData::update(double **grid, int ncols, int nrows)
{
    // Never write past the array built from the morphology header.
    ncols = std::min(ncols, header.getNcols());
    nrows = std::min(nrows, header.getNrows());
    if (ncols <= 0 || nrows <= 0)
        return false;
    valueGrid = grid;
    // The view cells whose sampled cell the grid holds.
    const int vcols = std::min(sampling.cols(), (ncols - 1) / sampling.step + 1);
    const int vrows = std::min(sampling.rows(), (nrows - 1) / sampling.step + 1);
    const int stride = sampling.cols();

    // One pass in bands of columns: each band reads a few column arrays of
    // the grid side by side and writes short contiguous runs of the scalars,
    // which keeps both sides in cache on large grids.
    constexpr int kBand = 16;
    bool changed = false;
    bool found = false;
    double lo = grid[0][0];
    double hi = lo;
    float *out = scalars->GetPointer(0);
    for (int c0 = 0; c0 < vcols; c0 += kBand) {
        const int c1 = std::min(c0 + kBand, vcols);
        const double *columns[kBand];
        for (int c = c0; c < c1; ++c)
            columns[c - c0] = grid[std::min(sampling.sampleCol(c), ncols - 1)];
        for (int vr = 0; vr < vrows; ++vr) {
            const int r = std::min(sampling.sampleRow(vr), nrows - 1);
            float *cell = out + static_cast<size_t>(vr) * stride;
            for (int c = c0; c < c1; ++c) {
                const double v = columns[c - c0][r];
                const float shown = v == kVisNodata ? 0.0f : static_cast<float>(v);
                changed |= cell[c] != shown;
                cell[c] = shown;
                if (v == kVisNodata)
                    continue;
                if (!found) {
                    lo = hi = v;
                    found = true;
                } else if (v < lo) {
                    lo = v;
                } else if (v > hi) {
                    hi = v;
                }
            }
        }
    }
    minimum = lo;
    maximum = hi;
    return changed;
}

float SubStateData::getGridValue(int cellId) const
{
    if (!sampling.decimated())
        return scalars->GetValue(cellId);
    // View order is not grid order here: with 500 grid columns, cell id 1203 is column 203, row 2.
    const int col = cellId % sampling.gridCols;
    const int row = cellId / sampling.gridCols;
    // After the first update, the grid last copied answers, with kVisNodata shown as 0 as update()
    // writes it. Before that, the shape grid answers, converted as the constructor converts it.
    if (valueGrid) {
        const double v = valueGrid[col][row];
        return v == kVisNodata ? 0.0f : static_cast<float>(v);
    }
    const double v = shapeGrid[col][row];
    if (v == shapeNodata)
        return kVisNodata;
    return derived ? 0.0f : static_cast<float>(v);
}
