// Times the automaton's step on a large synthetic volcano whose flow covers a
// wide area, for both outflow algorithms, and prints cell-steps per second and
// peak memory per cell.

#include "bench/SyntheticVolcano.h"
#include "core/CAModel.h"

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

long long lavaCells(const CAModel &model)
{
    long long cells = 0;
    for (int c = model.activeMinCol; c <= model.activeMaxCol; ++c)
        for (int r = model.activeMinRow; r <= model.activeMaxRow; ++r)
            cells += model.thickness[c][r] > 0;
    return cells;
}

long long windowCells(const CAModel &model)
{
    if (model.activeMaxCol < model.activeMinCol)
        return 0;
    return (long long)(model.activeMaxCol - model.activeMinCol + 1) *
           (model.activeMaxRow - model.activeMinRow + 1);
}

} // namespace

int main(int argc, char **argv)
{
    int size = 2000;
    int steps = 20;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--size"))
            size = std::atoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--steps"))
            steps = std::atoi(argv[i + 1]);
    }
    if (size < 16 || steps < 1) {
        std::fprintf(stderr, "usage: core_step_bench [--size N>=16] [--steps K>=1]\n");
        return 2;
    }

    std::printf("%-6s %8s %12s %12s %16s %16s\n", "algo", "size", "window", "lava", "cell-steps/s",
                "lava-cell-steps/s");
    for (int algorithm : {kAlgorithmMin, kAlgorithmProp}) {
        CAModel model;
        buildSyntheticVolcano(model, size, algorithm);
        coverWithLava(model, 0.6);
        long long visited = 0;
        long long lavaVisited = 0;
        double seconds = 0;
        for (int s = 0; s < steps; ++s) {
            lavaVisited += lavaCells(model); // counted outside the timed region
            const auto start = std::chrono::steady_clock::now();
            model.currentStep += 1;
            model.transitionStep();
            seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            visited += windowCells(model);
        }
        std::printf("%-6s %8d %12lld %12lld %16.4g %16.4g\n", algorithm == kAlgorithmMin ? "MIN" : "PROP",
                    size, windowCells(model), lavaCells(model), double(visited) / seconds,
                    double(lavaVisited) / seconds);
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const double peakBytes = double(usage.ru_maxrss) * 1024.0;
    std::printf("peak resident memory: %.1f MiB, %.1f bytes per cell\n", peakBytes / (1024.0 * 1024.0),
                peakBytes / (double(size) * size));
    return 0;
}
