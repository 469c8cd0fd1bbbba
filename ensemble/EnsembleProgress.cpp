/*
 * Formats and paces the study's progress text. update returns early when the line is disabled,
 * nothing changed for a log, or nothing is due; finish always draws and then ends the line. draw
 * derives the rate from the members finished in this run alone, derives the time left from that
 * rate, and hands the text and the done fraction to the ProgressLine.
 */
#include "ensemble/EnsembleProgress.h"

#include <string>

namespace ensemble {

namespace {

// "1 h 05 min", "4 min 10 s", "12 s".
std::string duration(double seconds)
{
    // Rounds to the nearest whole second first: 3929.6 s becomes 3930 s, which is 1 h and 330 s,
    // shown as "1 h 05 min".
    const long long s = (long long)(seconds + 0.5);
    char text[48];
    if (s >= 3600)
        std::snprintf(text, sizeof(text), "%lld h %02lld min", s / 3600, (s % 3600) / 60);
    else if (s >= 60)
        std::snprintf(text, sizeof(text), "%lld min %02lld s", s / 60, s % 60);
    else
        std::snprintf(text, sizeof(text), "%lld s", s);
    return text;
}

} // namespace

EnsembleProgress::EnsembleProgress(FILE *stream, bool enabled, const char *noun, double inLog)
    : line_(stream, enabled, std::chrono::milliseconds(250),
            std::chrono::duration_cast<ProgressLine::Interval>(std::chrono::duration<double>(inLog))),
      noun_(noun)
{
}

void EnsembleProgress::update(int64_t done, int64_t total)
{
    // A log gets a line only when something changed.
    if (!line_.enabled() || (!line_.terminal() && done == lastDone_) || !line_.due())
        return;
    draw(done, total);
}

void EnsembleProgress::finish(int64_t done, int64_t total)
{
    draw(done, total);
    line_.end();
}

void EnsembleProgress::draw(int64_t done, int64_t total)
{
    // Remembered so that update can skip log lines whose count has not moved.
    lastDone_ = done;
    const double wall = line_.elapsedSeconds();
    // Example: a resumed study with 40 already done, 50 done now and 1800 s of wall time ran 10
    // members, so 20 per hour; with 100 in total, 50 are left, 9000 s, shown as "2 h 30 min".
    const int64_t ranHere = done - alreadyDone_;
    const double perHour = wall > 0 && ranHere > 0 ? double(ranHere) * 3600.0 / wall : 0;
    std::string eta = "--";
    // "--" while no member has finished here yet and work remains; "0 s" once done reaches the
    // total.
    if (perHour > 0 && total > done)
        eta = duration(double(total - done) * 3600.0 / perHour);
    else if (total <= done)
        eta = "0 s";
    // Integers only: the text is for people and reads the same in every locale.
    char text[256];
    std::snprintf(text, sizeof text, "%s %lld/%lld  %lld per hour  %s left  (%s)", noun_, (long long)done,
                  (long long)total, (long long)(perHour + 0.5), eta.c_str(), duration(wall).c_str());
    // A fraction of -1 is passed when the total is 0 or less, so no division by zero happens.
    line_.show(total > 0 ? double(done) / double(total) : -1, text);
}

} // namespace ensemble
