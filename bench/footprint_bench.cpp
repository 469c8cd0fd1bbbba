// What tracking the flow's footprint (largest thickness, arrival time) adds to
// a step: a synthetic volcano whose lava covers a given share of a large grid
// is stepped, and after each step FlowFootprint::record takes the new state,
// as the runner does with --geotiff, against the same run without. Both are
// timed in the same process, interleaved, so the ratio holds on a shared
// machine; with one thread in CPU seconds of this thread, with more in wall
// seconds.
//
// --shape disk puts the lava on a disk around the summit, whose window is
// about the flow; --shape band on a thin band along the grid's diagonal,
// whose window is the whole grid, as for a long flow running across it.

#include "bench/SyntheticVolcano.h"
#include "core/CAModel.h"
#include "core/FlowFootprint.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

namespace {

double threadSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

double wallSeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

long long count(const CAModel &model, bool window)
{
    long long cells = 0;
    for (int c = model.activeMinCol; c <= model.activeMaxCol; ++c)
        for (int r = model.activeMinRow; r <= model.activeMaxRow; ++r)
            cells += window || model.thickness[c][r] > 0;
    return cells;
}

// Lava 2 m thick at the vents' temperature on the cells within `halfWidth`
// of the diagonal, the window widened to hold them.
void coverBand(CAModel &model, int halfWidth)
{
    for (int c = 0; c < model.ncols; ++c) {
        for (int r = std::max(0, c - halfWidth); r <= std::min(model.nrows - 1, c + halfWidth); ++r) {
            model.thickness[c][r] = model.thicknessNext[c][r] = 2.0;
            model.temperature[c][r] = model.temperatureNext[c][r] = model.PTvent;
        }
    }
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n == 0 ? 0 : n % 2 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}

} // namespace

int main(int argc, char **argv)
{
    int size = 2000;
    int steps = 40;
    int threads = 1;
    double cover = 0.01;
    bool band = false;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--size"))
            size = std::atoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--steps"))
            steps = std::atoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--threads"))
            threads = std::atoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--cover"))
            cover = std::atof(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--shape"))
            band = !std::strcmp(argv[i + 1], "band");
    }
    if (size < 16 || steps < 1 || threads < 1 || !(cover > 0 && cover < 0.75)) {
        std::fprintf(stderr, "usage: footprint_bench [--size N>=16] [--steps S>=1] [--threads T>=1] "
                             "[--cover SHARE 0..0.75] [--shape disk|band]\n");
        return 2;
    }
    const bool cpu = threads == 1;
    auto now = cpu ? threadSeconds : wallSeconds;

    // Two copies of the same run: one takes its footprint after each step,
    // the other does not. They step in alternating blocks, each block in its
    // own caches, so that what the footprint costs the following step (the
    // caches it takes) counts as well as its own time.
    CAModel tracked, plain;
    for (CAModel *model : {&tracked, &plain}) {
        buildSyntheticVolcano(*model, size, kAlgorithmMin);
        // Lava on the wanted share of the grid, flowing from step 1 on.
        if (band)
            coverBand(*model, int(std::lround(cover * size / 2)));
        else
            coverWithLava(*model, std::sqrt(4 * cover / M_PI));
        model->currentStep = 1;
        model->elapsedTime = model->Pclock;
        model->initResume();
        model->setStepThreads(threads);
    }

    FlowFootprint footprint;
    double t = now();
    footprint.start(tracked);
    const double startSeconds = now() - t;

    constexpr int kBlock = 10;
    double trackedSeconds = 0, plainSeconds = 0, recordSeconds = 0;
    std::vector<double> ratios;
    for (int done = 0, block = 0; done < steps; done += kBlock, ++block) {
        const int n = std::min(kBlock, steps - done);
        double blockTracked = 0, blockPlain = 0;
        for (int turn = 0; turn < 2; ++turn) {
            if ((turn == 0) == (block % 2 == 0)) {
                for (int i = 0; i < n; ++i) {
                    tracked.currentStep += 1;
                    t = now();
                    tracked.transitionStep();
                    const double stepped = now();
                    footprint.record(tracked);
                    const double end = now();
                    blockTracked += end - t;
                    recordSeconds += end - stepped;
                }
            } else {
                for (int i = 0; i < n; ++i) {
                    plain.currentStep += 1;
                    t = now();
                    plain.transitionStep();
                    blockPlain += now() - t;
                }
            }
        }
        trackedSeconds += blockTracked;
        plainSeconds += blockPlain;
        if (blockPlain > 0)
            ratios.push_back(blockTracked / blockPlain - 1);
    }
    const bool same = std::memcmp(tracked.thickness[0], plain.thickness[0],
                                  sizeof(double) * size_t(size) * size_t(size)) == 0;

    const double cells = double(size) * size;
    std::printf("%s, %d x %d grid, %d steps, %d thread%s (%s): lava on %.2f %% of the grid, window %.2f %%\n",
                band ? "band" : "disk", size, size, steps, threads, threads == 1 ? "" : "s",
                cpu ? "CPU time" : "wall time", 100.0 * double(count(tracked, false)) / cells,
                100.0 * double(count(tracked, true)) / cells);
    std::printf("step %.3f ms; footprint record %.3f ms per step = +%.2f %% of the step;"
                " start pass %.1f ms once\n",
                1e3 * plainSeconds / steps, 1e3 * recordSeconds / steps, 100.0 * recordSeconds / plainSeconds,
                1e3 * startSeconds);
    std::printf(
        "step and record against the step of the same run without: +%.2f %% (median of the %zu blocks "
        "of %d steps +%.2f %%); results %s\n",
        100.0 * (trackedSeconds / plainSeconds - 1), ratios.size(), kBlock, 100.0 * median(ratios),
        same ? "identical" : "DIFFER");
    std::printf("RESULT footprint_record_over_step %.4f\n", recordSeconds / plainSeconds);
    std::printf("RESULT footprint_step_overhead %.4f\n", trackedSeconds / plainSeconds - 1);
    return same ? 0 : 1;
}
