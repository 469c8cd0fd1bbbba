#pragma once

// The parameters a configuration made from a DEM starts with when the user
// gives none: a basaltic flow under the BINGHAM rule.

class CAModel;

namespace gis {

// Sets every pair of a BINGHAM parameters file.
void setBasaltParameters(CAModel &model);

} // namespace gis
