#pragma once

// Pictures of a headless run: the scene the desktop application shows (the 3D
// view or the 2D map, built by the same visualisation code) rendered into an
// offscreen window, encoded as an Ogg/Theora movie with the application's
// movie writer, or written as one BMP/PNG picture. Needs OpenGL through an X
// display (Xvfb on a server); without one, open() fails with a message
// instead of rendering.

#include <memory>
#include <string>

class CAModel;

struct PictureSettings {
    bool view2d = false;
    int width = 800;
    int height = 600;
};

class MovieRecorder {
public:
    MovieRecorder();
    ~MovieRecorder();
    MovieRecorder(const MovieRecorder &) = delete;
    MovieRecorder &operator=(const MovieRecorder &) = delete;

    // Builds the scene from the loaded model, as the application does after a load.
    bool open(const CAModel &model, const PictureSettings &settings, std::string &error);

    // Queues the current state as the next frame of the movie at path and
    // encodes it; the first call starts the movie.
    bool addFrame(const CAModel &model, const std::string &path, std::string &error);
    // Encodes the last frame and closes the movie; nothing when none was started.
    bool finishMovie(std::string &error);

    // The current state as a BMP or PNG picture (chosen by the extension).
    bool snapshot(const CAModel &model, const std::string &path, std::string &error);

private:
    struct Scene;
    std::unique_ptr<Scene> scene;
};

// True when a movie frame falls on the step that took the simulated time from
// before to after: every step when every is 0, else each time a multiple of
// every is passed.
bool movieFrameDue(double before, double after, double every);
