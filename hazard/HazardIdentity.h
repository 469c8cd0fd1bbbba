#pragma once

// A hazard study's identity: its SPEC's meaning and the bytes of its terrain
// (the configuration's files or the DEM) and of its vent-opening raster.

#include "ensemble/StudyIdentity.h"
#include "hazard/HazardSpec.h"

namespace hazard {

// Call after the terrain is loaded. False with one line when a file cannot be read.
bool hazardIdentity(const HazardSpec &spec, ensemble::StudyIdentity &identity, std::string &error);

} // namespace hazard
