#pragma once

// The 3x3 neighbourhood of a cell as cell ids in row-major order (north-west,
// north, north-east, west, centre, east, south-west, south, south-east), -1
// where the neighbour lies outside the grid.
void neighbourhoodIds(int cellId, int ncols, int nrows, int out[9]);
