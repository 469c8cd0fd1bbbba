// Quitting ends the process with status 0 whatever the window is doing. Each
// case runs this executable again in a child mode that starts the window the
// way the program's main does, reaches its state, triggers Exit as a user
// would and returns from main; the parent judges how the process ended.

#include "MovieProbe.h"
#include "WindowHarness.h"

#include "app/ObjectsInitialization.h"
#include "sim/SimThread.h"
#include "sim/SyncObjects.h"

#include <QVTKOpenGLNativeWidget.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QSurfaceFormat>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <cstdio>

namespace {

const char *const kChildMode = "--quit-in";
const int kChildLimitMs = 30000;

int childFailure(const char *why)
{
    std::fprintf(stderr, "child: %s\n", why);
    return 3;
}

// The child: the program's start-up and end (see app/main.cpp), with the file
// dialogs answered and error boxes printed instead of shown.
int quitIn(const QString &state, const QString &video)
{
    ObjectsInitialization startUp(0);
    QORVELPROJECT *window = startUp.getMainWindow();
    Ui::QORVELPROJECTClass *ui = window->form();
    bool reported = false;
    window->errorReporter = [&reported](const QString &text, const QString &detail) {
        std::fprintf(stderr, "child: error box %s %s\n", qPrintable(text), qPrintable(detail));
        reported = true;
    };
    window->openFileNameProvider = [](const QString &, const QString &) {
        return exampleFile("ramp/ramp_000000000000.cfg");
    };
    window->saveFileNameProvider = [video](const QString &, const QString &) { return video; };

    SimThread *thread = nullptr;
    if (state != "idle") {
        ui->actionLoadConfiguration->trigger();
        thread = window->simulation();
        if (!thread || !thread->isModelComplete())
            return childFailure("the configuration did not load");
        thread->setRefreshPause(10);
        ui->actionRunSimulation->trigger();
        const auto stepped = [thread] {
            SyncLocker lock(&caMutex);
            return thread->getModel().currentStep > 2;
        };
        if (!QTest::qWaitFor(stepped, 20000))
            return childFailure("the run did not step");
    }
    if (state == "paused") {
        ui->actionPauseSimulation->trigger();
        // The thread ends the refresh it is in, then sleeps in its pause.
        QTest::qWait(300);
    } else if (state == "recording") {
        ui->actionVideo_recorder->trigger();
        if (!window->isRecording())
            return childFailure("the recording did not start");
        QTest::qWait(1600); // a couple of captures
    }

    // Outside the branch: the slot reads it while the event loop runs.
    bool exited = false;
    if (state == "waiting") {
        // A report is being delivered: the thread has sent it and waits for the
        // window's answer, which comes with the group's last report. Reports
        // still queued when the event loop ends are never delivered; dropping
        // them here makes the quit always leave the answer unsent rather than
        // leave it to how the reports happened to be batched.
        QObject::connect(
            thread, &SimThread::update, window,
            [&exited, window, ui] {
                if (exited)
                    return;
                exited = true;
                ui->actionExit->trigger();
                QCoreApplication::removePostedEvents(window, QEvent::MetaCall);
            },
            Qt::QueuedConnection);
    } else {
        QTimer::singleShot(0, ui->actionExit, &QAction::trigger);
    }
    const int status = QApplication::exec();
    // Nothing after the event loop stops them in the program: a thread left
    // running would be cut wherever it was when the process ends.
    if (window->simulation() && window->simulation()->isRunning())
        return childFailure("the simulation thread outlived the event loop");
    if (window->isRecording() || window->videoWorkerCount() != 0)
        return childFailure("the recording outlived the event loop");
    return reported ? 2 : status;
}

} // namespace

class QuitTest : public QObject {
    Q_OBJECT

private slots:
    void exitEndsTheProcessWithStatusZero_data();
    void exitEndsTheProcessWithStatusZero();
};

void QuitTest::exitEndsTheProcessWithStatusZero_data()
{
    QTest::addColumn<QString>("state");
    for (const char *state : {"idle", "paused", "running", "waiting", "recording"})
        QTest::newRow(state) << QString(state);
}

void QuitTest::exitEndsTheProcessWithStatusZero()
{
    QFETCH(QString, state);
    QTemporaryDir scratch;
    QVERIFY(scratch.isValid());
    const QString video = scratch.filePath("quit.ogv");

    QProcess child;
    child.setProcessChannelMode(QProcess::MergedChannels);
    QElapsedTimer clock;
    clock.start();
    child.start(QCoreApplication::applicationFilePath(), {kChildMode, state, video});
    QVERIFY(child.waitForStarted());
    const bool ended = child.waitForFinished(kChildLimitMs);
    if (!ended) {
        child.kill();
        child.waitForFinished();
    }
    // The end of the output says where a child stopped.
    const QString output = QString::fromLocal8Bit(child.readAll().right(3000));
    QVERIFY2(ended, qPrintable("still running after 30 s\n" + output));
    QVERIFY2(child.exitStatus() == QProcess::NormalExit, qPrintable("crashed\n" + output));
    QVERIFY2(child.exitCode() == 0, qPrintable(QString("exit code %1\n").arg(child.exitCode()) + output));
    qInfo("%s: ended after %lld ms", qPrintable(state), static_cast<long long>(clock.elapsed()));

    if (state != "recording")
        return;
    if (!haveFfprobe())
        QSKIP("ffprobe is not installed (Debian package ffmpeg)");
    const MovieProbe probe = probeMovie(video);
    QVERIFY2(probe.ok, "not an Ogg file with a Theora stream");
    QVERIFY2(probe.frames >= 1, qPrintable(QString::number(probe.frames)));
}

int main(int argc, char **argv)
{
    QSurfaceFormat::setDefaultFormat(QVTKOpenGLNativeWidget::defaultFormat());
    QApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    if (arguments.size() == 4 && arguments[1] == QLatin1String(kChildMode))
        return quitIn(arguments[2], arguments[3]);
    QuitTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "quit_test.moc"
