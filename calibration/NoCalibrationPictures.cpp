// Built without the desktop parts: no QtGui to draw the pictures with.

#include "calibration/CalibrationPictures.h"

namespace calibration {

std::unique_ptr<CalibrationPictures> makeCalibrationPictures(const std::optional<MapExtent> & /*extent*/)
{
    return std::make_unique<CalibrationPictures>();
}

} // namespace calibration
