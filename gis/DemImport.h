#pragma once

// A configuration from a DEM: any raster GDAL opens becomes the morphology,
// vents given as map coordinates become the vents map, and one constant rate
// or a table of intervals becomes the emission-rate file. Used by qorvel-init
// and by the desktop's "Import DEM..." command, which show the same errors.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace gis {

// A vent as coordinates in the vents' coordinate system. Several vents may
// share an id (a fissure).
struct VentCoordinate {
    int id = 0;
    double x = 0;
    double y = 0;
};

// The largest cell a DEM is resampled to, m: cells of more than 10 km would
// not resolve a lava flow.
constexpr double kMaxDemCellSize = 10000;

struct DemImportOptions {
    std::string demPath;
    std::string outBase; // writes outBase_000000000000.cfg and its companions

    std::vector<VentCoordinate> vents; // --vent X,Y, ids 1, 2, ... in order
    std::string ventsFile;             // CSV (id,x,y or id,lon,lat) or GeoJSON points
    std::string ventCrs;               // "" = the DEM's coordinate system

    std::optional<double> rate;     // m3/s for every vent, with duration
    std::optional<double> duration; // seconds
    std::string ratesFile;          // CSV: duration_s and one column per vent id

    std::string paramsPath; // "" = setBasaltParameters' set

    std::optional<std::array<double, 4>> bbox; // xmin, ymin, xmax, ymax in the DEM's system
    std::optional<double> cellSize;            // metres; resampled bilinearly
    std::optional<double> minElevation;        // valid cells below become no-data
    std::optional<double> offset;              // metres added to every valid cell

    // What the user can do about cells below 0, ending the message that
    // refuses them: "" for qorvel-init's --min-elevation and --offset.
    std::string belowZeroHelp;
};

// A vent as given and the cell it landed on.
struct PlacedVent {
    int id = 0;
    double x = 0; // in the vents' coordinate system, as given
    double y = 0;
    int col = 0;
    int row = 0; // 0 is the northern row
    double altitude = 0;
};

struct DemImportResult {
    std::string configPath; // the written .cfg
    int ncols = 0;
    int nrows = 0;
    double cellSize = 0;
    int ventCount = 0;
    std::vector<std::string> notes; // said to the user, e.g. that pixels were resampled to square cells

    double xllcorner = 0; // lower-left corner of the grid, in its coordinate system
    double yllcorner = 0;
    std::string crsName;            // "" when the DEM has no coordinate system
    std::vector<PlacedVent> vents;  // in the order given
    uint32_t emissionTime = 0;      // seconds per emission interval
    size_t intervals = 0;           // emission intervals of each vent
    std::vector<std::string> files; // every file written, the .cfg first
};

// Writes the configuration family, or nothing at all: on failure no file of it
// is left behind and `error` holds one line naming the file and the reason.
bool importDem(const DemImportOptions &options, DemImportResult &result, std::string &error);

} // namespace gis
