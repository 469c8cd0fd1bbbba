#pragma once

// The pictures of a hazard study. They need the desktop parts (QtGui, through
// the maps module): makeHazardPictures comes from ProbabilityPicture.cpp in a
// build with them, and from NoProbabilityPicture.cpp, which gives this class
// itself, in one without.

#include "core/MapExtent.h"
#include "hazard/HazardMaps.h"
#include "hazard/HazardSpec.h"
#include "hazard/StudyTerrain.h"
#include "hazard/VentPlacement.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace hazard {

// Draws nothing: the pictures of a build that cannot draw.
class HazardPictures {
public:
    virtual ~HazardPictures() = default;
    // Draws the pictures of `grids` into `folder` and adds each file's name
    // to `written`; false with one line naming the file when one fails.
    virtual bool write(const std::filesystem::path & /*folder*/, const HazardSpec & /*spec*/,
                       const StudyTerrain & /*terrain*/, double ** /*altitude*/,
                       const std::vector<CandidateVent> & /*vents*/, const HazardGrids & /*grids*/,
                       std::vector<std::string> & /*written*/, std::string & /*error*/) const
    {
        return true;
    }
};

// The maps show `extent` when one is given, else what the study reached.
std::unique_ptr<HazardPictures> makeHazardPictures(const std::optional<MapExtent> &extent);

} // namespace hazard
