#include "app/WorkInBackground.h"

#include <QApplication>
#include <QEventLoop>
#include <QProgressDialog>

#include <atomic>
#include <thread>

void runWithProgress(QWidget *parent, const QString &label, const std::function<void()> &work)
{
    QProgressDialog progress(label, QString(), 0, 0, parent);
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(300);
    // Starts the clock: without a value the dialog never shows itself.
    progress.setValue(0);
    QApplication::setOverrideCursor(Qt::BusyCursor);
    std::atomic<bool> done{false};
    std::thread worker([&] {
        work();
        done = true;
        // Wakes the wait below.
        QMetaObject::invokeMethod(
            qApp, [] {}, Qt::QueuedConnection);
    });
    // Events are served one wait at a time rather than in a nested event
    // loop, which an earlier request to quit would end at once.
    while (!done)
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::WaitForMoreEvents);
    worker.join();
    QApplication::restoreOverrideCursor();
    progress.reset();
}
