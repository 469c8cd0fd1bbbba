#pragma once

// Progress of a study on stderr: members done out of the total, members per
// hour and the time left, as a bar redrawn in place on a terminal and as a
// plain line every half minute otherwise (batch jobs' logs).

#include "core/ProgressLine.h"

#include <cstdint>
#include <cstdio>

namespace ensemble {

class EnsembleProgress {
public:
    // `noun` names what is counted ("members", "runs").
    // `inLog`: the seconds between lines when the stream is not a terminal.
    EnsembleProgress(FILE *stream, bool enabled, const char *noun = "members", double inLog = 30);
    // Cheap when nothing is due. `alreadyDone` members (a resumed study's)
    // do not count in the rate.
    void update(int64_t done, int64_t total);
    void setAlreadyDone(int64_t members) { alreadyDone_ = members; }
    // The last state, ending the bar's line.
    void finish(int64_t done, int64_t total);

private:
    void draw(int64_t done, int64_t total);

    ProgressLine line_;
    const char *noun_;
    int64_t alreadyDone_ = 0;
    int64_t lastDone_ = -1;
};

} // namespace ensemble
