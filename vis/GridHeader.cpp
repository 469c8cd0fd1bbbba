/*
 * Stores a grid header's six values as floats, converting the core header field by field, and
 * derives the 3D surface spacing from the cell size.
 */
#include "vis/GridHeader.h"

#include "core/AsciiGrid.h"

#include <cmath>

void GridHeader::set(float ncols_, float nrows_, float xllcorner_, float yllcorner_, float cellsize_,
                     float nodata_)
{
    ncols = ncols_;
    nrows = nrows_;
    xllcorner = xllcorner_;
    yllcorner = yllcorner_;
    cellsize = cellsize_;
    nodata = nodata_;
}

void GridHeader::set(const AsciiGridHeader &source)
{
    set(static_cast<float>(source.ncols), static_cast<float>(source.nrows),
        static_cast<float>(source.xllcorner), static_cast<float>(source.yllcorner),
        static_cast<float>(source.cellsize), static_cast<float>(source.NODATA_value));
}

float GridHeader::getSurfaceSpacing() const
{
    // A cell size of 12.7 gives 12, while 0.5 truncates to 0 and is kept as 0.5.
    const float whole = std::trunc(cellsize);
    return whole >= 1.0f ? whole : cellsize;
}
