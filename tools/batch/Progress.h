#pragma once

#include <chrono>
#include <cstdio>

// Progress of a run on stderr: a bar redrawn in place on a terminal, plain
// lines every few seconds otherwise (logs of servers and CI).
class Progress {
public:
    Progress(FILE *stream, bool enabled, long long totalSteps);
    // Called after every step; cheap when nothing is due.
    void update(long long stepsDone, double simulatedSeconds);
    // The last state, ending the bar's line.
    void finish(long long stepsDone, double simulatedSeconds);

private:
    void draw(long long stepsDone, double simulatedSeconds);

    using Clock = std::chrono::steady_clock;
    FILE *stream_;
    bool enabled_;
    bool terminal_;
    long long totalSteps_; // -1 when unknown
    Clock::time_point start_;
    Clock::time_point lastDraw_;
};
