#include "hazard/HazardIdentity.h"

#include "gis/GdalSupport.h"

namespace hazard {

bool hazardIdentity(const HazardSpec &spec, ensemble::StudyIdentity &identity, std::string &error)
{
    // The warning of vents with few members is decided afresh at the end.
    if (!identity.addSpec(spec.specPath, error, {"min_members_per_vent"}))
        return false;
    if (!spec.demPath.empty()) {
        if (!identity.addFiles("DEM", gis::rasterFiles(spec.demPath), error))
            return false;
    } else if (!ensemble::addConfigurationFiles(identity, spec.configuration, error)) {
        return false;
    }
    if (spec.vents.kind == CandidateVents::Kind::Raster &&
        !identity.addFiles("vent raster", gis::rasterFiles(spec.vents.rasterPath), error))
        return false;
    // A calibration run again, or its accepted.csv edited, gives other members.
    if (spec.accepted && !identity.addFile("calibration's accepted runs", spec.accepted->path, error))
        return false;
    return true;
}

} // namespace hazard
