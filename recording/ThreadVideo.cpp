/*
 * Defines the two video mutexes and the worker's run, which encodes any queued frames under
 * videoMutex and then emits finish whenever a writer was given.
 */
#include "recording/ThreadVideo.h"

#include "recording/vtkOggVideoWriter.h"
#include "sim/SyncObjects.h"

QMutex videoMutex;
QMutex videoTriggerMutex;

ThreadVideo::ThreadVideo(vtkOggVideoWriter *videoWriter) : QThread(nullptr), writer(videoWriter) {}

void ThreadVideo::run()
{
    SyncLocker lock(&videoMutex);
    if (writer) {
        if (writer->hasPendingFrames())
            writer->writeBufferedFrames();
        emit finish();
    }
}
