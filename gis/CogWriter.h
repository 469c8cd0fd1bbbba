#pragma once

// Sets of Cloud-Optimized GeoTIFFs written whole or not at all: each file goes
// under a temporary name in its folder, and all of them take their names only
// once every one is complete on disk. A run's results and a hazard study's
// maps are written so.

#include "core/AsciiGrid.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace gis {

enum class CogType { Float32, Byte };

// How overviews are made: Average for quantities, Nearest for categories
// (whose overviews must not blend 0 and 1).
enum class CogResampling { Average, Nearest };

struct CogRaster {
    std::string file; // name within the folder ("probability.tif")
    CogType type = CogType::Float32;
    // ncols x nrows values of `type`, row-major from the northern row; only
    // read, and only during the call that writes it.
    const void *data = nullptr;
    double noData = 0;
    CogResampling resampling = CogResampling::Average;
    // What a GIS shows of the band: "Lava thickness", and its unit ("m"; "" for none).
    std::string description;
    std::string unit;
};

// Writes rasters one at a time, so that a caller needs one buffer only, then
// renames them all in commit(). Files not committed are removed when the set
// dies. Errors are one line naming the file (or the folder) and the reason.
class CogFileSet {
public:
    // `header` places the grid (cells of cellsize from xllcorner, yllcorner);
    // `wkt` is the coordinate system, "" for none.
    CogFileSet(std::string folder, const AsciiGridHeader &header, std::string wkt);
    ~CogFileSet();
    CogFileSet(const CogFileSet &) = delete;
    CogFileSet &operator=(const CogFileSet &) = delete;

    // Makes the folder when missing; called by the first add().
    bool prepare(std::string &error);
    // Writes the raster under its temporary name. On failure every temporary
    // of the set is gone.
    bool add(const CogRaster &raster, std::string &error);
    // Gives each file written its name, in the order added. A rename refused
    // part-way leaves the files renamed before it and removes the rest.
    bool commit(std::string &error);

private:
    std::string folder_;
    AsciiGridHeader header_;
    std::string wkt_;
    bool prepared_ = false;
    std::vector<std::pair<std::string, std::string>> written_; // temporary, target
    void abandon();
};

// The rasters of one set, written as CogFileSet does.
// `stopped`, when given, is asked before each file: once it says yes, the set
// is abandoned (nothing of it takes a name) and the error says so.
bool writeCogFiles(const std::string &folder, const AsciiGridHeader &header, const std::string &wkt,
                   const std::vector<CogRaster> &rasters, std::string &error,
                   const std::function<bool()> &stopped = nullptr);

} // namespace gis
