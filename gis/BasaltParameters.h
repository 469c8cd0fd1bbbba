#pragma once

// The parameters a configuration made from a DEM starts with when the user
// gives none: the basaltic flow of the bundled example.

class CAModel;

namespace gis {

// Sets the seventeen parameters of the parameters file. Pcool, the area that
// radiates, is the cell area, so that lava cools from its upper surface
// whatever the cell size.
void setBasaltParameters(CAModel &model, double cellSize);

} // namespace gis
