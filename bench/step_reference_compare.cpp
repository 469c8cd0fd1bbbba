// Long runs of the bundled examples with the optimised step (on several
// threads) and with the plain reference step, side by side: the largest
// difference on each grid at the end, and the first step at which any cell
// differs by more than rounding (1e-12 relative), which is where a comparison
// that tied to the last bit went the other way.

#include "core/CAModel.h"
#include "core/Configuration.h"
#include "core/FileError.h"
#include "core/reference/ReferenceStep.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

// Largest absolute and largest relative difference found over one grid.
struct GridDifference {
    double absolute = 0;
    double relative = 0;
};

// The relative difference divides by the larger magnitude but never by less than 1, so values
// below 1 are compared absolutely: 2000 against 2000.001 gives about 5e-7, 1e-13 against 0 gives
// 1e-13.
GridDifference difference(double **a, double **b, int ncols, int nrows)
{
    GridDifference d;
    for (int c = 0; c < ncols; ++c) {
        for (int r = 0; r < nrows; ++r) {
            const double delta = std::fabs(a[c][r] - b[c][r]);
            d.absolute = std::max(d.absolute, delta);
            d.relative =
                std::max(d.relative, delta / std::max({1.0, std::fabs(a[c][r]), std::fabs(b[c][r])}));
        }
    }
    return d;
}

// Loads one copy of an example with the given algorithm and thread count; prints the file error
// and returns null when the configuration cannot be read.
std::unique_ptr<CAModel> load(const std::string &path, int algorithm, int threads)
{
    auto model = std::make_unique<CAModel>();
    if (!readConfiguration(path.c_str(), *model)) {
        std::fprintf(stderr, "step_reference_compare: %s\n", lastFileError().c_str());
        return nullptr;
    }
    model->algorithm = algorithm;
    model->setStepThreads(threads);
    model->parallelMinCells = 0;
    // Initialised only after the algorithm and threads are set.
    model->initFreshStart();
    return model;
}

} // namespace

int main(int argc, char **argv)
{
    std::string examples = "data/examples";
    int extraSteps = 200; // after the emission ends, while the lava cools
    // Options come in key and value pairs; unknown keys are ignored.
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--examples"))
            examples = argv[i + 1];
        else if (!std::strcmp(argv[i], "--extra-steps"))
            extraSteps = std::atoi(argv[i + 1]);
    }
    std::printf("%-12s %-4s %6s %11s | largest difference, absolute (relative), per grid\n", "example",
                "algo", "steps", "first>1e-12");
    int status = 0;
    for (const char *name : {"maunga_whau", "ramp"}) {
        const std::string path = examples + "/" + name + "/" + name + "_000000000000.cfg";
        // For each example and algorithm, the two-thread copy runs the optimised transitionStep
        // and the one-thread copy the reference step, both from the same configuration.
        for (int algorithm : {kAlgorithmMin, kAlgorithmProp}) {
            auto fast = load(path, algorithm, 2);
            auto plain = load(path, algorithm, 1);
            // A failed load ends the whole run with 1.
            if (!fast || !plain)
                return 1;
            // Example: an emission of 3600 s with a 7 s step gives ceil(514.3) = 515 steps, plus
            // 200 of cooling: 715.
            const int steps = int(std::ceil(fast->emissionDuration / fast->Pclock)) + extraSteps;
            int firstApart = 0;
            for (int step = 1; step <= steps; ++step) {
                fast->currentStep = plain->currentStep = step;
                fast->transitionStep();
                referenceTransitionStep(*plain);
                // Steps count from 1, so 0 means no step has differed yet; once one has, the
                // per-step scans of all four grids stop.
                if (!firstApart) {
                    for (double **CAModel::*grid : {&CAModel::thickness, &CAModel::temperature,
                                                    &CAModel::altitude, &CAModel::solidified})
                        if (difference(fast.get()->*grid, plain.get()->*grid, fast->ncols, fast->nrows)
                                .relative > 1e-12)
                            firstApart = step;
                }
            }
            std::printf("%-12s %-4s %6d %11s |", name, algorithm == kAlgorithmProp ? "PROP" : "MIN", steps,
                        firstApart ? std::to_string(firstApart).c_str() : "never");
            // The final differences are printed for all four grids, whether or not they ever
            // passed 1e-12.
            const struct {
                const char *label;
                double **CAModel::*grid;
            } grids[] = {{"thickness", &CAModel::thickness},
                         {"temperature", &CAModel::temperature},
                         {"altitude", &CAModel::altitude},
                         {"solidified", &CAModel::solidified}};
            for (const auto &g : grids) {
                const GridDifference d =
                    difference(fast.get()->*g.grid, plain.get()->*g.grid, fast->ncols, fast->nrows);
                std::printf(" %s %.2g (%.2g)", g.label, d.absolute, d.relative);
            }
            std::printf("\n");
        }
    }
    return status;
}
