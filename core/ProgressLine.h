#pragma once

// One line of progress on a stream (stderr): a bar redrawn in place on a
// terminal, a plain line now and then otherwise (the logs of batch jobs and
// CI). What the line says is its user's; the drawing is shared.

#include <chrono>
#include <cstdio>
#include <string>

class ProgressLine {
public:
    using Interval = std::chrono::milliseconds;
    // Redrawn at most every `onTerminal` on a terminal, every `inLog` otherwise.
    ProgressLine(FILE *stream, bool enabled, Interval onTerminal, Interval inLog);

    bool enabled() const { return enabled_; }
    bool terminal() const { return terminal_; }
    // Whether a redraw is due; if so, the time of this one is taken as drawn.
    bool due();
    // `text` after a bar filled to `fraction` (no bar when it is negative).
    void show(double fraction, const std::string &text);
    // Ends the bar's line.
    void end();
    double elapsedSeconds() const;

private:
    using Clock = std::chrono::steady_clock;
    FILE *stream_;
    bool enabled_;
    bool terminal_;
    Interval interval_;
    Clock::time_point start_;
    Clock::time_point lastDraw_;
};
