#pragma once

// Reads a movie back the way an outside player would, with ffprobe (Debian
// package ffmpeg); callers skip their movie checks when it is missing.

#include <QString>

struct MovieProbe {
    bool ok = false; // an Ogg file whose first video stream is Theora at 1 frame/s
    int width = 0;
    int height = 0;
    int frames = 0;
};

MovieProbe probeMovie(const QString &path);
bool haveFfprobe();
