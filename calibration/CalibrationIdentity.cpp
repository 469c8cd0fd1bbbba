#include "calibration/CalibrationIdentity.h"

#include "gis/GdalSupport.h"

namespace calibration {

bool calibrationIdentity(const CalibrationSpec &spec, ensemble::StudyIdentity &identity, std::string &error)
{
    // Which runs are accepted is decided afresh from the checkpoint's runs:
    // --resume of a finished calibration with another tolerance or
    // observation rewrites the outputs without running anything again.
    if (!identity.addSpec(spec.specPath, error, {"accept_within", "observations"}) ||
        !ensemble::addConfigurationFiles(identity, spec.configuration, error))
        return false;
    // Without "real_event" the configuration's own real-event grid is among its files.
    return spec.realEvent.empty() || identity.addFiles("real event", gis::rasterFiles(spec.realEvent), error);
}

} // namespace calibration
