/*
 * Parses an "XMIN,YMIN,XMAX,YMAX" extent and converts it into the window of grid cells it
 * overlaps. Column edges are measured from xllcorner, and row edges from the top, because row 0 is
 * the northern edge; the window is clipped to the grid.
 */
#include "core/MapExtent.h"

#include "core/NumberText.h"

#include <algorithm>
#include <cmath>
#include <vector>

bool parseMapExtent(std::string_view text, MapExtent &extent, std::string &error)
{
    std::vector<double> values;
    bool numbers = true;
    for (std::size_t start = 0;;) {
        const std::size_t comma = text.find(',', start);
        double value = 0;
        // Every comma-separated piece is still counted after a failed parse, so the count and the
        // parse result decide the error together.
        numbers = numbers && parseDecimal(text.substr(start, comma - start), value);
        values.push_back(value);
        if (comma == std::string_view::npos)
            break;
        start = comma + 1;
    }
    if (!numbers || values.size() != 4) {
        error = "an extent is four numbers XMIN,YMIN,XMAX,YMAX, not \"" + std::string(text) + "\"";
        return false;
    }
    // The negated comparisons also reject NaN values.
    if (!(values[0] < values[2]) || !(values[1] < values[3])) {
        error = "an extent needs XMIN < XMAX and YMIN < YMAX, not \"" + std::string(text) + "\"";
        return false;
    }
    extent = {values[0], values[1], values[2], values[3]};
    return true;
}

bool extentWindow(const AsciiGridHeader &grid, const MapExtent &extent, CellWindow &window,
                  std::string &error)
{
    const double cs = grid.cellsize;
    const double left = grid.xllcorner, top = grid.yllcorner + grid.nrows * cs;
    // Cells the extent overlaps, a cell it only touches at an edge left out.
    const double c0 = std::floor((extent.xmin - left) / cs), c1 = std::ceil((extent.xmax - left) / cs);
    const double r0 = std::floor((top - extent.ymax) / cs), r1 = std::ceil((top - extent.ymin) / cs);
    const double col = std::max(0.0, c0), row = std::max(0.0, r0);
    const double colEnd = std::min(double(grid.ncols), c1), rowEnd = std::min(double(grid.nrows), r1);
    // !(cs > 0) also catches a zero or NaN cellsize, whose divisions above give no usable bounds.
    if (!(cs > 0) || !(col < colEnd) || !(row < rowEnd)) {
        error = "the extent lies outside the grid, which covers x " + formatShortest(left) + " to " +
                formatShortest(left + grid.ncols * cs) + ", y " + formatShortest(grid.yllcorner) + " to " +
                formatShortest(top);
        return false;
    }
    // The first column and row, then the column and row counts, all whole numbers after clipping.
    window = {int(col), int(row), int(colEnd - col), int(rowEnd - row)};
    return true;
}
