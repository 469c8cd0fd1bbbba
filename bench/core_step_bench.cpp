// The automaton's step on a large synthetic volcano whose flow covers a wide
// area. Every figure that matters is printed as a ratio of two measurements
// taken in the same run, interleaved step by step, because the machine is
// shared: the optimised step against the plain reference step, cells without
// lava against a triad loop's memory bandwidth, N threads against one.
//
// One-thread figures use the thread's CPU time, so that time lost to other
// processes does not count; thread comparisons use wall time.

#include "bench/BenchClock.h"
#include "core/CAModel.h"
#include "core/Grid.h"
#include "core/reference/ReferenceStep.h"
#include "core/reference/SyntheticVolcano.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

double processSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

// Cells holding lava before a step, over the window the step will visit.
long long lavaCells(const CAModel &model)
{
    long long cells = 0;
    for (int c = model.growMinCol; c <= model.growMaxCol; ++c)
        for (int r = model.growMinRow; r <= model.growMaxRow; ++r)
            cells += model.thickness[c][r] > 0;
    return cells;
}

// The window widened by the ring that can receive lava, as the step sizes it
// when it decides whether to wake its threads.
long long ringCells(const CAModel &model)
{
    if (model.growMaxCol < model.growMinCol || model.growMaxRow < model.growMinRow)
        return 0;
    return (long long)(model.growMaxCol - model.growMinCol + 3) * (model.growMaxRow - model.growMinRow + 3);
}

long long windowCells(const CAModel &model)
{
    if (model.activeMaxCol < model.activeMinCol || model.activeMaxRow < model.activeMinRow)
        return 0;
    return (long long)(model.activeMaxCol - model.activeMinCol + 1) *
           (model.activeMaxRow - model.activeMinRow + 1);
}

const char *algorithmName(int algorithm)
{
    return algorithm == kAlgorithmProp ? "PROP" : "MIN";
}

std::unique_ptr<CAModel> volcano(int size, int algorithm, int threads)
{
    auto model = std::make_unique<CAModel>();
    buildSyntheticVolcano(*model, size, algorithm);
    coverWithLava(*model, 0.6);
    model->setStepThreads(threads);
    return model;
}

// STREAM's triad a = b + s c over arrays far larger than the caches; bytes
// counted as STREAM counts them (two reads, one write per element).
double triadBytesPerSecond(size_t n)
{
    std::vector<double> a(n, 0.0), b(n, 1.0), c(n, 2.0);
    double best = 1e300;
    for (int repeat = 0; repeat < 5; ++repeat) {
        const double start = threadSeconds();
        const double s = 3.0 + repeat;
        double *pa = a.data();
        const double *pb = b.data();
        const double *pc = c.data();
        for (size_t i = 0; i < n; ++i)
            pa[i] = pb[i] + s * pc[i];
        best = std::min(best, threadSeconds() - start);
    }
    volatile double sink = a[n / 2];
    (void)sink;
    return 24.0 * double(n) / best;
}

struct Relative {
    double largest = 0;
    int col = -1, row = -1;
};

Relative largestRelativeDifference(double **a, double **b, int ncols, int nrows)
{
    Relative d;
    for (int c = 0; c < ncols; ++c) {
        for (int r = 0; r < nrows; ++r) {
            const double scale = std::max({1.0, std::fabs(a[c][r]), std::fabs(b[c][r])});
            const double rel = std::fabs(a[c][r] - b[c][r]) / scale;
            if (rel > d.largest) {
                d.largest = rel;
                d.col = c;
                d.row = r;
            }
        }
    }
    return d;
}

bool identicalStates(const CAModel &a, const CAModel &b)
{
    const size_t bytes = sizeof(double) * size_t(a.ncols) * size_t(a.nrows);
    for (double **CAModel::*grid : {&CAModel::thickness, &CAModel::temperature, &CAModel::altitude,
                                    &CAModel::solidified, &CAModel::thicknessNext, &CAModel::temperatureNext})
        if (std::memcmp((a.*grid)[0], (b.*grid)[0], bytes) != 0)
            return false;
    return a.growMinCol == b.growMinCol && a.growMaxCol == b.growMaxCol && a.growMinRow == b.growMinRow &&
           a.growMaxRow == b.growMaxRow;
}

std::vector<int> parseList(const char *text)
{
    std::vector<int> values;
    for (const char *p = text; *p;) {
        values.push_back(std::atoi(p));
        while (*p && *p != ',')
            ++p;
        if (*p == ',')
            ++p;
    }
    return values;
}

} // namespace

int main(int argc, char **argv)
{
    int size = 2000;
    int steps = 10;
    int referenceSteps = 2;
    std::vector<int> threadCounts = {1, 2, 4};
    std::string part = "all"; // or one of: step, empty, threads (for profiling)
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--size"))
            size = std::atoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--steps"))
            steps = std::atoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--reference-steps"))
            referenceSteps = std::atoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--threads"))
            threadCounts = parseList(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--part"))
            part = argv[i + 1];
    }
    if (size < 16 || steps < 1 || referenceSteps < 1 || threadCounts.empty()) {
        std::fprintf(stderr, "usage: core_step_bench [--size N>=16] [--steps K>=1] [--reference-steps K>=1]"
                             " [--threads 1,2,4] [--part all|step|empty|threads]\n");
        return 2;
    }
    referenceSteps = std::min(referenceSteps, steps);
    // Every thread figure is a ratio to one thread, so one thread is measured
    // even when the list leaves it out.
    if (std::find(threadCounts.begin(), threadCounts.end(), 1) == threadCounts.end())
        threadCounts.insert(threadCounts.begin(), 1);
    const size_t base = size_t(std::find(threadCounts.begin(), threadCounts.end(), 1) - threadCounts.begin());
    std::printf("core_step_bench: %dx%d cone, lava disk of radius 0.6, %d steps (reference: %d)\n", size,
                size, steps, referenceSteps);

    // Memory bandwidth first, on the same machine state as the step.
    const size_t triadCells = std::max<size_t>(size_t(size) * size_t(size), 1u << 16);
    const double triad = triadBytesPerSecond(triadCells);
    std::printf("triad bandwidth (one thread): %.2f GB/s\n", triad / 1e9);

    // ---- One thread: optimised against plain, interleaved ----------------
    for (int algorithm : {kAlgorithmMin, kAlgorithmProp}) {
        if (part != "all" && part != "step")
            break;
        auto fast = volcano(size, algorithm, 1);
        auto reference = volcano(size, algorithm, 1);
        double fastCpu = 0, fastWall = 0, referenceCpu = 0, fastCpuPaired = 0;
        long long lavaFast = 0, lavaReference = 0, lavaPaired = 0;
        for (int s = 0; s < steps; ++s) {
            const long long lava = lavaCells(*fast);
            fast->currentStep += 1;
            const double w0 = wallSeconds(), c0 = threadSeconds();
            fast->transitionStep();
            const double cpu = threadSeconds() - c0;
            fastWall += wallSeconds() - w0;
            fastCpu += cpu;
            lavaFast += lava;
            if (s < referenceSteps) {
                const long long lavaRef = lavaCells(*reference);
                reference->currentStep += 1;
                const double r0 = threadSeconds();
                referenceTransitionStep(*reference);
                referenceCpu += threadSeconds() - r0;
                lavaReference += lavaRef;
                fastCpuPaired += cpu;
                lavaPaired += lava;
            }
            if (s + 1 == referenceSteps) {
                const Relative th =
                    largestRelativeDifference(fast->thickness, reference->thickness, size, size);
                const Relative tp =
                    largestRelativeDifference(fast->temperature, reference->temperature, size, size);
                std::printf(
                    "%-4s after %d steps, largest relative difference to the plain step: thickness %.3g,"
                    " temperature %.3g\n",
                    algorithmName(algorithm), referenceSteps, th.largest, tp.largest);
            }
        }
        const double fastRate = double(lavaFast) / fastCpu;
        const double fastPaired = double(lavaPaired) / fastCpuPaired;
        const double referenceRate = double(lavaReference) / referenceCpu;
        std::printf("%-4s one thread: %.3g lava-cell-steps/s CPU (%.3g wall), %lld lava cells, window %lld;"
                    " plain step %.3g/s; speed-up x%.1f\n",
                    algorithmName(algorithm), fastRate, double(lavaFast) / fastWall, lavaFast / steps,
                    windowCells(*fast), referenceRate, fastPaired / referenceRate);
        std::printf("RESULT step_%s_lava_cell_steps_per_cpu_second %.4g\n", algorithmName(algorithm),
                    fastRate);
        std::printf("RESULT step_%s_speedup_over_plain %.3g\n", algorithmName(algorithm),
                    fastPaired / referenceRate);
    }

    // ---- Cells of the window without lava --------------------------------
    if (part == "all" || part == "empty") {
        CAModel empty;
        buildSyntheticVolcano(empty, size, kAlgorithmMin);
        empty.vents.clear();
        empty.growWindow(0, 0);
        empty.growWindow(size - 1, size - 1);
        double cpu = 0;
        long long cells = 0;
        for (int s = 0; s < steps; ++s) {
            empty.currentStep += 1;
            const double c0 = threadSeconds();
            empty.transitionStep();
            cpu += threadSeconds() - c0;
            cells += windowCells(empty);
        }
        // What a cell without lava must read: thickness, temperature, heat,
        // next thickness, altitude, next altitude (8 bytes each) and the
        // border mask (1 byte); nothing is written back.
        const double bytesPerCell = 6 * 8 + 1;
        const double rate = bytesPerCell * double(cells) / cpu;
        std::printf("window without lava: %.3g ns per cell, %.0f bytes read per cell = %.2f GB/s,"
                    " %.2f of the triad bandwidth\n",
                    1e9 * cpu / double(cells), bytesPerCell, rate / 1e9, rate / triad);
        std::printf("RESULT empty_cells_fraction_of_triad %.3g\n", rate / triad);
    }

    // ---- Threads: interleaved, same start, wall time ---------------------
    for (int algorithm : {kAlgorithmMin, kAlgorithmProp}) {
        if (part != "all" && part != "threads")
            break;
        std::vector<std::unique_ptr<CAModel>> models;
        std::vector<double> wall(threadCounts.size(), 0), cpu(threadCounts.size(), 0);
        // Per-step ratios too: their median shrugs off a step that another
        // process slowed down, which a ratio of sums does not.
        std::vector<std::vector<double>> stepRatios(threadCounts.size());
        // Steps that woke the pool: below the step's threshold a model of N
        // threads runs on one, and comparing it with one thread shows nothing.
        std::vector<int> parallelSteps(threadCounts.size(), 0);
        for (int threads : threadCounts)
            models.push_back(volcano(size, algorithm, threads));
        const long long startRing = ringCells(*models[base]);
        // What this machine gives two independent copies of the same work right
        // now: two one-thread models stepped at once, each on its own thread.
        // On a host whose other guests share the cores it falls well below 2,
        // and the parallel step with it.
        std::unique_ptr<CAModel> twins[2] = {volcano(size, algorithm, 1), volcano(size, algorithm, 1)};
        double twinWall = 0;
        std::vector<double> twinRatios;
        for (int s = 0; s < steps; ++s) {
            const double t0 = wallSeconds();
            std::thread other([&] {
                twins[1]->currentStep += 1;
                twins[1]->transitionStep();
            });
            twins[0]->currentStep += 1;
            twins[0]->transitionStep();
            other.join();
            const double twinStepWall = wallSeconds() - t0;
            twinWall += twinStepWall;
            std::vector<double> stepWall(models.size(), 0);
            for (size_t i = 0; i < models.size(); ++i) {
                if (models[i]->stepThreads() > 1 && ringCells(*models[i]) >= models[i]->parallelMinCells)
                    ++parallelSteps[i];
                models[i]->currentStep += 1;
                const double w0 = wallSeconds(), c0 = processSeconds();
                models[i]->transitionStep();
                cpu[i] += processSeconds() - c0;
                stepWall[i] = wallSeconds() - w0;
                wall[i] += stepWall[i];
            }
            for (size_t i = 0; i < models.size(); ++i)
                stepRatios[i].push_back(stepWall[base] / stepWall[i]);
            twinRatios.push_back(2 * stepWall[base] / twinStepWall);
        }
        auto median = [](std::vector<double> v) {
            std::sort(v.begin(), v.end());
            const size_t n = v.size();
            return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
        };
        bool identical = true;
        for (size_t i = 0; i < models.size(); ++i)
            identical = identical && identicalStates(*models[base], *models[i]);
        std::printf("%-4s threads:", algorithmName(algorithm));
        for (size_t i = 0; i < models.size(); ++i)
            std::printf("  %d: x%.2f wall, median step x%.2f (CPU x%.2f)", threadCounts[i],
                        wall[base] / wall[i], median(stepRatios[i]), cpu[i] / cpu[base]);
        std::printf("; results %s\n", identical ? "identical bit for bit" : "DIFFER");
        for (size_t i = 0; i < models.size(); ++i)
            if (threadCounts[i] > 1 && parallelSteps[i] < steps)
                std::printf(
                    "%-4s %d threads: ran on one thread in %d of %d steps (window and ring of %lld cells at"
                    " the start, threads from %lld): its figures and its identity say nothing about"
                    " threads\n",
                    algorithmName(algorithm), threadCounts[i], steps - parallelSteps[i], steps, startRing,
                    models[i]->parallelMinCells);
        std::printf("%-4s two independent one-thread steps at once: x%.2f wall, median step x%.2f (what the"
                    " machine gives 2 threads now)\n",
                    algorithmName(algorithm), 2 * wall[base] / twinWall, median(twinRatios));
        std::printf("RESULT step_%s_independent_pair_speedup %.3g\n", algorithmName(algorithm),
                    2 * wall[base] / twinWall);
        for (size_t i = 0; i < models.size(); ++i) {
            if (i == base || threadCounts[i] == 1)
                continue;
            std::printf("RESULT step_%s_speedup_%d_threads %.3g\n", algorithmName(algorithm), threadCounts[i],
                        wall[base] / wall[i]);
            std::printf("RESULT step_%s_median_step_speedup_%d_threads %.3g\n", algorithmName(algorithm),
                        threadCounts[i], median(stepRatios[i]));
        }
        if (!identical)
            return 1;
    }
    return 0;
}
