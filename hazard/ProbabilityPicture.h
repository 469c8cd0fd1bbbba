#pragma once

// The picture of a hazard study: the probability of inundation over the
// hillshaded terrain, the vents marked, drawn by the maps module without a
// display. The header names no Qt type, so that a program that only calls
// writeProbabilityPicture needs no Qt headers.

#include "core/AsciiGrid.h"
#include "hazard/HazardMaps.h"
#include "hazard/HazardSpec.h"
#include "hazard/VentPlacement.h"

#include <string>
#include <vector>

namespace maps {
struct MapScene;
}

namespace hazard {

// The map as a scene of the maps module (include "maps/MapPainter.h" to use
// it). It reads `altitude` and `grids`, which must outlive it.
maps::MapScene probabilityScene(const AsciiGridHeader &header, const std::string &projectionText,
                                double **altitude, const std::vector<CandidateVent> &vents,
                                const HazardGrids &grids, const std::string &title);

// Writes the map as a PNG of width x height pixels, replacing `path` whole.
// `projectionText` is the morphology's .prj ("" for none); `altitude` is
// grid[col][row], negative for no data. False with one line naming the file
// on failure.
bool writeProbabilityPicture(const std::string &path, const AsciiGridHeader &header,
                             const std::string &projectionText, double **altitude,
                             const std::vector<CandidateVent> &vents, const HazardGrids &grids,
                             const std::string &title, int width, int height, std::string &error);

} // namespace hazard
