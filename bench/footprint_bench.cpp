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

#include "bench/BenchClock.h"
#include "core/CAModel.h"
#include "core/FlowFootprint.h"
#include "core/reference/SyntheticVolcano.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

namespace {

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

struct Options {
    int size = 2000;
    int steps = 40;
    int threads = 1;
    double cover = 0.01;
    bool band = false;
};

struct Pass {
    double trackedSeconds = 0, plainSeconds = 0, recordSeconds = 0, startSeconds = 0;
    std::vector<double> blockRatios;
    long long lavaCells = 0, windowCells = 0;
    bool same = false;
};

// Two copies of the same run: one takes its footprint after each step, the
// other does not. They step in alternating blocks, each block in its own
// caches, so that what the footprint costs the following step (the caches it
// takes) counts as well as its own time. The copy made first steps about 2 %
// slower on the machines measured, footprint or not (where its grids land in
// memory), so each pass makes them in one order and the figure is the mean
// of the two orders.
Pass measure(const Options &options, bool trackedFirst)
{
    const bool cpu = options.threads == 1;
    auto now = cpu ? threadSeconds : wallSeconds;
    auto tracked = std::make_unique<CAModel>();
    auto plain = std::make_unique<CAModel>();
    CAModel *order[2] = {tracked.get(), plain.get()};
    if (!trackedFirst)
        std::swap(order[0], order[1]);
    for (CAModel *model : order) {
        buildSyntheticVolcano(*model, options.size, kAlgorithmMin);
        // Lava on the wanted share of the grid, flowing from step 1 on.
        if (options.band)
            coverBand(*model, int(std::lround(options.cover * options.size / 2)));
        else
            coverWithLava(*model, std::sqrt(4 * options.cover / M_PI));
        model->currentStep = 1;
        model->elapsedTime = model->Pclock;
        model->markWholeGridChanged();
        model->initResume();
        model->setStepThreads(options.threads);
    }

    Pass pass;
    FlowFootprint footprint;
    double t = now();
    footprint.start(*tracked);
    pass.startSeconds = now() - t;

    constexpr int kBlock = 10;
    for (int done = 0, block = 0; done < options.steps; done += kBlock, ++block) {
        const int n = std::min(kBlock, options.steps - done);
        double blockTracked = 0, blockPlain = 0;
        for (int turn = 0; turn < 2; ++turn) {
            if ((turn == 0) == (block % 2 == 0)) {
                for (int i = 0; i < n; ++i) {
                    tracked->currentStep += 1;
                    t = now();
                    tracked->transitionStep();
                    const double stepped = now();
                    footprint.record(*tracked);
                    const double end = now();
                    blockTracked += end - t;
                    pass.recordSeconds += end - stepped;
                }
            } else {
                for (int i = 0; i < n; ++i) {
                    plain->currentStep += 1;
                    t = now();
                    plain->transitionStep();
                    blockPlain += now() - t;
                }
            }
        }
        pass.trackedSeconds += blockTracked;
        pass.plainSeconds += blockPlain;
        if (blockPlain > 0)
            pass.blockRatios.push_back(blockTracked / blockPlain - 1);
    }
    const size_t bytes = sizeof(double) * size_t(options.size) * size_t(options.size);
    pass.same = std::memcmp(tracked->thickness[0], plain->thickness[0], bytes) == 0 &&
                std::memcmp(tracked->solidified[0], plain->solidified[0], bytes) == 0;
    pass.lavaCells = count(*tracked, false);
    pass.windowCells = count(*tracked, true);
    return pass;
}

} // namespace

int main(int argc, char **argv)
{
    Options options;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--size"))
            options.size = std::atoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--steps"))
            options.steps = std::atoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--threads"))
            options.threads = std::atoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--cover"))
            options.cover = std::atof(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--shape"))
            options.band = !std::strcmp(argv[i + 1], "band");
    }
    if (options.size < 16 || options.steps < 1 || options.threads < 1 ||
        !(options.cover > 0 && options.cover < 0.75)) {
        std::fprintf(stderr, "usage: footprint_bench [--size N>=16] [--steps S>=1] [--threads T>=1] "
                             "[--cover SHARE 0..0.75] [--shape disk|band]\n");
        return 2;
    }

    const Pass passes[2] = {measure(options, true), measure(options, false)};
    const double cells = double(options.size) * options.size;
    std::printf("%s, %d x %d grid, %d steps, %d thread%s (%s): lava on %.2f %% of the grid at the end, "
                "window %.2f %%\n",
                options.band ? "band" : "disk", options.size, options.size, options.steps, options.threads,
                options.threads == 1 ? "" : "s", options.threads == 1 ? "CPU time" : "wall time",
                100.0 * double(passes[0].lavaCells) / cells, 100.0 * double(passes[0].windowCells) / cells);
    double record = 0, whole = 0;
    bool same = true;
    for (const Pass &pass : passes) {
        const double ownShare = pass.recordSeconds / pass.plainSeconds;
        const double wholeShare = pass.trackedSeconds / pass.plainSeconds - 1;
        std::printf("%s made first: step %.3f ms, record %.3f ms = %+.2f %%; step and record against the "
                    "step without %+.2f %% (median of the blocks of 10 steps %+.2f %%); start pass %.1f ms\n",
                    &pass == passes ? "tracked copy" : "plain copy  ",
                    1e3 * pass.plainSeconds / options.steps, 1e3 * pass.recordSeconds / options.steps,
                    100.0 * ownShare, 100.0 * wholeShare, 100.0 * median(pass.blockRatios),
                    1e3 * pass.startSeconds);
        record += ownShare / 2;
        whole += wholeShare / 2;
        same = same && pass.same;
    }
    std::printf("mean of the two: record %+.2f %% of the step, step and record %+.2f %%; results %s\n",
                100.0 * record, 100.0 * whole, same ? "identical" : "DIFFER");
    std::printf("RESULT footprint_record_over_step %.4f\n", record);
    std::printf("RESULT footprint_step_overhead %.4f\n", whole);
    return same ? 0 : 1;
}
