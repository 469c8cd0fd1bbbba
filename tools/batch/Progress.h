#pragma once

#include "core/ProgressLine.h"

#include <cstdio>

// Progress of a run on stderr: steps done (of the total when known), the
// simulated time and the rate.
class Progress {
public:
    Progress(FILE *stream, bool enabled, long long totalSteps);
    // Called after every step; cheap when nothing is due.
    void update(long long stepsDone, double simulatedSeconds);
    // The last state, ending the bar's line.
    void finish(long long stepsDone, double simulatedSeconds);

private:
    void draw(long long stepsDone, double simulatedSeconds);

    ProgressLine line_;
    long long totalSteps_; // -1 when unknown
};
