// Built without the desktop parts: no QtGui to draw the pictures with.

#include "calibration/CalibrationPictures.h"

namespace calibration {

namespace {

bool unavailable(const std::string &path, std::string &error)
{
    error = path + ": pictures are not available in this build (built without the desktop parts)";
    return false;
}

} // namespace

bool calibrationPicturesBuiltIn()
{
    return false;
}

bool writeFitPicture(const std::string &path, const AsciiGridHeader &, const std::string &, double **,
                     const std::vector<uint8_t> &, const std::string &, int, int, std::string &error)
{
    return unavailable(path, error);
}

bool writeConvergencePicture(const std::string &path, const std::vector<double> &, int64_t,
                             const std::string &, const std::string &, int, int, std::string &error)
{
    return unavailable(path, error);
}

} // namespace calibration
