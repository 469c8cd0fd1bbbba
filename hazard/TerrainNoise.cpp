#include "hazard/TerrainNoise.h"

#include "ensemble/Distribution.h"

#include <algorithm>
#include <cmath>

namespace hazard {

namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr int kBoxPasses = 3;

// One pass of a box filter of 2 * radius + 1 values along a line of `count`
// values `stride` apart, the line's ends repeated beyond it. Running sums in
// one fixed order: the same bits wherever it runs.
void boxPass(double *line, int count, size_t stride, int radius, std::vector<double> &scratch)
{
    scratch.resize(size_t(count));
    const auto at = [&](long i) { return line[size_t(std::clamp<long>(i, 0, count - 1)) * stride]; };
    double sum = 0;
    for (long i = -radius; i <= radius; ++i)
        sum += at(i);
    const double width = 2.0 * radius + 1;
    for (int i = 0; i < count; ++i) {
        scratch[size_t(i)] = sum / width;
        sum += at(long(i) + radius + 1) - at(long(i) - radius);
    }
    for (int i = 0; i < count; ++i)
        line[size_t(i) * stride] = scratch[size_t(i)];
}

// The filter's weights along one axis: the box convolved with itself
// kBoxPasses times. Their sum of squares is what the filter leaves of unit
// white noise's variance along that axis.
double varianceLeft(int radius)
{
    std::vector<double> kernel = {1.0};
    const size_t width = 2 * size_t(radius) + 1;
    for (int pass = 0; pass < kBoxPasses; ++pass) {
        // wider[i] = the mean of kernel[i - width + 1 .. i], by running sums.
        std::vector<double> wider(kernel.size() + width - 1);
        double sum = 0;
        for (size_t i = 0; i < wider.size(); ++i) {
            if (i < kernel.size())
                sum += kernel[i];
            if (i >= width)
                sum -= kernel[i - width];
            wider[i] = sum / double(width);
        }
        kernel.swap(wider);
    }
    double sum = 0;
    for (double w : kernel)
        sum += w * w;
    return sum;
}

} // namespace

std::vector<double> terrainOffsets(const TerrainUncertainty &uncertainty, uint64_t seed, int64_t member,
                                   int ncols, int nrows, double cellSize)
{
    const size_t cells = size_t(ncols) * size_t(nrows);
    std::vector<double> field(cells);
    // Box-Muller on pairs of the stream's numbers: two normal values a pair.
    for (size_t i = 0; i < cells; i += 2) {
        const double u0 = ensemble::uniformDraw(seed, member, kTerrainStream, uint32_t(i));
        const double u1 = ensemble::uniformDraw(seed, member, kTerrainStream, uint32_t(i + 1));
        const double r = std::sqrt(-2 * std::log(u0));
        field[i] = r * std::cos(kTwoPi * u1);
        if (i + 1 < cells)
            field[i + 1] = r * std::sin(kTwoPi * u1);
    }
    // White noise smoothed by a Gaussian of standard deviation s has a
    // Gaussian correlation exp(-d^2 / 4 s^2): 1/e at d = 2 s. Three boxes of
    // width w have the variance 3 (w^2 - 1) / 12 = s^2.
    const double s = uncertainty.correlationLength / 2 / cellSize;
    // Smoothing over more than the grid's width changes nothing more.
    const double wanted = std::round((std::sqrt(4 * s * s + 1) - 1) / 2);
    const int radius = int(std::min(wanted, double(std::max(ncols, nrows))));
    double scale = uncertainty.sd;
    if (radius > 0) {
        std::vector<double> scratch;
        for (int pass = 0; pass < kBoxPasses; ++pass) {
            for (int c = 0; c < ncols; ++c)
                boxPass(&field[size_t(c) * size_t(nrows)], nrows, 1, radius, scratch);
            for (int r = 0; r < nrows; ++r)
                boxPass(&field[size_t(r)], ncols, size_t(nrows), radius, scratch);
        }
        const double left = varianceLeft(radius);
        scale /= std::sqrt(left * left);
    }
    for (double &value : field)
        value *= scale;
    return field;
}

} // namespace hazard
