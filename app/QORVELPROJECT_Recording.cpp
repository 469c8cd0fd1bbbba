// Screenshots and video recording of the main view. Pictures are captured in
// the GUI thread on the blink timer and queued in the movie writer; workers
// started on the video timer encode them. videoMutex keeps queuing and
// encoding apart; caMutex, where needed, is always taken first.

#include "app/QORVELPROJECT.h"

#include "app/QorvelProjectForm.h"
#include "recording/MovieWriterFailure.h"
#include "recording/ThreadVideo.h"
#include "sim/SyncObjects.h"
#include "vis/MovieCapture.h"
#include "vis/RenderManager.h"
#include "vis/SceneCapture.h"
#include "vis/VaDiManager.h"

#include <QVTKOpenGLNativeWidget.h>

#include <QDebug>
#include <QFile>
#include <QFileDialog>
#include <QTimer>
#include <QToolButton>

namespace {

QString askSaveName(QORVELPROJECT *window, const QString &caption, const QString &directory,
                    const QString &filter)
{
    if (window->saveFileNameProvider)
        return window->saveFileNameProvider(caption, filter);
    return QFileDialog::getSaveFileName(window, caption, directory, filter);
}

// Why a movie stopped being written, for the user.
QString writerFailure(const MovieCapture &movie)
{
    const QString path = QFile::decodeName(movie.path().c_str());
    switch (movie.failure()) {
    case MovieWriterFailure::CannotOpen:
        return QObject::tr("Cannot open %1 for writing.").arg(path);
    case MovieWriterFailure::DiskFull:
        return QObject::tr("The disk is full: %1 is incomplete.").arg(path);
    case MovieWriterFailure::SizeChanged:
        return QObject::tr("The size of the view changed: %1 is incomplete.").arg(path);
    default:
        return QObject::tr("%1 could not be written (%2).")
            .arg(path, QString::fromLatin1(movieWriterErrorName(movie.errorCode()).c_str()));
    }
}

} // namespace

vtkRenderWindow *QORVELPROJECT::shownRenderWindow() const
{
    if (vaDiManager) {
        RenderManager *render = vaDiManager->getRenderManager();
        return render->is3DMode ? render->getRenderWindow3d() : render->getRenderWindow2d();
    }
    return ui->qvtkWidget->renderWindow();
}

void QORVELPROJECT::takeAScreenShot()
{
    // The name is asked for before caMutex is taken: the dialog's event loop
    // delivers the simulation's queued reports, whose handlers take it.
    const QString name =
        askSaveName(this, tr("Save a screenshot"), QStringLiteral("/"), tr("Images (*.bmp)"));
    if (name.isEmpty())
        return;
    bool written = false;
    std::string reason;
    {
        SyncLocker lock(&caMutex);
        SceneCapture capture(shownRenderWindow());
        written = capture.writePicture(QFile::encodeName(name).toStdString(), PictureFormat::Bmp, reason);
    }
    if (!written)
        showError(tr("Errors in Saving Screenshot!"), tr("Cannot write %1.").arg(name));
}

void QORVELPROJECT::playVideo()
{
    if (movie) {
        const QString failure = finishRecording();
        if (!failure.isEmpty())
            showError(tr("Errors in Saving Video!"), failure);
        return;
    }
    const QString name =
        askSaveName(this, tr("Save Simulation Video"), QStringLiteral("./"), tr("OGV Video File (*.ogv)"));
    if (name.isEmpty())
        return;

    bool failed = false;
    {
        SyncLocker lock(&videoMutex);
        ui->actionVideo_recorder->setText(tr("Stop Recording"));
        // Every picture of a movie must have the same size.
        viewMinimumBeforeRecording = ui->qvtkWidget->minimumSize();
        ui->qvtkWidget->setFixedSize(ui->qvtkWidget->size());

        vtkRenderWindow *window = shownRenderWindow();
        double renderSeconds = 0;
        if (lastRenderSeconds(window, renderSeconds))
            qDebug() << "FPS" << 1.0 / renderSeconds;
        movie = new MovieCapture(window);
        failed = !movie->start(QFile::encodeName(name).toStdString(), 1);
        if (!failed) {
            connect(blinkTimer, &QTimer::timeout, this, &QORVELPROJECT::videoRecord);
            connect(videoTimer, &QTimer::timeout, this, &QORVELPROJECT::writeVideoOnFile);
            if (recordIndicator)
                recordIndicator->show();
        }
    }
    if (failed) {
        const QString failure = finishRecording();
        showError(tr("Errors in Saving Video!"), failure);
    }
}

void QORVELPROJECT::videoRecord()
{
    SyncLocker lock(&videoMutex);
    if (!movie)
        return;
    movie->queueFrame();
    if (recordIndicator)
        recordIndicator->setEnabled(!recordIndicator->isEnabled());
}

void QORVELPROJECT::writeVideoOnFile()
{
    if (!videoTriggerMutex.tryLock(100))
        return;
    releaseFinishedVideoWorkers();
    bool pending = false;
    {
        SyncLocker lock(&videoMutex);
        pending = movie && movie->hasQueuedFrames();
    }
    if (pending) {
        auto *worker = new ThreadVideo(movie->writer());
        // Only this window is touched: the worker may be gone when it runs.
        connect(
            worker, &QThread::finished, this, [this] { onVideoWorkerFinished(); }, Qt::QueuedConnection);
        videoWorkers.push_back(worker);
        worker->start(QThread::InheritPriority);
    }
    videoTriggerMutex.unlock();
}

void QORVELPROJECT::releaseFinishedVideoWorkers()
{
    for (auto it = videoWorkers.begin(); it != videoWorkers.end();) {
        if ((*it)->isFinished()) {
            (*it)->wait();
            delete *it;
            it = videoWorkers.erase(it);
        } else {
            ++it;
        }
    }
}

void QORVELPROJECT::onVideoWorkerFinished()
{
    releaseFinishedVideoWorkers();
    bool failed = false;
    {
        SyncLocker lock(&videoMutex);
        failed = movie && movie->failed();
    }
    // A failed movie discards every later picture: tell the user once and
    // stop rather than record into nothing.
    if (failed) {
        const QString failure = finishRecording();
        showError(tr("Errors in Saving Video!"), failure);
    }
}

void QORVELPROJECT::retargetVideoCapture()
{
    SyncLocker lock(&videoMutex);
    if (movie)
        movie->setWindow(shownRenderWindow());
}

QString QORVELPROJECT::finishRecording()
{
    if (!movie)
        return QString();
    {
        SyncLocker lock(&videoMutex);
        disconnect(blinkTimer, &QTimer::timeout, this, &QORVELPROJECT::videoRecord);
        disconnect(videoTimer, &QTimer::timeout, this, &QORVELPROJECT::writeVideoOnFile);
    }
    // The workers need videoMutex for their batch: wait for them without it.
    for (ThreadVideo *worker : videoWorkers) {
        worker->wait();
        delete worker;
    }
    videoWorkers.clear();

    QString failure;
    SyncLocker lock(&videoMutex);
    if (!movie->finish())
        failure = writerFailure(*movie);
    delete movie;
    movie = nullptr;

    ui->qvtkWidget->setMinimumSize(viewMinimumBeforeRecording);
    ui->qvtkWidget->setMaximumSize(maximumSize());
    if (recordIndicator) {
        recordIndicator->setEnabled(true);
        recordIndicator->hide();
    }
    ui->actionVideo_recorder->setText(tr("Video Recorder"));
    return failure;
}
