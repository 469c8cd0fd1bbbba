#pragma once

// The worker that encodes the pictures queued in a movie writer, so that the
// colour conversion and the Theora encoding stay off the GUI thread.
//
// videoMutex guards the movie writer and the capture filter: the GUI thread
// holds it while it queues a picture or sets up and tears down a recording,
// a worker for a whole batch. videoTriggerMutex is taken (with a short
// try-lock) by the timer tick that starts workers. Where caMutex is taken
// too, it comes first: caMutex, then videoMutex.

#include <QMutex>
#include <QThread>

class vtkOggVideoWriter;

extern QMutex videoMutex;
extern QMutex videoTriggerMutex;

class ThreadVideo : public QThread {
    Q_OBJECT
public:
    // The writer is not owned; it must outlive the thread's run.
    explicit ThreadVideo(vtkOggVideoWriter *writer);

signals:
    // At the end of every batch, videoMutex still held.
    void finish();

protected:
    void run() override;

private:
    vtkOggVideoWriter *writer;
};
