#pragma once

// exp, atan and cbrt over arrays: out[i] = f(in[i]) for i < n (in and out may
// be the same array). Each result depends on its own input alone, whatever
// the batch it comes in, so the steps stay bit for bit the same however
// their values are grouped.
void expArray(const double *in, double *out, int n);
void atanArray(const double *in, double *out, int n);
void cbrtArray(const double *in, double *out, int n);
