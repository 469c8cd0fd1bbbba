#pragma once

// The per-cell values of one layer, copied from an automaton grid
// (double** addressed [column][row]) into a float array in cell-id order
// (row * ncols + column).

#include "vis/GridHeader.h"

#include <vtkFloatArray.h>
#include <vtkSmartPointer.h>

#include <vector>

class SubStateData {
public:
    // A derived layer keeps only the shape of the grid: 0 on every cell that
    // has a value, no-data elsewhere; its values arrive through update().
    SubStateData(const GridHeader &source, double **grid, bool derived);

    // Writes the grid into the scalars in place (no allocation, the array may
    // be shared with VTK pipelines); no-data and 0 are both written as 0.
    void update(double **grid, int ncols, int nrows);

    double getMinimum() const { return minimum; }
    double getMaximum() const { return maximum; }
    const GridHeader &getHeader() const { return header; }
    vtkFloatArray *getScalars() const { return scalars; }
    const std::vector<int> &getValidPerRow() const { return validPerRow; }
    float getValue(int cellId) const { return scalars->GetValue(cellId); }

private:
    GridHeader header;
    vtkSmartPointer<vtkFloatArray> scalars;
    std::vector<int> validPerRow;
    double minimum = 0;
    double maximum = 0;
};
