#pragma once

// The terrain and base parameters every member of a study starts from: a
// configuration read from its files, or a DEM read through GDAL with the
// bundled basalt parameters. Read once per process; the worker threads copy
// the terrain from it.

#include "core/GridFrame.h"
#include "hazard/HazardSpec.h"

#include <string>

class CAModel;

namespace hazard {

struct StudyTerrain {
    GridFrame frame;  // the terrain's, as base.frame
    std::string name; // what the study's outputs call it
};

// Fills `base` (its initialAltitude is the terrain) and `terrain`. False with
// one line naming the file on failure.
bool loadStudyTerrain(const HazardSpec &spec, CAModel &base, StudyTerrain &terrain, std::string &error);

} // namespace hazard
