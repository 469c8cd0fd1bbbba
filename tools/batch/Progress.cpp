#include "tools/batch/Progress.h"

#include <unistd.h>

#include <string>

Progress::Progress(FILE *stream, bool enabled, long long totalSteps)
    : stream_(stream), enabled_(enabled), terminal_(isatty(fileno(stream)) != 0), totalSteps_(totalSteps),
      start_(Clock::now()), lastDraw_(start_)
{
}

void Progress::update(long long stepsDone, double simulatedSeconds)
{
    if (!enabled_ || (stepsDone & 63) != 0)
        return;
    const auto now = Clock::now();
    const auto interval = terminal_ ? std::chrono::milliseconds(200) : std::chrono::seconds(5);
    if (now - lastDraw_ < interval)
        return;
    lastDraw_ = now;
    draw(stepsDone, simulatedSeconds);
}

void Progress::finish(long long stepsDone, double simulatedSeconds)
{
    if (!enabled_)
        return;
    draw(stepsDone, simulatedSeconds);
    if (terminal_)
        std::fputc('\n', stream_);
}

void Progress::draw(long long stepsDone, double simulatedSeconds)
{
    const double wall = std::chrono::duration<double>(Clock::now() - start_).count();
    const double rate = wall > 0 ? double(stepsDone) / wall : 0;
    std::string bar;
    if (totalSteps_ > 0) {
        constexpr int width = 30;
        const int filled = int(double(width) * double(stepsDone) / double(totalSteps_));
        bar = "[" + std::string(size_t(filled), '#') + std::string(size_t(width - filled), '.') + "] ";
    }
    std::string total = totalSteps_ >= 0 ? "/" + std::to_string(totalSteps_) : "";
    // Only integers and %.1f of plain values: no locale-dependent separators
    // matter here, the text is for people.
    std::fprintf(stream_, "%s%sstep %lld%s  simulated %.0f s  %.1f steps/s%s", terminal_ ? "\r" : "",
                 bar.c_str(), stepsDone, total.c_str(), simulatedSeconds, rate, terminal_ ? "   " : "\n");
    std::fflush(stream_);
}
