/*
 * Builds the mapped flow's thickness per cell, in col * nrows + row order. It takes it from the
 * configuration's own real-event grid or samples the study file's raster at the cells. It fails
 * with one line when neither gives any lava.
 */
#include "calibration/RealEvent.h"

#include "core/CAModel.h"
#include "gis/RasterSampling.h"

#include <cmath>

namespace calibration {

bool loadRealEvent(const CalibrationSpec &spec, const CAModel &base, const AsciiGridHeader &header,
                   std::vector<float> &realThickness, std::string &error)
{
    const size_t nrows = size_t(base.nrows);
    std::vector<float> real(size_t(base.ncols) * nrows, 0.0f);
    // A cell whose initial altitude is negative counts as having no data, so it stays 0.
    auto hasData = [&](int col, int row) { return base.initialAltitude[col][row] >= 0; };
    if (spec.realEvent.empty()) {
        if (!base.realEvent) {
            error = spec.configuration + ": the configuration has no real event (a _RealEvent.stt grid); "
                                         "give one as \"real_event\"";
            return false;
        }
        // Values that are non-finite or not above 0 leave the cell at 0, meaning no lava.
        for (int c = 0; c < base.ncols; ++c)
            for (int r = 0; r < base.nrows; ++r)
                if (hasData(c, r) && std::isfinite(base.realEvent[c][r]) && base.realEvent[c][r] > 0)
                    real[size_t(c) * nrows + size_t(r)] = float(base.realEvent[c][r]);
    } else {
        std::string reason;
        const bool read = gis::sampleRasterAtCells(
            spec.realEvent, header, hasData,
            [&](int col, int row, double value) {
                if (value > 0)
                    real[size_t(col) * nrows + size_t(row)] = float(value);
            },
            reason);
        if (!read) {
            error = spec.specPath + ": real_event: " + reason;
            return false;
        }
    }
    bool anyLava = false;
    for (float value : real)
        anyLava = anyLava || value > 0;
    // Without any lava, fitScore's intersection would be empty, so every run would score 0.
    if (!anyLava) {
        error = (spec.realEvent.empty() ? spec.configuration : spec.realEvent) +
                ": the real event holds no lava (no cell above 0) on the configuration's grid";
        return false;
    }
    // realThickness is written only on success.
    realThickness = std::move(real);
    return true;
}

} // namespace calibration
