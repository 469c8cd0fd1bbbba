#pragma once

// A movie of a render window: each frame is the window's picture, queued in
// the Ogg/Theora writer and encoded later, in the caller's thread (the
// runner) or in workers' (the window's recording, see ThreadVideo). The
// capture has no lock of its own: callers keep queuing and encoding apart.

#include "recording/MovieWriterFailure.h"
#include "vis/SceneCapture.h"

#include <vtkSmartPointer.h>

#include <string>

class vtkOggVideoWriter;
class vtkRenderWindow;

class MovieCapture {
public:
    explicit MovieCapture(vtkRenderWindow *window);
    ~MovieCapture();
    MovieCapture(const MovieCapture &) = delete;
    MovieCapture &operator=(const MovieCapture &) = delete;

    // Queues the window's picture as the first frame and starts the movie at
    // path, `rate` frames a second. The first frame is encoded at once, so
    // that a path that cannot be written is told now: false then.
    bool start(const std::string &path, int rate);

    // Later frames come from another window (the 3D/2D switch).
    void setWindow(vtkRenderWindow *window);

    // Queues the window's picture as the next frame.
    void queueFrame();
    bool hasQueuedFrames() const;
    // Encodes the queued frames; false when the movie has failed.
    bool encodeQueued();

    // Encodes what is still queued and closes the file; false when the movie
    // is incomplete.
    bool finish();

    bool failed() const;
    MovieWriterFailure failure() const;
    unsigned long errorCode() const;
    const std::string &path() const { return moviePath; }

    // For the workers that encode the queue.
    vtkOggVideoWriter *writer() const;

private:
    SceneCapture capture;
    vtkSmartPointer<vtkOggVideoWriter> movieWriter;
    std::string moviePath;
};
