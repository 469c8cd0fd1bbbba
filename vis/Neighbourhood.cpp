#include "vis/Neighbourhood.h"

void neighbourhoodIds(int cellId, int ncols, int nrows, int out[9])
{
    for (int k = 0; k < 9; ++k)
        out[k] = -1;
    if (ncols <= 0 || cellId < 0)
        return;
    out[4] = cellId;
    const int row = cellId / ncols;
    const int col = cellId % ncols;
    // Bounds on row and column, so that one-row and one-column grids never
    // wrap onto the next row or past the last one.
    for (int dr = -1; dr <= 1; ++dr) {
        for (int dc = -1; dc <= 1; ++dc) {
            const int r = row + dr;
            const int c = col + dc;
            if (r >= 0 && r < nrows && c >= 0 && c < ncols)
                out[3 * (dr + 1) + (dc + 1)] = r * ncols + c;
        }
    }
}
