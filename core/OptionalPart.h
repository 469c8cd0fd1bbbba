#pragma once

// The parts a build of QORVEL may leave out, and the one way every program
// says that something needs a part this build lacks.

#include <string>

enum class OptionalPart {
    Desktop, // Qt and VTK: the window, the pictures and the maps
    Gdal,    // GeoTIFFs, DEM import, rasters other than ASCII grids
};

// "--map: not available in this build (built without the desktop parts)".
std::string notInThisBuild(const std::string &what, OptionalPart part);
