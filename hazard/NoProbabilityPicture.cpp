// Built without the desktop parts: no QtGui to draw the picture with.

#include "hazard/ProbabilityPicture.h"
#include "hazard/VentPlacement.h"

namespace hazard {

bool probabilityPictureBuiltIn()
{
    return false;
}

bool writeProbabilityPicture(const std::string &path, const AsciiGridHeader &, const std::string &, double **,
                             const std::vector<CandidateVent> &, const HazardGrids &, const std::string &,
                             int, int, std::string &error)
{
    error = path + ": pictures are not available in this build (built without the desktop parts)";
    return false;
}

} // namespace hazard
