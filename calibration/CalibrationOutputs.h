#pragma once

// What a calibration leaves in its folder: best.cfg (a whole configuration
// under the name best: best.cfg with best_Morphology.stt, best_Vents.stt,
// best_EmissionRate.txt... so that `qorvel-batch DIR/best.cfg` and the
// desktop load it), runs.csv, accepted.csv, summary.json (with the accepted
// intervals), fit.png and convergence.png.
// Written at every checkpoint (partial) and at the end.

#include "calibration/CalibrationPictures.h"
#include "calibration/CalibrationSearch.h"
#include "calibration/CalibrationSpec.h"
#include "core/AsciiGrid.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CAModel;

namespace calibration {

struct CalibrationOutputs {
    const CalibrationSpec *spec = nullptr;
    const CalibrationSearch *search = nullptr;
    std::string folder;
    // A copy of the configuration that only the outputs use (the worker
    // threads read the other one): the best values go into it.
    CAModel *configuration = nullptr;
    AsciiGridHeader header;
    std::string projection;
    std::string name; // what the pictures' titles call the configuration
    // None are drawn until given (see makeCalibrationPictures).
    std::unique_ptr<const CalibrationPictures> pictures = std::make_unique<CalibrationPictures>();
    const std::vector<float> *realThickness = nullptr;
    int processes = 1;
    int threads = 1;
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();

    // Into partial/ until `complete`, under the final names then. `stopped`,
    // when given, is asked between files: the write ends early with an error
    // once it says yes. Fails, with runs.csv and summary.json written, when
    // every run failed.
    bool write(bool complete, std::string &error, const std::function<bool()> &stopped = nullptr) const;
    // Runs that failed, and parameters the accepted runs leave unconstrained, in words.
    std::vector<std::string> warnings() const;
};

} // namespace calibration
