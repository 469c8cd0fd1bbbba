#pragma once

// A run's results as Cloud-Optimized GeoTIFFs, the form GIS tools and web maps
// open directly: the lava state (thickness.tif, temperature.tif,
// solidified.tif), the footprint (max_thickness.tif, arrival_time.tif) and
// inundation.tif, placed and referenced like the morphology.

#include "core/AsciiGrid.h"
#include "core/CellBox.h"

#include <string>

class CAModel;
class FlowFootprint;

namespace gis {

// Grids as the model holds them (grid[col][row], row 0 north), ncols x nrows.
struct ResultGrids {
    int ncols = 0;
    int nrows = 0;
    double **altitude = nullptr; // a negative altitude marks a no-data cell
    double **thickness = nullptr;
    double **temperature = nullptr;
    double **solidified = nullptr;
    double **maxThickness = nullptr;
    double **arrivalTime = nullptr; // seconds; negative where lava never arrived
    // Outside lavaBox the lava grids hold +0, outside footprintBox the
    // footprint holds no lava and no arrival: those cells are not read, so a
    // large terrain's untouched pages stay untouched.
    CellBox lavaBox;
    CellBox footprintBox;
};

// The model's lava state with the footprint taken beside it.
ResultGrids resultGrids(const CAModel &model, const FlowFootprint &footprint);

// No-data of the Float32 products, and of inundation.tif (Byte: 1 where lava
// or solidified lava covers the cell, 0 elsewhere).
constexpr float kFloatNoData = -9999.0f;
constexpr unsigned char kByteNoData = 255;

class GeoTiffResults {
public:
    // The morphology's header and the text of its .prj ("" when it has none).
    // The .prj is read once here; one GDAL cannot read leaves the GeoTIFFs
    // without a coordinate system (see projectionProblem).
    GeoTiffResults(const AsciiGridHeader &header, const std::string &projection);

    bool hasCoordinateSystem() const { return !wkt_.empty(); }
    // Why a .prj that was given is not used; "" otherwise.
    const std::string &projectionProblem() const { return problem_; }

    // Writes the six files into folder (made when missing). Each is written
    // under a temporary name and renamed only when all six are complete, so a
    // failed write leaves none of them, half written or new (a rename refused
    // part-way leaves the whole files renamed before it). On failure `error`
    // holds one line naming the file and the reason.
    bool write(const std::string &folder, const ResultGrids &grids, std::string &error) const;

private:
    AsciiGridHeader header_;
    std::string wkt_; // the coordinate system as WKT2, "" for none
    std::string problem_;
};

} // namespace gis
