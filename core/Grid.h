#pragma once

// Grids are arrays of column pointers addressed grid[col][row]; row 0 is the
// northern edge (the first data line of an ASCII grid file).
//
// The columns of one grid share a single contiguous block, so a grid costs two
// allocations and a column walk stays in cache; callers still see plain
// column arrays.
//
// A new grid holds zeros, and a large one costs no memory until it is written:
// its block comes from pages the system hands out zeroed, so the grids of a
// large terrain that lava never reaches stay free. Code that fills grids
// writes only the values that change (see copyGridChanges) to keep it so.

#include <cstdint>

double **allocDoubleGrid(int ncols, int nrows);
int32_t **allocIntGrid(int ncols, int nrows);
float **allocFloatGrid(int ncols, int nrows);
unsigned char **allocCharGrid(int ncols, int nrows);

// For a grid that will be written whole (a terrain): large pages, where the
// system has them, cost one fault where small ones cost hundreds. Not for
// grids that stay mostly zero, whose untouched small pages cost nothing.
void adviseWholeGridUse(double **grid, int ncols, int nrows);

// Frees a grid made by one of the allocators; a null grid is ignored.
void freeGrid(double **grid, int ncols);
void freeGrid(int32_t **grid, int ncols);
void freeGrid(float **grid, int ncols);
void freeGrid(unsigned char **grid, int ncols);

void zeroGrid(double **grid, int ncols, int nrows);
void zeroGrid(unsigned char **grid, int ncols, int nrows);
void zeroGrid(int32_t **grid, int ncols, int nrows);

void copyGrid(double **dst, double **src, int ncols, int nrows);
// Copies src onto dst, writing only the blocks that differ: where both hold
// zeros, the pages of dst are read and never written.
void copyGridChanges(double **dst, double **src, int ncols, int nrows);
// Sets the cells of `box` (inclusive; an empty box does nothing) to zero, or
// to the values of src, writing only what changes.
void zeroGridBox(double **grid, int minCol, int maxCol, int minRow, int maxRow);
void copyGridBox(double **dst, double **src, int minCol, int maxCol, int minRow, int maxRow);
// Columns colFrom <= c < colTo, rows rowFrom <= r < rowTo.
void copyGridWindow(double **dst, double **src, int colFrom, int colTo, int rowFrom, int rowTo);
void addGrids(double **dst, double **a, double **b, int ncols, int nrows);
