#pragma once

// Vents as map coordinates, from the command line or a CSV or GeoJSON file,
// carried into the grid's coordinate system and onto its cells.

#include "core/Vent.h"
#include "gis/DemImport.h"

#include <string>
#include <vector>

namespace gis {

struct DemGrid;

struct VentSource {
    std::string path; // the file they came from; "" for coordinates given directly
    std::vector<VentCoordinate> vents;
    std::string crs; // the system the file declares (lon,lat columns and GeoJSON: WGS 84); "" = the DEM's
};

// A CSV with a header naming id and x,y or lon,lat, or GeoJSON (by the
// extension .geojson or .json, or a first character '{') of Point or
// MultiPoint features with an integer property "id". False with
// "path:line: reason" (or "path: feature N ...") when the file is malformed.
bool readVentsFile(const std::string &path, VentSource &source, std::string &error);

// The cell of every vent: coordinates in `crs` ("" = source.crs, and when that
// is "" too, the DEM's own system) are transformed into the grid's system.
// False with a message naming the vent (id and coordinates as given) when one
// lies outside the grid or on a cell without data, when two ids fall on one
// cell, or when the system is unknown. `demPath` names the DEM in messages.
bool placeVents(const VentSource &source, const std::string &crs, const DemGrid &grid,
                const std::string &demPath, std::vector<Vent> &vents, std::vector<PlacedVent> &placed,
                std::string &error);

} // namespace gis
