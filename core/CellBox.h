/*
 * Keeps the bounds of a set of cells as four extremes. Growing it with include only widens those
 * extremes, widened pads and clips the bounds to a grid, and whole covers a full grid. An empty
 * box adds nothing when included and lies inside any other box.
 */
#pragma once

// A rectangle of cells, inclusive at both ends; empty until a cell is added.

#include <algorithm>
#include <climits>

struct CellBox {
    // The sentinels make the first include set every bound to that cell, since min(INT_MAX, col)
    // is col.
    int minCol = INT_MAX;
    int maxCol = INT_MIN;
    int minRow = INT_MAX;
    int maxRow = INT_MIN;

    bool empty() const { return minCol > maxCol || minRow > maxRow; }
    bool contains(int col, int row) const
    {
        return col >= minCol && col <= maxCol && row >= minRow && row <= maxRow;
    }
    bool contains(const CellBox &other) const
    {
        // An empty box lies inside any box, even an empty one. A non-empty one never lies inside
        // an empty one.
        return other.empty() || (!empty() && other.minCol >= minCol && other.maxCol <= maxCol &&
                                 other.minRow >= minRow && other.maxRow <= maxRow);
    }
    void include(int col, int row)
    {
        minCol = std::min(minCol, col);
        maxCol = std::max(maxCol, col);
        minRow = std::min(minRow, row);
        maxRow = std::max(maxRow, row);
    }
    void include(const CellBox &other)
    {
        if (other.empty())
            return;
        include(other.minCol, other.minRow);
        include(other.maxCol, other.maxRow);
    }
    // This box widened by `cells` on every side and cut to a grid of ncols x nrows.
    CellBox widened(int cells, int ncols, int nrows) const
    {
        if (empty())
            return *this;
        CellBox out;
        // Clipping example: columns 2..5 widened by 3 on a grid of 6 columns give 0..5.
        out.minCol = std::max(0, minCol - cells);
        out.maxCol = std::min(ncols - 1, maxCol + cells);
        out.minRow = std::max(0, minRow - cells);
        out.maxRow = std::min(nrows - 1, maxRow + cells);
        return out;
    }
    static CellBox whole(int ncols, int nrows)
    {
        CellBox out;
        // A grid with no columns or rows gives an empty box.
        if (ncols > 0 && nrows > 0) {
            out.minCol = 0;
            out.maxCol = ncols - 1;
            out.minRow = 0;
            out.maxRow = nrows - 1;
        }
        return out;
    }
};
