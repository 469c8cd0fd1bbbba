#pragma once

// The picture of a hazard study: the probability of inundation over the
// hillshaded terrain, the vents marked, drawn by the maps module without a
// display. The header names no Qt type, so that a program that only calls
// writeProbabilityPicture needs no Qt headers.

#include "core/AsciiGrid.h"
#include "core/MapExtent.h"
#include "hazard/HazardMaps.h"
#include "hazard/HazardSpec.h"
#include "hazard/VentPlacement.h"

#include <optional>
#include <string>
#include <vector>

namespace maps {
struct MapScene;
struct ColourClass;
} // namespace maps

namespace hazard {

// The map as a scene of the maps module (include "maps/MapPainter.h" to use
// it). It reads `altitude` and `grids`, which must outlive it.
maps::MapScene probabilityScene(const AsciiGridHeader &header, const std::string &projectionText,
                                double **altitude, const std::vector<CandidateVent> &vents,
                                const HazardGrids &grids, const std::string &title);

// The classes of the map, 1, 5, 10, 25 and 50 % apart (include
// "maps/MapPainter.h" to use them).
std::vector<maps::ColourClass> probabilityClasses();

// What a report says of the study under its map: the eruption scenario, the
// parameters drawn, the terrain's uncertainty, the members and vents.
std::vector<std::string> studyNotes(const HazardSpec &spec, size_t vents);

// Writes the map as a PNG of width x height pixels, replacing `path` whole:
// the cells the study reached and the vents with a margin, or `extent`, with
// `notes` under it. `projectionText` is the morphology's .prj ("" for none);
// `altitude` is grid[col][row], negative for no data. False with one line
// naming the file on failure.
bool writeProbabilityPicture(const std::string &path, const AsciiGridHeader &header,
                             const std::string &projectionText, double **altitude,
                             const std::vector<CandidateVent> &vents, const HazardGrids &grids,
                             const std::string &title, const std::vector<std::string> &notes,
                             const std::optional<MapExtent> &extent, int width, int height,
                             std::string &error);

} // namespace hazard
