#pragma once

// Process-wide locks shared by the simulation thread and the GUI thread.
//
// caMutex guards the model, morphologyHeader, lastGridHeader and loadedFiles.
// It is not recursive: a GUI handler that already holds it must not call a
// SimThread operation that locks it (the get... accessors do not).
//
// viewerUpdated (used with caMutex): after each refresh report the simulation
// thread waits on it; the viewer's endUpdate handler draws, then locks
// caMutex, wakes all, unlocks (notifyViewerUpdated). Taking caMutex makes the
// wake come after the wait has begun, so it cannot be lost.
//
// pauseMutex / resumeCondition: the paused run loop sleeps here. To resume:
// setPaused(false), then lock pauseMutex, resumeCondition.wakeAll(), unlock
// (wakePausedSimulation). Take pauseMutex only after releasing caMutex.

#include <QDeadlineTimer>
#include <QMutex>
#include <QWaitCondition>

extern QMutex caMutex;
extern QWaitCondition viewerUpdated;
extern QMutex pauseMutex;
extern QWaitCondition resumeCondition;

// The viewer's side of the refresh handshake.
void notifyViewerUpdated();
// The resume side of the pause handshake.
void wakePausedSimulation();

// Happens-before edges for ThreadSanitizer where Qt synchronises out of its
// sight (a thread's end seen through QThread::wait); no-ops in other builds.
void syncRelease(const void *token);
void syncAcquire(const void *token);

// A QMutexLocker that ThreadSanitizer can follow. QMutex locks and unlocks
// inside the uninstrumented Qt library, on futexes, so a sanitizer build sees
// no ordering between two threads that take the same QMutex and reports every
// guarded access as a race. In such a build this locker describes each lock,
// unlock and condition wait to the sanitizer; otherwise it is a plain locker.
// Code that wants its caMutex sections checked by TSan uses it.
class SyncLocker {
public:
    explicit SyncLocker(QMutex *mutex);
    ~SyncLocker();
    SyncLocker(const SyncLocker &) = delete;
    SyncLocker &operator=(const SyncLocker &) = delete;

    void unlock();
    void relock();
    // condition.wait on the held mutex; false when the deadline passed.
    bool wait(QWaitCondition &condition, QDeadlineTimer deadline = QDeadlineTimer(QDeadlineTimer::Forever));

private:
    QMutex *mutex_;
    bool locked_ = false;
};
