/*
 * Defines the four shared sync objects and a locker that, in ThreadSanitizer builds, reports each
 * QMutex lock, unlock and condition wait to the sanitizer through paired pre and post calls. In
 * other builds those hooks are empty functions. The two notify helpers take the mutex that pairs
 * with their condition before waking, so a waiter already waiting under that mutex cannot miss the
 * wake.
 */
#include "sim/SyncObjects.h"

#if defined(__SANITIZE_THREAD__)
// Either the GCC macro or the Clang feature test turns the annotations on.
#define QORVEL_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define QORVEL_TSAN 1
#endif
#endif

#ifdef QORVEL_TSAN
#include <sanitizer/tsan_interface.h>
#endif

QMutex caMutex;
QWaitCondition viewerUpdated;
QMutex pauseMutex;
QWaitCondition resumeCondition;

namespace {

#ifdef QORVEL_TSAN
void beforeLock(QMutex *m)
{
    __tsan_mutex_pre_lock(m, 0);
}
void afterLock(QMutex *m)
{
    __tsan_mutex_post_lock(m, 0, 0);
}
void beforeUnlock(QMutex *m)
{
    __tsan_mutex_pre_unlock(m, 0);
}
void afterUnlock(QMutex *m)
{
    __tsan_mutex_post_unlock(m, 0);
}
#else
void beforeLock(QMutex *) {}
void afterLock(QMutex *) {}
void beforeUnlock(QMutex *) {}
void afterUnlock(QMutex *) {}
#endif

} // namespace

#ifdef QORVEL_TSAN
void syncRelease(const void *token)
{
    __tsan_release(const_cast<void *>(token));
}
void syncAcquire(const void *token)
{
    __tsan_acquire(const_cast<void *>(token));
}
#else
void syncRelease(const void *) {}
void syncAcquire(const void *) {}
#endif

SyncLocker::SyncLocker(QMutex *mutex) : mutex_(mutex)
{
    relock();
}

SyncLocker::~SyncLocker()
{
    unlock();
}

void SyncLocker::relock()
{
    // relock and unlock do nothing when already in the wanted state, so the destructor unlocks
    // only if an explicit unlock has not already done so.
    if (locked_)
        return;
    beforeLock(mutex_);
    mutex_->lock();
    afterLock(mutex_);
    locked_ = true;
}

void SyncLocker::unlock()
{
    if (!locked_)
        return;
    beforeUnlock(mutex_);
    mutex_->unlock();
    afterUnlock(mutex_);
    locked_ = false;
}

bool SyncLocker::wait(QWaitCondition &condition, QDeadlineTimer deadline)
{
    // The wait releases and retakes the mutex inside Qt: describe both.
    beforeUnlock(mutex_);
    afterUnlock(mutex_);
    const bool woken = condition.wait(mutex_, deadline);
    beforeLock(mutex_);
    afterLock(mutex_);
    return woken;
}

void notifyViewerUpdated()
{
    SyncLocker lock(&caMutex);
    viewerUpdated.wakeAll();
}

void wakePausedSimulation()
{
    SyncLocker lock(&pauseMutex);
    resumeCondition.wakeAll();
}
