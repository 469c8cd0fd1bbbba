#pragma once

// The per-cell values of one layer, copied from an automaton grid
// (double** addressed [column][row]) into a float array in view-cell order
// (row * columns + column of the view; the grid's cell ids when the view is
// not decimated).

#include "vis/GridHeader.h"
#include "vis/ViewSampling.h"

#include <vtkFloatArray.h>
#include <vtkSmartPointer.h>

#include <vector>

class SubStateData {
public:
    // A derived layer keeps only the shape of the grid: 0 on every cell that
    // has a value, no-data elsewhere; its values arrive through update().
    // The views show the cells that sampling picks (the whole grid by
    // default). Throws std::bad_alloc when the scalars cannot be allocated.
    SubStateData(const GridHeader &source, double **grid, bool derived,
                 const ViewSampling &sampling = ViewSampling());

    // Writes the grid into the scalars in place (no allocation, the array may
    // be shared with VTK pipelines); no-data and 0 are both written as 0.
    // Returns whether any shown value changed.
    bool update(double **grid, int ncols, int nrows);

    // The value a full view would show at a grid cell. A decimated view reads
    // it from the grid it was last filled from: the caller makes sure that
    // grid is still there and not being written (LayerManager::cellValues).
    float getGridValue(int cellId) const;

    double getMinimum() const { return minimum; }
    double getMaximum() const { return maximum; }
    // The grid's header (its size, not the view's), no-data set to kVisNodata.
    const GridHeader &getHeader() const { return header; }
    const ViewSampling &getSampling() const { return sampling; }
    bool isDerived() const { return derived; }
    vtkFloatArray *getScalars() const { return scalars; }
    const std::vector<int> &getValidPerRow() const { return validPerRow; }
    float getValue(int cellId) const { return scalars->GetValue(cellId); }

private:
    GridHeader header;
    ViewSampling sampling;
    vtkSmartPointer<vtkFloatArray> scalars;
    // The grids behind the values, for the true cells of a decimated view:
    // the one the layer was made from (its shape, and the values of a layer
    // that is not derived) and the last one update() copied.
    double **shapeGrid = nullptr;
    double **valueGrid = nullptr;
    double shapeNodata = 0;
    bool derived = false;
    std::vector<int> validPerRow;
    double minimum = 0;
    double maximum = 0;
};
