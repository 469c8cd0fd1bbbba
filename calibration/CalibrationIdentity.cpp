#include "calibration/CalibrationIdentity.h"

#include "gis/GdalSupport.h"

namespace calibration {

bool calibrationIdentity(const CalibrationSpec &spec, ensemble::StudyIdentity &identity, std::string &error)
{
    if (!identity.addSpec(spec.specPath, error) ||
        !ensemble::addConfigurationFiles(identity, spec.configuration, error))
        return false;
    // Without "real_event" the configuration's own real-event grid is among its files.
    return spec.realEvent.empty() || identity.addFiles("real event", gis::rasterFiles(spec.realEvent), error);
}

} // namespace calibration
