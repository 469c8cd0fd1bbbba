/*
 * Draws one progress line on a stream. On a terminal each show returns to the start of the line
 * with '\r' and overwrites it; elsewhere each show prints its own line. due() limits how often
 * callers redraw, using an interval picked once at construction by whether the stream is a
 * terminal.
 */
#include "core/ProgressLine.h"

#include <unistd.h>

ProgressLine::ProgressLine(FILE *stream, bool enabled, Interval onTerminal, Interval inLog)
    : stream_(stream), enabled_(enabled), terminal_(isatty(fileno(stream)) != 0),
      interval_(terminal_ ? onTerminal : inLog), start_(Clock::now()), lastDraw_(start_)
{
}

bool ProgressLine::due()
{
    const auto now = Clock::now();
    // lastDraw_ starts at construction, so the first redraw is due only after one full interval; a
    // disabled line is never due.
    if (!enabled_ || now - lastDraw_ < interval_)
        return false;
    lastDraw_ = now;
    return true;
}

void ProgressLine::show(double fraction, const std::string &text)
{
    if (!enabled_)
        return;
    std::string bar;
    if (fraction >= 0) {
        constexpr int width = 30;
        // For example, a fraction of 0.5 fills 15 of the 30 places with '#' and the other 15 with
        // '.'.
        const int filled = int(double(width) * fraction);
        bar = "[" + std::string(size_t(filled), '#') + std::string(size_t(width - filled), '.') + "] ";
    }
    // On a terminal, three trailing spaces blank up to three leftover characters of a longer
    // previous text.
    std::fprintf(stream_, "%s%s%s%s", terminal_ ? "\r" : "", bar.c_str(), text.c_str(),
                 terminal_ ? "   " : "\n");
    std::fflush(stream_);
}

void ProgressLine::end()
{
    if (enabled_ && terminal_)
        std::fputc('\n', stream_);
}

double ProgressLine::elapsedSeconds() const
{
    return std::chrono::duration<double>(Clock::now() - start_).count();
}
