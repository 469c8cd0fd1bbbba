#include "vis/SubStateData.h"

#include <algorithm>

namespace {

// Minimum and maximum over the values that are not no-data; when there is
// none, both keep the grid's first value.
void valueRange(double **grid, int ncols, int nrows, double nodata, double &lo, double &hi)
{
    bool found = false;
    for (int r = 0; r < nrows; ++r) {
        for (int c = 0; c < ncols; ++c) {
            const double v = grid[c][r];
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
    if (!found && ncols > 0 && nrows > 0)
        lo = hi = grid[0][0];
}

} // namespace

SubStateData::SubStateData(const GridHeader &source, double **grid, bool derived)
    : header(source), scalars(vtkSmartPointer<vtkFloatArray>::New())
{
    scalars->SetNumberOfComponents(1);
    const int ncols = header.getNcols();
    const int nrows = header.getNrows();
    const double nodata = header.getNodata();
    validPerRow.assign(static_cast<size_t>(std::max(nrows, 0)), 0);
    scalars->SetNumberOfTuples(static_cast<vtkIdType>(std::max(ncols, 0)) * std::max(nrows, 0));

    float *out = scalars->GetPointer(0);
    for (int r = 0; r < nrows; ++r) {
        for (int c = 0; c < ncols; ++c) {
            const double v = grid[c][r];
            float &cell = out[static_cast<size_t>(r) * ncols + c];
            if (v == nodata) {
                cell = kVisNodata;
            } else {
                ++validPerRow[r];
                cell = derived ? 0.0f : static_cast<float>(v);
            }
        }
    }
    if (!derived)
        valueRange(grid, ncols, nrows, nodata, minimum, maximum);
    header.setNodata(kVisNodata);
}

void SubStateData::update(double **grid, int ncols, int nrows)
{
    // Never write past the array built from the morphology header.
    ncols = std::min(ncols, header.getNcols());
    nrows = std::min(nrows, header.getNrows());
    const int stride = header.getNcols();
    if (ncols <= 0 || nrows <= 0)
        return;

    // One pass in bands of columns: each band reads a few column arrays of
    // the grid side by side and writes short contiguous runs of the scalars,
    // which keeps both sides in cache on large grids.
    constexpr int kBand = 16;
    bool found = false;
    double lo = grid[0][0];
    double hi = lo;
    float *out = scalars->GetPointer(0);
    for (int c0 = 0; c0 < ncols; c0 += kBand) {
        const int c1 = std::min(c0 + kBand, ncols);
        for (int r = 0; r < nrows; ++r) {
            float *cell = out + static_cast<size_t>(r) * stride;
            for (int c = c0; c < c1; ++c) {
                const double v = grid[c][r];
                if (v == kVisNodata) {
                    cell[c] = 0.0f;
                    continue;
                }
                cell[c] = static_cast<float>(v);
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
}
