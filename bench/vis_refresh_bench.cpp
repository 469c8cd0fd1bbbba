// Times one view refresh in the 3D mode on a large grid: the lava temperature,
// thickness and solidified-lava grids copied into their layers and the two lava
// surfaces recomputed, as the main window does at every refresh point. Prints
// the grid size, the time of one refresh and the C++ allocations it made.

#include "vis/Scene.h"
#include "vis/VaDiManager.h"

#include "core/AsciiGrid.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

namespace {

// Counts every call of the replaced operator new below; atomic, as allocations may come from any
// thread.
std::atomic<long long> allocations{0};

// One contiguous block of values with a pointer to each column, so get() yields a grid indexed
// [column][row]; column c starts at c * nrows, and values is never resized, so the pointers stay
// valid.
struct Grid {
    Grid(int ncols, int nrows) : values(static_cast<size_t>(ncols) * nrows), columns(ncols)
    {
        for (int c = 0; c < ncols; ++c)
            columns[c] = values.data() + static_cast<size_t>(c) * nrows;
    }
    double **get() { return columns.data(); }
    std::vector<double> values;
    std::vector<double *> columns;
};

} // namespace

// A zero-byte request still gets a distinct pointer by asking malloc for one byte; failure throws
// bad_alloc as the standard operator does.
void *operator new(std::size_t size)
{
    ++allocations;
    if (void *p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
// Both deletes free what the counting new took from malloc.
void operator delete(void *p) noexcept
{
    std::free(p);
}
void operator delete(void *p, std::size_t) noexcept
{
    std::free(p);
}

int main(int argc, char **argv)
{
    int size = 1000;
    int repeat = 10;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--size"))
            size = std::atoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--repeat"))
            repeat = std::atoi(argv[i + 1]);
    }
    if (size < 2 || repeat < 1) {
        std::fprintf(stderr, "usage: vis_refresh_bench [--size N>=2] [--repeat K>=1]\n");
        return 2;
    }

    // The headers are filled before the scene is set up on the altitude grid.
    morphologyHeader.ncols = size;
    morphologyHeader.nrows = size;
    morphologyHeader.cellsize = 10;
    morphologyHeader.NODATA_value = -9999;
    lastGridHeader = morphologyHeader;

    // A cone-shaped volcano, lava on a quarter of it.
    Grid altitude(size, size), thickness(size, size), temperature(size, size), solid(size, size);
    // d is the distance from the centre over the grid's side, so the summit stands at 2000 and a
    // corner at about 939; lava lies on the disk d < 0.25, at size 1000 a radius of 250 cells,
    // about 19.6 % of the grid.
    for (int c = 0; c < size; ++c) {
        for (int r = 0; r < size; ++r) {
            const double dx = c - size / 2.0, dy = r - size / 2.0;
            const double d = std::sqrt(dx * dx + dy * dy) / size;
            altitude.get()[c][r] = 2000 - 1500 * d;
            const bool lava = d < 0.25;
            thickness.get()[c][r] = lava ? 1.5 : 0;
            temperature.get()[c][r] = lava ? 1300 : 0;
            solid.get()[c][r] = lava ? 0.2 : 0;
        }
    }

    VaDiManager vadi;
    scene::setUpAfterLoad(vadi, altitude.get(), false, 1143, 1360, nullptr);

    std::vector<double> millis;
    long long allocated = 0;
    for (int k = 0; k < repeat; ++k) {
        const long long before = allocations.load();
        const auto start = std::chrono::steady_clock::now();
        scene::refreshLayer(vadi, scene::kLavaTemperature, temperature.get(), size, size);
        scene::refreshLayer(vadi, scene::kLavaThickness, thickness.get(), size, size);
        scene::refreshLayer(vadi, scene::kSolidifiedLava, solid.get(), size, size);
        const auto end = std::chrono::steady_clock::now();
        // The figure kept is the largest count of any single refresh.
        allocated = std::max(allocated, allocations.load() - before);
        millis.push_back(std::chrono::duration<double, std::milli>(end - start).count());
    }
    // Index size / 2 of the sorted times is the upper middle for an even repeat count: the sixth
    // of 10.
    std::sort(millis.begin(), millis.end());
    std::printf("grid %dx%d: one refresh %.2f ms (median of %d, best %.2f ms), %lld allocations\n", size,
                size, millis[millis.size() / 2], repeat, millis.front(), allocated);
    return 0;
}
