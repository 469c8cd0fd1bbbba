/*
 * Loads the terrain a study starts from into a CAModel. When the spec names a DEM, it is read
 * through the gis module and replaces the model's grids, with the basalt parameters set. Otherwise
 * the named configuration is read. Either way, the terrain's frame and a name for the outputs are
 * copied into the StudyTerrain.
 */
#include "hazard/StudyTerrain.h"

#include "core/CAModel.h"
#include "core/Configuration.h"
#include "core/FileError.h"
#include "core/Grid.h"
#include "gis/BasaltParameters.h"
#include "gis/DemGrid.h"

#include <filesystem>

namespace hazard {

namespace {

bool loadDem(const HazardSpec &spec, CAModel &base, StudyTerrain &terrain, std::string &error)
{
    gis::DemImportOptions options;
    options.demPath = spec.demPath;
    options.cellSize = spec.demCellSize;
    options.belowZeroHelp = "make a configuration from the DEM with qorvel-init and its --offset or "
                            "--min-elevation, and give it to the study file as \"configuration\" in place of "
                            "\"dem\"";
    gis::DemGrid grid;
    std::vector<std::string> notes;
    if (!gis::loadDemGrid(options, grid, notes, error))
        return false;
    gis::setBasaltParameters(base);
    // The old grids are freed before the dimensions change and then allocated again, so the new
    // grids take the DEM's size before the altitudes are copied in.
    base.freeGrids();
    base.ncols = grid.header.ncols;
    base.nrows = grid.header.nrows;
    base.cellSize = grid.header.cellsize;
    base.cellArea = grid.header.cellsize * grid.header.cellsize;
    base.allocateGrids();
    copyGrid(base.altitude, grid.altitude, base.ncols, base.nrows);
    // The working altitude and initialAltitude both start as the DEM.
    copyGrid(base.initialAltitude, grid.altitude, base.ncols, base.nrows);
    base.frame = GridFrame{grid.header, grid.gridCrs};
    terrain.frame = base.frame;
    // This is the file name without directory or extension: "data/site.tif" gives "site".
    terrain.name = std::filesystem::path(spec.demPath).stem().string();
    return true;
}

} // namespace

bool loadStudyTerrain(const HazardSpec &spec, CAModel &base, StudyTerrain &terrain, std::string &error)
{
    if (!spec.demPath.empty())
        return loadDem(spec, base, terrain, error);
    // Cleared first so that a message left by an earlier read is not reported for this one. With
    // no message, a generic line naming the file is used.
    clearFileError();
    if (!readConfiguration(spec.configuration.c_str(), base)) {
        error = lastFileError().empty() ? spec.configuration + ": cannot load the configuration"
                                        : lastFileError();
        return false;
    }
    terrain.frame = base.frame;
    terrain.name = configurationName(spec.configuration);
    return true;
}

} // namespace hazard
