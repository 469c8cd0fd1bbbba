#pragma once

// Which cells of the automaton's grid the views are built from. A grid larger
// than the views' budget is shown decimated: view cell (vc, vr) stands for the
// block of step x step grid cells whose north-west cell is (vc * step,
// vr * step) and shows the value of the block's middle cell. The views keep
// the full grid's world coordinates (a 3D point at the sampled cell's column
// and row times the spacing, a 2D pixel over its block), so that a picked
// position names a true cell. Step 1 is the full grid, cell for cell.

#include <string>

struct ViewSampling {
    int gridCols = 0;
    int gridRows = 0;
    int step = 1;

    static ViewSampling full(int ncols, int nrows) { return {ncols, nrows, 1}; }

    int cols() const { return step > 0 ? (gridCols + step - 1) / step : 0; }
    int rows() const { return step > 0 ? (gridRows + step - 1) / step : 0; }
    long long viewCells() const { return static_cast<long long>(cols()) * rows(); }
    bool decimated() const { return step > 1; }
    bool matches(int ncols, int nrows) const { return gridCols == ncols && gridRows == nrows; }

    // Grid column (row) whose value view column vc (row vr) shows.
    int sampleCol(int vc) const { return sampleOf(vc, gridCols); }
    int sampleRow(int vr) const { return sampleOf(vr, gridRows); }
    // West (north) edge of a block, in grid columns (rows); cols() gives gridCols.
    int blockStartCol(int vc) const { return edgeOf(vc, gridCols); }
    int blockStartRow(int vr) const { return edgeOf(vr, gridRows); }
    // The view cell whose block holds a grid cell.
    int viewIdOf(int cellId) const;
    // The grid cell a view cell shows.
    int sampleIdOf(int viewId) const;

private:
    int sampleOf(int v, int n) const
    {
        const int first = v * step;
        const int width = (first + step <= n ? step : n - first);
        return first + (width - 1) / 2;
    }
    int edgeOf(int v, int n) const
    {
        const long long edge = static_cast<long long>(v) * step;
        return edge < n ? static_cast<int>(edge) : n;
    }
};

// View cells the views are built from at most. A frame of a million cells
// takes about 4 s in software OpenGL (three surfaces of two million
// triangles), and their copies and the renderer's buffers take 800 to 900
// bytes each; 800 000 keeps a frame near 3 s and the views of a grid just
// over the budget within 200 bytes per grid cell (a 2000 x 2000 grid is
// drawn at one cell in 3).
constexpr long long kViewCellBudget = 800000;

// Resident bytes the views take per view cell at their peak, with a margin
// (measured by bench/app/desktop_bench: about 800 with the layers, both views
// and the renderer's buffers). Used to fit the views into the memory left.
constexpr double kViewBytesPerViewCell = 1000;

// Smallest step whose views hold at most cellBudget cells and, when
// availableBytes is known (>= 0), fit into it at bytesPerViewCell. Never below
// 1; a grid that fits nowhere gets the step that shows it as one cell.
int chooseSamplingStep(long long ncols, long long nrows, long long cellBudget, double availableBytes,
                       double bytesPerViewCell);

// The grid cell under a picked world position. 3D view: x and z are column
// and row times the surface spacing; the nearest cell centre, kept inside the
// grid. 2D map: x runs east from the west edge and y north from the south
// edge, one unit per cell; the cell is kept inside the block of the pixel the
// picker reported (viewId), which settles positions on the block's edges.
// -1 when viewId is not a view cell.
int gridCellAt3d(const ViewSampling &sampling, double spacing, const double position[3]);
int gridCellAt2d(const ViewSampling &sampling, const double position[3], int viewId);

// "Shown at 1 cell in 3 (grid 12000 x 12000)", empty when not decimated.
std::string samplingNote(const ViewSampling &sampling);
