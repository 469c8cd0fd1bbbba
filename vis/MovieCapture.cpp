/*
 * Grabs the window's picture into the writer's queue on queueFrame and encodes the queue on
 * encodeQueued. start must come first and finish last, and failure is read from the writer's error
 * code.
 */
#include "vis/MovieCapture.h"

#include "recording/vtkOggVideoWriter.h"

MovieCapture::MovieCapture(vtkRenderWindow *window)
    : capture(window), movieWriter(vtkSmartPointer<vtkOggVideoWriter>::New())
{
}

MovieCapture::~MovieCapture() = default;

bool MovieCapture::start(const std::string &path, int rate)
{
    moviePath = path;
    // The frame is queued before the writer is named and started; encodeQueued below then writes
    // it.
    movieWriter->addFrame(capture.grab());
    movieWriter->SetFileName(path.c_str());
    movieWriter->SetQuality(2);
    movieWriter->SetRate(rate);
    movieWriter->Start();
    return encodeQueued();
}

void MovieCapture::setWindow(vtkRenderWindow *window)
{
    capture.setWindow(window);
}

void MovieCapture::queueFrame()
{
    movieWriter->addFrame(capture.grab());
}

bool MovieCapture::hasQueuedFrames() const
{
    return movieWriter->hasPendingFrames();
}

bool MovieCapture::encodeQueued()
{
    movieWriter->writeBufferedFrames();
    return !failed();
}

bool MovieCapture::finish()
{
    // Frames still queued are written before End, or they would be missing from the file.
    if (movieWriter->hasPendingFrames())
        movieWriter->writeBufferedFrames();
    movieWriter->End();
    return !failed();
}

bool MovieCapture::failed() const
{
    // Any nonzero error code counts as a failure.
    return movieWriter->GetError() != 0;
}

MovieWriterFailure MovieCapture::failure() const
{
    return movieWriterFailure(errorCode());
}

unsigned long MovieCapture::errorCode() const
{
    return movieWriter->GetErrorCode();
}

vtkOggVideoWriter *MovieCapture::writer() const
{
    return movieWriter;
}
