#pragma once

// The mapped flow a calibration fits: the configuration's own real-event
// grid, or any raster GDAL reads on the configuration's grid (an ASCII grid,
// a GeoTIFF...), read at the cells' centres. Values above 0 are lava (and
// its thickness, for e2).

#include "calibration/CalibrationSpec.h"
#include "core/AsciiGrid.h"

#include <string>
#include <vector>

class CAModel;

namespace calibration {

// Per cell in the model's order (col * nrows + row). False with one line when
// there is no real event or it holds no lava.
bool loadRealEvent(const CalibrationSpec &spec, const CAModel &base, const AsciiGridHeader &header,
                   std::vector<float> &realThickness, std::string &error);

} // namespace calibration
