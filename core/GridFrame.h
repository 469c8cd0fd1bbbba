#pragma once

// Where a grid lies on the ground: its size, lower-left corner and cell size
// (with the no-data value of the file it came from), and its coordinate
// system. The model holds the frame of its terrain; every grid saved with the
// model and every map made from it carries that frame.

#include <cstdint>
#include <string>

// The six numbers of an ASCII grid's header.
struct AsciiGridHeader {
    int32_t ncols = 0;
    int32_t nrows = 0;
    double xllcorner = 0;
    double yllcorner = 0;
    double cellsize = 0;
    double NODATA_value = 0;
};

struct GridFrame {
    AsciiGridHeader header;
    // The coordinate system as WKT (a .prj's text, or what GDAL read from a
    // DEM); "" when unknown.
    std::string projection;
};
