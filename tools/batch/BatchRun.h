#pragma once

// A run of qorvel-batch: the configuration loaded and stepped to its end
// (--steps N, or every emission over), with the saves, pictures and GeoTIFFs
// the options ask for, and the summary on stdout. Failures are told on
// stderr as they happen.

struct BatchOptions;

// The runner's exit status: 0; 1 when the configuration cannot be run or an
// output cannot be written; 130 or 143 when SIGINT or SIGTERM stopped it
// (after the final outputs and the summary).
int runBatch(const BatchOptions &options);
