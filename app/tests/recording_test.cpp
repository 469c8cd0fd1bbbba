// Screenshots and video recording of the main view, driven through the
// window's commands with the save dialogs answered by the harness. Movies are
// read back with ffprobe; those checks skip without it.

#include "MovieProbe.h"
#include "WindowHarness.h"

#include "recording/ThreadVideo.h"
#include "sim/SimThread.h"
#include "sim/SyncObjects.h"
#include "vis/AbstractSubStateLayer.h"
#include "vis/LayerManager.h"
#include "vis/RenderManager.h"
#include "vis/SubStateData.h"
#include "vis/VaDiManager.h"

#include <QVTKOpenGLNativeWidget.h>
#include <vtkRenderWindow.h>

#include <QApplication>
#include <QEvent>
#include <QFileInfo>
#include <QImage>
#include <QSurfaceFormat>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

namespace {

// Counts the record indicator's blinks: one per captured picture.
class BlinkCounter : public QObject {
public:
    // Counting starts only once the filter is installed, so the counter has to be built before the
    // recording starts or it misses the first blinks.
    explicit BlinkCounter(QWidget *watched) { watched->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        // Each change of the indicator's enabled state arrives here as one EnabledChange event,
        // and the count simply adds them up.
        if (event->type() == QEvent::EnabledChange)
            ++count;
        // Returning false lets the event still reach the indicator, so it keeps blinking as it
        // would without the counter.
        return false;
    }
};

} // namespace

class RecordingTest : public QObject {
    Q_OBJECT

private:
    // Built in init and destroyed in cleanup, so each test gets its own main window and answer
    // queues.
    std::unique_ptr<WindowHarness> h;
    // One directory serves the whole test object, so files written by earlier tests are still in
    // it; tests that check for new files compare against a listing taken first.
    QTemporaryDir scratch;

    // These accessors go through the current harness and are valid only between init and cleanup.
    QORVELPROJECT *window() const { return h->window(); }
    QVTKOpenGLNativeWidget *view() const { return h->ui()->qvtkWidget; }
    void loadAndRunRamp();
    void startRecording(const QString &path);
    void verifyIdle();

private slots:
    void init();
    void cleanup();

    void screenshotIsABmpOfTheShownView_data();
    void screenshotIsABmpOfTheShownView();
    void screenshotAsksForTheNameWithoutHoldingTheModelLock();
    void screenshotFailuresAndCancelLeaveNoFile();
    void recordingSpansTicksAndFollowsTheViewSwitch();
    void stopRightAfterStartGivesOneFrameAndCancelChangesNothing();
    void unwritableMovieIsReportedOnceAndReturnsToIdle_data();
    void unwritableMovieIsReportedOnceAndReturnsToIdle();
    void quittingWhileRecordingFinishesTheFile();
};

void RecordingTest::init()
{
    QVERIFY(scratch.isValid());
    h = std::make_unique<WindowHarness>();
}

void RecordingTest::cleanup()
{
    h.reset();
}

// Because QVERIFY2 returns only from this helper, the calling test carries on after a failed load,
// but the failure is already recorded.
void RecordingTest::loadAndRunRamp()
{
    h->chooseFile(exampleFile("ramp/ramp_000000000000.cfg"), &QORVELPROJECT::loadConfiguration);
    QVERIFY2(h->errors.isEmpty(), qPrintable(h->errors.join('\n')));
    // Set before runSimulation so the run starts with the harness's refresh setting.
    h->fastRefresh();
    window()->runSimulation();
}

// The save dialog is answered with the given path, and playVideo is the command that toggles
// recording on and off.
void RecordingTest::startRecording(const QString &path)
{
    h->chooseFile(path, &QORVELPROJECT::playVideo);
    QVERIFY2(h->errors.isEmpty(), qPrintable(h->errors.join('\n')));
    QVERIFY(window()->isRecording());
    QCOMPARE(h->ui()->actionVideo_recorder->text(), QString("Stop Recording"));
    QVERIFY(window()->getRecordIndicator()->isVisible());
    // Minimum and maximum both equal to the current size pin the view, so the window cannot resize
    // it while a movie is being written.
    QCOMPARE(view()->minimumSize(), view()->size());
    QCOMPARE(view()->maximumSize(), view()->size());
}

void RecordingTest::verifyIdle()
{
    QVERIFY(!window()->isRecording());
    QCOMPARE(h->ui()->actionVideo_recorder->text(), QString("Video Recorder"));
    QVERIFY(window()->getRecordIndicator()->isHidden());
    // The view's maximum goes back to the window's, and its minimum no longer matches its size, so
    // it is not pinned any more.
    QCOMPARE(view()->maximumSize(), window()->maximumSize());
    QVERIFY(view()->minimumSize() != view()->size());
    // No encoding worker may be left running once recording is idle.
    QCOMPARE(window()->videoWorkerCount(), std::size_t(0));
}

void RecordingTest::screenshotIsABmpOfTheShownView_data()
{
    QTest::addColumn<bool>("twoD");
    QTest::newRow("3d") << false;
    QTest::newRow("2d") << true;
}

void RecordingTest::screenshotIsABmpOfTheShownView()
{
    QFETCH(bool, twoD);
    loadAndRunRamp();
    if (twoD)
        window()->swapToDueDTreD();
    // Gives the view time to draw after the load or the view switch, so the capture is not of an
    // empty buffer.
    QTest::qWait(300);
    const QString path = scratch.filePath("shot.bmp");
    h->chooseFile(path, &QORVELPROJECT::takeAScreenShot);
    QVERIFY2(h->errors.isEmpty(), qPrintable(h->errors.join('\n')));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // A BMP file starts with the two bytes "BM".
    QCOMPARE(file.read(2), QByteArray("BM"));
    const QImage picture(path, "BMP");
    QVERIFY(!picture.isNull());
    const int *size = view()->renderWindow()->GetSize();
    QCOMPARE(picture.size(), QSize(size[0], size[1]));
    // The picture is in physical pixels, so on a scaled screen it is the widget size times the
    // device pixel ratio.
    QCOMPARE(picture.size(), view()->size() * view()->devicePixelRatioF());
    // Not an empty buffer: the terrain (3D) or the map (2D) is in it.
    int lit = 0;
    // Only one pixel in sixteen is sampled (every fourth column of every fourth row); more than
    // 100 of them brighter than grey 40 counts as a drawn scene.
    for (int y = 0; y < picture.height(); y += 4)
        for (int x = 0; x < picture.width(); x += 4)
            lit += qGray(picture.pixel(x, y)) > 40;
    QVERIFY2(lit > 100, qPrintable(QString::number(lit)));
}

void RecordingTest::screenshotAsksForTheNameWithoutHoldingTheModelLock()
{
    loadAndRunRamp();
    bool lockWasFree = false;
    QString asked;
    const QString path = scratch.filePath("free.bmp");
    // Stands in for the save dialog: it records what was asked and checks the model lock while the
    // question is open.
    window()->saveFileNameProvider = [&](const QString &caption, const QString &filter) {
        asked = caption + "|" + filter;
        // The simulation thread may hold it for a step: wait that out.
        lockWasFree = caMutex.tryLock(2000);
        // Released at once so the screenshot's own locking after the question is not blocked by
        // the test.
        if (lockWasFree)
            caMutex.unlock();
        return path;
    };
    window()->takeAScreenShot();
    QCOMPARE(asked, QString("Save a screenshot|Images (*.bmp)"));
    QVERIFY(lockWasFree);
    // A non-empty file shows that the screenshot was still written after the lock check.
    QVERIFY(QFileInfo(path).size() > 0);
}

void RecordingTest::screenshotFailuresAndCancelLeaveNoFile()
{
    loadAndRunRamp();
    const QStringList before = QDir(scratch.path()).entryList(QDir::Files);
    // An empty answer is a cancel: no error is reported and the folder listing stays as it was.
    h->chooseFile(QString(), &QORVELPROJECT::takeAScreenShot);
    QVERIFY(h->errors.isEmpty());
    QCOMPARE(QDir(scratch.path()).entryList(QDir::Files), before);

    // The parent folder does not exist, so the write fails; exactly one error with the screenshot
    // prefix is expected and no file appears.
    const QString unwritable = scratch.filePath("missing/shot.bmp");
    h->chooseFile(unwritable, &QORVELPROJECT::takeAScreenShot);
    QCOMPARE(h->errors.size(), 1);
    QVERIFY(h->errors[0].startsWith("Errors in Saving Screenshot!|"));
    QVERIFY(!QFileInfo::exists(unwritable));
}

void RecordingTest::recordingSpansTicksAndFollowsTheViewSwitch()
{
    if (!haveFfprobe())
        QSKIP("ffprobe is not installed (Debian package ffmpeg)");
    loadAndRunRamp();
    QTest::qWait(300);
    const QString path = scratch.filePath("run.ogv");
    // Built before startRecording so that every blink of this recording is counted; the movie is
    // expected to hold one frame more than the blinks, for example 8 blinks give 9 frames.
    BlinkCounter blinks(window()->getRecordIndicator());
    startRecording(path);
    const QSize frozen = view()->size();
    // The file's size just after the start; growth past it shows that a worker encoded a batch
    // while recording was still on.
    const qint64 startSize = QFileInfo(path).size();

    // A few captures in 3D, then in 2D, past the first encoding tick.
    QTest::qWait(2000);
    window()->swapToDueDTreD();
    QVERIFY(window()->isRecording());
    QTest::qWait(3800);
    QVERIFY(h->errors.isEmpty());
    QCOMPARE(view()->size(), frozen);
    // A worker has encoded a batch before the stop.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(path).size() > startSize, 3000);
    const int ticks = blinks.count;
    // About 5.8 seconds of recording must give at least 7 captures.
    QVERIFY2(ticks >= 7, qPrintable(QString::number(ticks)));

    // The second playVideo stops the recording, which closes the file before it is probed.
    window()->playVideo();
    verifyIdle();
    QVERIFY2(h->errors.isEmpty(), qPrintable(h->errors.join('\n')));
    const MovieProbe probe = probeMovie(path);
    QVERIFY(probe.ok);
    QCOMPARE(probe.frames, ticks + 1);
    // The movie's frames have the frozen view size in physical pixels, across both views.
    QCOMPARE(QSize(probe.width, probe.height), frozen * view()->devicePixelRatioF());
}

void RecordingTest::stopRightAfterStartGivesOneFrameAndCancelChangesNothing()
{
    if (!haveFfprobe())
        QSKIP("ffprobe is not installed (Debian package ffmpeg)");
    // A cancelled save dialog must not start a recording or change the command's text.
    h->chooseFile(QString(), &QORVELPROJECT::playVideo);
    QVERIFY(!window()->isRecording());
    QCOMPARE(h->ui()->actionVideo_recorder->text(), QString("Video Recorder"));

    const QString path = scratch.filePath("one.ogv");
    // No configuration is loaded here, so recording runs on the empty view; stopping at once still
    // gives exactly one frame.
    startRecording(path);
    window()->playVideo();
    verifyIdle();
    const MovieProbe probe = probeMovie(path);
    QVERIFY(probe.ok);
    QCOMPARE(probe.frames, 1);
}

void RecordingTest::unwritableMovieIsReportedOnceAndReturnsToIdle_data()
{
    QTest::addColumn<QString>("path");
    // Cannot be opened: found when the first picture reaches the encoder.
    QTest::newRow("missing folder") << QStringLiteral("missing/folder/run.ogv");
    // Opens, but the encoded pictures cannot be stored.
    if (QFileInfo::exists("/dev/full"))
        QTest::newRow("full disk") << QStringLiteral("/dev/full");
}

void RecordingTest::unwritableMovieIsReportedOnceAndReturnsToIdle()
{
    QFETCH(QString, path);
    loadAndRunRamp();
    // Relative rows are placed in the scratch folder, while the absolute device path is used as it
    // stands.
    if (!path.startsWith('/'))
        path = scratch.filePath(path);
    h->chooseFile(path, &QORVELPROJECT::playVideo);
    // The failure is found asynchronously by the encoder, so the test waits up to 12 seconds for
    // recording to drop back to idle.
    QTRY_VERIFY_WITH_TIMEOUT(!window()->isRecording(), 12000);
    QCOMPARE(h->errors.size(), 1);
    QVERIFY2(h->errors[0].startsWith("Errors in Saving Video!|"), qPrintable(h->errors[0]));
    verifyIdle();
    // Later ticks report nothing more.
    QTest::qWait(1500);
    QCOMPARE(h->errors.size(), 1);
}

void RecordingTest::quittingWhileRecordingFinishesTheFile()
{
    if (!haveFfprobe())
        QSKIP("ffprobe is not installed (Debian package ffmpeg)");
    loadAndRunRamp();
    const QString path = scratch.filePath("quit.ogv");
    BlinkCounter blinks(window()->getRecordIndicator());
    startRecording(path);
    int ticksAtQuit = -1;
    // Tied to actionExit as context, so the lambda runs only while the action exists; the blink
    // count is taken just before Exit is triggered.
    QTimer::singleShot(1600, h->ui()->actionExit, [&] {
        ticksAtQuit = blinks.count;
        h->ui()->actionExit->trigger();
    });
    QTimer guard;
    guard.setSingleShot(true);
    // A hung quit makes exec return 1 after 10 seconds, which fails the comparison below instead
    // of blocking the run.
    connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    guard.start(10000);
    // Exit ends the event loop with status 0; by then the recording must be stopped and the file
    // complete enough to probe.
    QCOMPARE(QCoreApplication::exec(), 0);
    QVERIFY(!window()->isRecording());
    QVERIFY(h->errors.isEmpty());
    const MovieProbe probe = probeMovie(path);
    QVERIFY(probe.ok);
    QCOMPARE(probe.frames, ticksAtQuit + 1);
}

int main(int argc, char **argv)
{
    // The OpenGL format has to be the default before QApplication is created for the VTK widget to
    // get a suitable context.
    QSurfaceFormat::setDefaultFormat(QVTKOpenGLNativeWidget::defaultFormat());
    QApplication application(argc, argv);
    RecordingTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "recording_test.moc"
