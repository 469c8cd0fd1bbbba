/*
 * Allocates, frees, clears and copies column grids whose columns all point into one calloc'd
 * block, so grid[0] is the block's start and bulk operations run over one contiguous span of
 * ncols*nrows cells. Each allocator hands back two allocations, freed together by freeGrid through
 * grid[0]. The copy and zero helpers compare before they write, so pages that already hold the
 * wanted values are never dirtied. adviseWholeGridUse only asks for large pages over the whole
 * pages inside the block.
 */
#include "core/Grid.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include <sys/mman.h>
#include <unistd.h>

namespace {

// calloc gives a large block straight from fresh zero pages without writing
// it, where new + memset would touch every page.
template <typename T> T **allocGrid(int ncols, int nrows)
{
    // At least one pointer slot, so grid[0] exists to hold the block even when ncols is zero or
    // negative.
    T **grid = new T *[ncols > 0 ? ncols : 1];
    const size_t cells = size_t(ncols > 0 ? ncols : 0) * size_t(nrows > 0 ? nrows : 0);
    // A zero-cell grid still asks for one element, so a successful call always yields a block for
    // freeGrid to release.
    T *block = static_cast<T *>(std::calloc(cells > 0 ? cells : 1, sizeof(T)));
    if (!block) {
        delete[] grid;
        throw std::bad_alloc();
    }
    for (int c = 0; c < ncols; ++c)
        grid[c] = block + size_t(c) * size_t(nrows);
    if (ncols <= 0)
        grid[0] = block; // keep the block reachable for freeGrid
    return grid;
}

template <typename T> void freeGridImpl(T **grid)
{
    if (!grid)
        return;
    // Column 0 starts at offset 0 of the block, so grid[0] is the pointer calloc returned.
    std::free(grid[0]);
    delete[] grid;
}

template <typename T> void zeroGridImpl(T **grid, int ncols, int nrows)
{
    // One memset over the shared block clears every column at once.
    if (ncols > 0 && nrows > 0)
        std::memset(grid[0], 0, sizeof(T) * size_t(ncols) * size_t(nrows));
}

} // namespace

double **allocDoubleGrid(int ncols, int nrows)
{
    return allocGrid<double>(ncols, nrows);
}
int32_t **allocIntGrid(int ncols, int nrows)
{
    return allocGrid<int32_t>(ncols, nrows);
}
float **allocFloatGrid(int ncols, int nrows)
{
    return allocGrid<float>(ncols, nrows);
}
unsigned char **allocCharGrid(int ncols, int nrows)
{
    return allocGrid<unsigned char>(ncols, nrows);
}

void adviseWholeGridUse(double **grid, int ncols, int nrows)
{
#ifdef MADV_HUGEPAGE
    if (!grid || ncols <= 0 || nrows <= 0)
        return;
    // madvise needs a page-aligned start, so the range is shrunk inward to whole pages: with
    // 4096-byte pages, begin 5000 and end 20000 give first 8192 and last 16384, advising 8192
    // bytes; a block inside a single page advises nothing.
    const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
    const uintptr_t begin = uintptr_t(grid[0]);
    const uintptr_t end = begin + sizeof(double) * size_t(ncols) * size_t(nrows);
    const uintptr_t first = (begin + page - 1) / page * page;
    const uintptr_t last = end / page * page;
    if (last > first)
        madvise(reinterpret_cast<void *>(first), last - first,
                MADV_HUGEPAGE); // advice only: failure is harmless
#else
    (void)grid;
    (void)ncols;
    (void)nrows;
#endif
}

void freeGrid(double **grid, int)
{
    freeGridImpl(grid);
}
void freeGrid(int32_t **grid, int)
{
    freeGridImpl(grid);
}
void freeGrid(float **grid, int)
{
    freeGridImpl(grid);
}
void freeGrid(unsigned char **grid, int)
{
    freeGridImpl(grid);
}

void zeroGrid(double **grid, int ncols, int nrows)
{
    zeroGridImpl(grid, ncols, nrows);
}
void zeroGrid(unsigned char **grid, int ncols, int nrows)
{
    zeroGridImpl(grid, ncols, nrows);
}
void zeroGrid(int32_t **grid, int ncols, int nrows)
{
    zeroGridImpl(grid, ncols, nrows);
}

void copyGrid(double **dst, double **src, int ncols, int nrows)
{
    if (ncols > 0 && nrows > 0)
        std::memcpy(dst[0], src[0], sizeof(double) * size_t(ncols) * size_t(nrows));
}

void copyGridChanges(double **dst, double **src, int ncols, int nrows)
{
    if (ncols <= 0 || nrows <= 0)
        return;
    // A page of doubles at a time: the unit in which untouched memory stays free.
    constexpr size_t kBlock = 512;
    const size_t cells = size_t(ncols) * size_t(nrows);
    double *to = dst[0];
    const double *from = src[0];
    // Comparing before copying keeps equal blocks, such as zeros over zeros, read-only; the last
    // block is shorter when cells is not a multiple of 512.
    for (size_t i = 0; i < cells; i += kBlock) {
        const size_t n = std::min(kBlock, cells - i);
        if (std::memcmp(to + i, from + i, n * sizeof(double)) != 0)
            std::memcpy(to + i, from + i, n * sizeof(double));
    }
}

void zeroGridBox(double **grid, int minCol, int maxCol, int minRow, int maxRow)
{
    if (minRow > maxRow)
        return;
    const size_t rows = static_cast<size_t>(maxRow - minRow) + 1;
    for (int c = minCol; c <= maxCol; ++c) {
        double *column = grid[c] + minRow;
        for (size_t r = 0; r < rows; ++r)
            if (column[r] != 0 || std::signbit(column[r]))
                column[r] = 0;
    }
}

void copyGridBox(double **dst, double **src, int minCol, int maxCol, int minRow, int maxRow)
{
    if (minRow > maxRow)
        return;
    // Each column's stretch of rows is compared and copied as one span, since rows of a column are
    // contiguous.
    const size_t bytes = sizeof(double) * size_t(maxRow - minRow + 1);
    for (int c = minCol; c <= maxCol; ++c)
        if (std::memcmp(dst[c] + minRow, src[c] + minRow, bytes) != 0)
            std::memcpy(dst[c] + minRow, src[c] + minRow, bytes);
}

void copyGridWindow(double **dst, double **src, int colFrom, int colTo, int rowFrom, int rowTo)
{
    // Half-open ranges: equal rowFrom and rowTo copy nothing; an empty column range makes the loop
    // do nothing.
    if (rowTo <= rowFrom)
        return;
    for (int c = colFrom; c < colTo; ++c)
        std::memcpy(dst[c] + rowFrom, src[c] + rowFrom, sizeof(double) * size_t(rowTo - rowFrom));
}

void addGrids(double **dst, double **a, double **b, int ncols, int nrows)
{
    // Works cell by cell, so dst may be the same grid as a or b.
    for (int c = 0; c < ncols; ++c)
        for (int r = 0; r < nrows; ++r)
            dst[c][r] = a[c][r] + b[c][r];
}
