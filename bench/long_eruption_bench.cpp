// A long eruption on the synthetic cone: days of emission at a constant rate,
// then days of cooling. Two copies of the run step in alternating blocks, one
// evaluating every lava cell every step (skipRestingCells off) and one leaving
// lava at rest out of the outflows; the figures are each copy's CPU seconds
// and their ratio, and the two copies' grids must end identical bit for bit.
//
//   long_eruption_bench [--size N] [--volume M3] [--emission-hours H]
//                       [--cooling-hours H] [--algorithm MIN|PROP] [--block S]

#include "bench/BenchClock.h"
#include "core/CAModel.h"
#include "core/reference/SyntheticVolcano.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

// Defaults: a 2000 x 2000 cone, 1e7 m3 erupted over 72 h, then 72 h of cooling, the PROP
// algorithm, and blocks of 200 steps timed alternately.
struct Options {
    int size = 2000;
    double volume = 1e7;
    double emissionHours = 72;
    double coolingHours = 72;
    int algorithm = kAlgorithmProp;
    int block = 200;
};

// Reads the arguments as key and value pairs; an unknown key ends the parse with false, and main
// then prints the usage.
bool parse(int argc, char **argv, Options &o)
{
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string key = argv[i];
        const char *value = argv[i + 1];
        if (key == "--size")
            o.size = std::atoi(value);
        else if (key == "--volume")
            o.volume = std::atof(value);
        else if (key == "--emission-hours")
            o.emissionHours = std::atof(value);
        else if (key == "--cooling-hours")
            o.coolingHours = std::atof(value);
        else if (key == "--algorithm")
            o.algorithm = std::string(value) == "MIN" ? kAlgorithmMin : kAlgorithmProp;
        else if (key == "--block")
            o.block = std::atoi(value);
        else
            return false;
    }
    // With the program name, whole pairs give an odd argc, so a trailing key without a value is
    // refused; emission must be positive because the rate divides by it, while zero hours of
    // cooling are allowed.
    return argc % 2 == 1 && o.size >= 20 && o.block > 0 && o.emissionHours > 0 && o.coolingHours >= 0;
}

// Both copies come from the same options and differ only in skipRestingCells; each steps on one
// thread, so the thread's CPU seconds hold all of its work.
std::unique_ptr<CAModel> makeRun(const Options &o, bool skipping)
{
    auto model = std::make_unique<CAModel>();
    buildSyntheticVolcano(*model, o.size, o.algorithm);
    // One rate per hour of emission, the volume spread evenly over them.
    const int hours = int(std::ceil(o.emissionHours));
    const double rate = o.volume / (o.emissionHours * 3600);
    model->vents[0].rates.assign(size_t(hours), rate);
    model->emissionRates = {EmissionRate{1, model->vents[0].rates}};
    model->skipRestingCells = skipping;
    model->setStepThreads(1);
    // Started fresh only after the rates and the skipping flag are set.
    model->initFreshStart();
    return model;
}

long long lavaCells(const CAModel &m)
{
    long long cells = 0;
    for (int c = m.activeMinCol; c <= m.activeMaxCol; ++c)
        for (int r = m.activeMinRow; r <= m.activeMaxRow; ++r)
            cells += m.thickness[c][r] > 0;
    return cells;
}

// Compares each grid bytewise as one block of ncols times nrows doubles from its first column, so
// 0 against -0 counts as a difference; both copies have the same size from the same options.
bool sameGrids(const CAModel &a, const CAModel &b)
{
    const size_t bytes = sizeof(double) * size_t(a.ncols) * size_t(a.nrows);
    for (double **CAModel::*grid : {&CAModel::altitude, &CAModel::thickness, &CAModel::temperature,
                                    &CAModel::solidified, &CAModel::thicknessNext, &CAModel::temperatureNext})
        if (std::memcmp((a.*grid)[0], (b.*grid)[0], bytes) != 0)
            return false;
    return std::memcmp(&a.volumeRemoved, &b.volumeRemoved, sizeof(double)) == 0;
}

} // namespace

int main(int argc, char **argv)
{
    Options o;
    if (!parse(argc, argv, o)) {
        std::fprintf(stderr, "usage: long_eruption_bench [--size N] [--volume M3] [--emission-hours H] "
                             "[--cooling-hours H] [--algorithm MIN|PROP] [--block STEPS]\n");
        return 2;
    }
    auto full = makeRun(o, false);
    auto skipping = makeRun(o, true);
    // Pclock is the step length in seconds: with 72 + 72 h and a 10 s step this is 51840 steps,
    // the first 25920 of them emission.
    const int steps = int(std::lround((o.emissionHours + o.coolingHours) * 3600 / full->Pclock));
    const int emissionSteps = int(std::lround(o.emissionHours * 3600 / full->Pclock));
    double seconds[2][2] = {}; // [phase: emission, cooling][copy: full, skipping]
    double lavaCellSteps[2] = {};
    for (int from = 1; from <= steps; from += o.block) {
        const int to = std::min(steps, from + o.block - 1);
        // A block goes wholly to the phase where it starts, so one that crosses the end of
        // emission counts as emission.
        const int phase = from > emissionSteps ? 1 : 0;
        // The throughput figure takes the full copy's lava cells at the block's start for each of
        // the block's steps.
        lavaCellSteps[phase] += double(lavaCells(*full)) * (to - from + 1);
        CAModel *copies[2] = {full.get(), skipping.get()};
        // In every block the full copy steps first, then the skipping one over the same step
        // numbers.
        for (int k = 0; k < 2; ++k) {
            CAModel &m = *copies[k];
            const double start = threadSeconds();
            for (int step = from; step <= to; ++step) {
                m.currentStep = step;
                m.transitionStep();
            }
            seconds[phase][k] += threadSeconds() - start;
        }
    }
    const bool same = sameGrids(*full, *skipping);
    std::printf("long eruption on a %d x %d cone, %s, %.3g m3 over %.0f h, then %.0f h of cooling (%d steps "
                "of %.0f s)\n",
                o.size, o.size, o.algorithm == kAlgorithmMin ? "MIN" : "PROP", o.volume, o.emissionHours,
                o.coolingHours, steps, full->Pclock);
    std::printf("%-10s %14s %14s %9s %22s\n", "phase", "full CPU s", "resting CPU s", "ratio",
                "lava-cell-steps/s full");
    const char *names[2] = {"emission", "cooling"};
    // A phase with no time, as with zero cooling hours, is left out; a ratio above 1 means the
    // skipping copy was faster.
    for (int p = 0; p < 2; ++p)
        if (seconds[p][0] > 0)
            std::printf("%-10s %14.2f %14.2f %8.2fx %22.3g\n", names[p], seconds[p][0], seconds[p][1],
                        seconds[p][0] / seconds[p][1], lavaCellSteps[p] / seconds[p][0]);
    const double fullTotal = seconds[0][0] + seconds[1][0];
    const double skipTotal = seconds[0][1] + seconds[1][1];
    std::printf("%-10s %14.2f %14.2f %8.2fx\n", "run", fullTotal, skipTotal, fullTotal / skipTotal);
    std::printf("quiet steps (only the cells holding something visited): %lld of %d\n",
                (long long)skipping->quietSteps, steps);
    std::printf("lava cells at the end: %lld; grids %s\n", lavaCells(*skipping),
                same ? "identical bit for bit" : "DIFFER");
    // Exit 1 when the grids differ, 2 on bad arguments.
    return same ? 0 : 1;
}
