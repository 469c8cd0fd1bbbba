#pragma once

// Small grids for the visualisation tests, written the way an ASCII grid file
// reads: the first listed row is row 0 (north).

#include "core/AsciiGrid.h"

#include <initializer_list>
#include <vector>

constexpr double kNodata = -9999;

struct TestGrid {
    TestGrid(std::initializer_list<std::initializer_list<double>> rows)
    {
        nrows = static_cast<int>(rows.size());
        ncols = static_cast<int>(rows.begin()->size());
        values.resize(static_cast<size_t>(ncols) * nrows);
        int r = 0;
        for (const auto &row : rows) {
            int c = 0;
            for (double v : row)
                at(c++, r) = v;
            ++r;
        }
        link();
    }
    TestGrid(int cols, int rows, double fill) : ncols(cols), nrows(rows)
    {
        values.assign(static_cast<size_t>(ncols) * nrows, fill);
        link();
    }
    double &at(int c, int r) { return values[static_cast<size_t>(c) * nrows + r]; }
    double **get() { return columns.data(); }

    int ncols = 0;
    int nrows = 0;
    std::vector<double> values;
    std::vector<double *> columns;

private:
    void link()
    {
        columns.resize(ncols);
        for (int c = 0; c < ncols; ++c)
            columns[c] = values.data() + static_cast<size_t>(c) * nrows;
    }
};

// Sets the automaton's morphology header (and the last grid header) for a grid.
inline void useMorphology(const TestGrid &grid, double cellsize = 10, double nodata = kNodata)
{
    morphologyHeader = AsciiGridHeader{};
    morphologyHeader.ncols = grid.ncols;
    morphologyHeader.nrows = grid.nrows;
    morphologyHeader.cellsize = cellsize;
    morphologyHeader.NODATA_value = nodata;
    lastGridHeader = morphologyHeader;
}

// Tolerance for coordinates stored as floats by VTK (heights of a few
// thousand metres keep about four decimals).
constexpr double kTol = 1e-4;
