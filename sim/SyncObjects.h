#pragma once

// Process-wide locks shared by the simulation thread and the GUI thread.
//
// caMutex guards the model, morphologyHeader, lastGridHeader and loadedFiles.
// It is not recursive: a GUI handler that already holds it must not call a
// SimThread operation that locks it (the get... accessors do not).
//
// viewerUpdated (used with caMutex): after each refresh report the simulation
// thread waits on it; the viewer's endUpdate handler draws, then locks
// caMutex, wakes all, unlocks. Taking caMutex makes the wake come after the
// wait has begun, so it cannot be lost.
//
// pauseMutex / resumeCondition: the paused run loop sleeps here. To resume:
// setPaused(false), then lock pauseMutex, resumeCondition.wakeAll(), unlock.
//
// Lock order: caMutex before pauseMutex is never needed; take pauseMutex only
// after releasing caMutex.

#include <QMutex>
#include <QWaitCondition>

extern QMutex caMutex;
extern QWaitCondition viewerUpdated;
extern QMutex pauseMutex;
extern QWaitCondition resumeCondition;

// The viewer's side of the refresh handshake (lock caMutex, wake, unlock).
void notifyViewerUpdated();
// The resume side of the pause handshake (lock pauseMutex, wake, unlock).
void wakePausedSimulation();
