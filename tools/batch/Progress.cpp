#include "tools/batch/Progress.h"

#include <string>

Progress::Progress(FILE *stream, bool enabled, long long totalSteps)
    : line_(stream, enabled, std::chrono::milliseconds(200), std::chrono::seconds(5)), totalSteps_(totalSteps)
{
}

void Progress::update(long long stepsDone, double simulatedSeconds)
{
    if (!line_.enabled() || (stepsDone & 63) != 0 || !line_.due())
        return;
    draw(stepsDone, simulatedSeconds);
}

void Progress::finish(long long stepsDone, double simulatedSeconds)
{
    draw(stepsDone, simulatedSeconds);
    line_.end();
}

void Progress::draw(long long stepsDone, double simulatedSeconds)
{
    const double wall = line_.elapsedSeconds();
    const double rate = wall > 0 ? double(stepsDone) / wall : 0;
    const std::string total = totalSteps_ >= 0 ? "/" + std::to_string(totalSteps_) : "";
    // Only integers and %.1f of plain values: no locale-dependent separators
    // matter here, the text is for people.
    char text[512]; // a simulated time of 1e308 s is 309 digits
    std::snprintf(text, sizeof text, "step %lld%s  simulated %.0f s  %.1f steps/s", stepsDone, total.c_str(),
                  simulatedSeconds, rate);
    line_.show(totalSteps_ > 0 ? double(stepsDone) / double(totalSteps_) : -1, text);
}
