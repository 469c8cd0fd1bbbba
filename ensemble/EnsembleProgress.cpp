#include "ensemble/EnsembleProgress.h"

#include <unistd.h>

#include <string>

namespace ensemble {

namespace {

// "1 h 05 min", "4 min 10 s", "12 s".
std::string duration(double seconds)
{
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

EnsembleProgress::EnsembleProgress(FILE *stream, bool enabled, const char *noun)
    : stream_(stream), noun_(noun), enabled_(enabled), terminal_(isatty(fileno(stream)) != 0),
      start_(Clock::now()), lastDraw_(start_)
{
}

void EnsembleProgress::update(int64_t done, int64_t total)
{
    if (!enabled_)
        return;
    const auto now = Clock::now();
    const auto interval = terminal_ ? std::chrono::milliseconds(250) : std::chrono::seconds(30);
    if (now - lastDraw_ < interval || (!terminal_ && done == lastDone_))
        return;
    lastDraw_ = now;
    draw(done, total);
}

void EnsembleProgress::finish(int64_t done, int64_t total)
{
    if (!enabled_)
        return;
    draw(done, total);
    if (terminal_)
        std::fputc('\n', stream_);
}

void EnsembleProgress::draw(int64_t done, int64_t total)
{
    lastDone_ = done;
    const double wall = std::chrono::duration<double>(Clock::now() - start_).count();
    const int64_t ranHere = done - alreadyDone_;
    const double perHour = wall > 0 && ranHere > 0 ? double(ranHere) * 3600.0 / wall : 0;
    std::string eta = "--";
    if (perHour > 0 && total > done)
        eta = duration(double(total - done) * 3600.0 / perHour);
    else if (total <= done)
        eta = "0 s";
    std::string bar;
    if (total > 0) {
        constexpr int width = 30;
        const int filled = int(double(width) * double(done) / double(total));
        bar = "[" + std::string(size_t(filled), '#') + std::string(size_t(width - filled), '.') + "] ";
    }
    // Integers only: the text is for people and reads the same in every locale.
    std::fprintf(stream_, "%s%s%s %lld/%lld  %lld per hour  %s left  (%s)%s", terminal_ ? "\r" : "",
                 bar.c_str(), noun_, (long long)done, (long long)total, (long long)(perHour + 0.5),
                 eta.c_str(), duration(wall).c_str(), terminal_ ? "   " : "\n");
    std::fflush(stream_);
}

} // namespace ensemble
