#pragma once

// The model the Python module hands out: a CAModel readied to step as
// qorvel-batch readies it, with the footprint (largest thickness, arrival
// time) taken after every step. Plain C++, so that the module's binding
// layer only converts.

#include "core/CAModel.h"
#include "core/FlowFootprint.h"
#include "tools/batch/RunSummary.h"

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace python {

// A vent cell given by the caller; several cells may share an id (a fissure).
struct VentCell {
    int row = 0; // 0 is the northern row
    int col = 0;
    int id = 1;
};

// A terrain and eruption given as values rather than files.
struct ArrayConfiguration {
    int nrows = 0;
    int ncols = 0;
    std::vector<double> altitude; // row-major, row 0 north; negative or NaN is no-data
    double cellSize = 0;
    double xllcorner = 0;
    double yllcorner = 0;
    std::string projection; // WKT or ""
    std::vector<VentCell> vents;
    std::map<int, std::vector<double>> rates; // m3/s per interval, by vent id
    double interval = 0;                      // seconds each rate holds
    std::string rule = "BINGHAM";
    std::map<std::string, double> parameters; // over the basalt set
};

class PythonModel {
public:
    // Reads a configuration (a .cfg or its base name) like qorvel-batch. False
    // with the one-line reason.
    bool load(const std::string &config, int threads, std::string &error);
    // Builds the model from values, checking each. False with the reason.
    bool build(const ArrayConfiguration &given, int threads, std::string &error);

    // Runs up to `steps` steps (negative: until the emission ends, plus
    // coolingSeconds), asking `stop` now and then; returns the steps taken.
    // One caller at a time: a second one gets false with the reason.
    bool advance(long long steps, double coolingSeconds, const std::function<bool()> &stop, long long &taken,
                 std::string &error);

    const CAModel &model() const { return model_; }
    const FlowFootprint &footprint() const { return footprint_; }
    // The summary qorvel-batch prints, over the steps since the load.
    RunSummary summary() const;

    // Saves the present state as a configuration (exact: every digit).
    bool save(const std::string &base, bool exact, std::string &error) const;

private:
    void ready(int threads);

    CAModel model_;
    FlowFootprint footprint_;
    LavaCensus start_;
    double startTime_ = 0;
    long long steps_ = 0;
    double cellsVisited_ = 0;
    double wallSeconds_ = 0;
    std::mutex stepping_;
};

} // namespace python
