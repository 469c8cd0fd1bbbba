#pragma once

// A picture as a PNG file, replaced whole: the image is encoded in memory and
// written under a temporary name that is renamed over the file, so a full disk
// or a kill leaves the old picture, never a broken one, and a failure names
// its reason ("No space left on device").

#include <string>

class QImage;

namespace maps {

bool writePngFile(const QImage &image, const std::string &path, std::string &error);

} // namespace maps
