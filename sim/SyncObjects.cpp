#include "sim/SyncObjects.h"

QMutex caMutex;
QWaitCondition viewerUpdated;
QMutex pauseMutex;
QWaitCondition resumeCondition;

void notifyViewerUpdated()
{
    QMutexLocker lock(&caMutex);
    viewerUpdated.wakeAll();
}

void wakePausedSimulation()
{
    QMutexLocker lock(&pauseMutex);
    resumeCondition.wakeAll();
}
