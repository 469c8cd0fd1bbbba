#pragma once

// The parameters a configuration made from a DEM starts with when the user
// gives none: the basaltic flow of the bundled example.

class CAModel;

namespace gis {

// Sets the seventeen parameters of the parameters file to the example's.
void setBasaltParameters(CAModel &model);

} // namespace gis
