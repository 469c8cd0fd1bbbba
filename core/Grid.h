#pragma once

// Grids are arrays of column pointers addressed grid[col][row]; row 0 is the
// northern edge (the first data line of an ASCII grid file).
//
// The columns of one grid share a single contiguous block, so a grid costs two
// allocations and a column walk stays in cache; callers still see plain
// column arrays.

#include <cstdint>

double **allocDoubleGrid(int ncols, int nrows);
int32_t **allocIntGrid(int ncols, int nrows);
unsigned char **allocCharGrid(int ncols, int nrows);

// Frees a grid made by one of the allocators; a null grid is ignored.
void freeGrid(double **grid, int ncols);
void freeGrid(int32_t **grid, int ncols);
void freeGrid(unsigned char **grid, int ncols);

void zeroGrid(double **grid, int ncols, int nrows);
void zeroGrid(unsigned char **grid, int ncols, int nrows);
void zeroGrid(int32_t **grid, int ncols, int nrows);

void copyGrid(double **dst, double **src, int ncols, int nrows);
// Columns colFrom <= c < colTo, rows rowFrom <= r < rowTo.
void copyGridWindow(double **dst, double **src, int colFrom, int colTo, int rowFrom, int rowTo);
void addGrids(double **dst, double **a, double **b, int ncols, int nrows);
