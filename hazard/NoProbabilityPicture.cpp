// Built without the desktop parts: no QtGui to draw the picture with.

#include "hazard/HazardPictures.h"

namespace hazard {

std::unique_ptr<HazardPictures> makeHazardPictures(const std::optional<MapExtent> & /*extent*/)
{
    return std::make_unique<HazardPictures>();
}

} // namespace hazard
