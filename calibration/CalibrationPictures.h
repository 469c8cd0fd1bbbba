#pragma once

// The pictures of a calibration, drawn by the maps module without a display:
// the best run over the mapped flow, and the best score against the runs.
// They need the desktop parts (QtGui): makeCalibrationPictures comes from
// CalibrationPictures.cpp in a build with them, and from
// NoCalibrationPictures.cpp, which gives the base class, in one without.

#include "core/AsciiGrid.h"
#include "core/MapExtent.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace maps {
struct MapScene;
}

namespace calibration {

// Cells of the fit picture.
enum FitCell : uint8_t {
    kFitNone = 0,       // neither the real flow nor the run
    kFitHit = 1,        // both
    kFitMiss = 2,       // the real flow only
    kFitFalseAlarm = 3, // the run only
};

// The fit picture as a scene of the maps module (include "maps/MapPainter.h"
// to use it; built with the desktop parts only). It reads `altitude` and
// `cells`, which must outlive it.
maps::MapScene fitScene(const AsciiGridHeader &header, const std::string &projectionText, double **altitude,
                        const std::vector<uint8_t> &cells, const std::string &title);

// Draws nothing: the pictures of a build that cannot draw. Each method adds
// the name of the file it wrote in `folder` to `written`, and is false with
// one line naming the file when it fails.
class CalibrationPictures {
public:
    virtual ~CalibrationPictures() = default;
    // fit.png (see writeFitPicture).
    virtual bool fit(const std::filesystem::path & /*folder*/, const AsciiGridHeader & /*header*/,
                     const std::string & /*projectionText*/, double ** /*altitude*/,
                     const std::vector<uint8_t> & /*cells*/, const std::string & /*title*/,
                     const std::vector<std::string> & /*notes*/, std::vector<std::string> & /*written*/,
                     std::string & /*error*/) const
    {
        return true;
    }
    // convergence.png (see writeConvergencePicture).
    virtual bool convergence(const std::filesystem::path & /*folder*/, const std::vector<double> & /*scores*/,
                             int64_t /*startRuns*/, const std::string & /*objective*/,
                             const std::string & /*title*/, std::vector<std::string> & /*written*/,
                             std::string & /*error*/) const
    {
        return true;
    }
};

// fit.png shows `extent` when one is given, else both flows with a margin.
std::unique_ptr<CalibrationPictures> makeCalibrationPictures(const std::optional<MapExtent> &extent);

// fit.png: hits, misses and false alarms in three colours over the
// hillshaded terrain, with a legend and `notes` under the map, which shows
// both flows with a margin or `extent`. `cells` holds a FitCell per cell in
// the model's order (col * nrows + row); `altitude` is grid[col][row],
// negative for no data. Replaces `path` whole; false with one line on failure.
bool writeFitPicture(const std::string &path, const AsciiGridHeader &header,
                     const std::string &projectionText, double **altitude, const std::vector<uint8_t> &cells,
                     const std::string &title, const std::vector<std::string> &notes,
                     const std::optional<MapExtent> &extent, int width, int height, std::string &error);

// convergence.png: the best score so far against the number of runs (runs in
// id order, their scores in `scores`, 0 for a failed run), the start runs set
// apart from the refinement, the axes labelled with `objective` ("e1").
bool writeConvergencePicture(const std::string &path, const std::vector<double> &scores, int64_t startRuns,
                             const std::string &objective, const std::string &title, int width, int height,
                             std::string &error);

} // namespace calibration
