/*
 * Builds the one message a program gives when something needs a part this build left out.
 */
#include "core/OptionalPart.h"

std::string notInThisBuild(const std::string &what, OptionalPart part)
{
    const char *without = part == OptionalPart::Desktop ? "the desktop parts" : "GDAL";
    return what + ": not available in this build (built without " + without + ")";
}
