// Pictures of the window's view after a few steps of the bundled example, in
// 3D and in 2D, compared with baselines within a threshold. Set
// QORVEL_UPDATE_BASELINES=1 to write new baselines (the test then reports
// itself skipped); a failing picture is kept beside the test as
// <name>_actual.png.

#include "WindowHarness.h"

#include "sim/SimThread.h"
#include "vis/tests/BaselineImage.h"

#include <QVTKOpenGLNativeWidget.h>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QSurfaceFormat>
#include <QtTest>

namespace {

const QString kBaselines = QStringLiteral(QORVEL_SOURCE_DIR "/app/tests/baselines/");

// After 30 steps the example's lava covers about 0.044 % of the view in 3D
// and 0.16 % in 2D (974 x 597 pixels in a window as wide as a 1280-pixel
// screen). A quarter of that fails a
// picture without lava, or with most of it missing, and still leaves room
// for a renderer that draws a few edges differently (the software renderer
// under Xvfb gives the same pixels every run).
constexpr double kThreshold3d = 0.0001;
constexpr double kThreshold2d = 0.0004;

// The render widget's part of the window only: toolbars, docks and labels
// would dilute the lava's few hundred pixels below any usable threshold.
void compareWithBaseline(QWidget *window, QWidget *view, const QString &name, double threshold)
{
    QTest::qWait(300);
    const QImage actual = window->grab(QRect(view->mapTo(window, QPoint(0, 0)), view->size())).toImage();
    const BaselineCheck check =
        checkBaseline(actual, kBaselines + name + ".png", name + "_actual.png", threshold);
    if (check.outcome == BaselineCheck::Outcome::Fails)
        QFAIL(qPrintable(check.message));
}

} // namespace

class ScreenshotTest : public QObject {
    Q_OBJECT
private slots:
    void windowAfterSomeStepsIn3dAnd2d();
};

void ScreenshotTest::windowAfterSomeStepsIn3dAnd2d()
{
    QTemporaryDir scratch;
    // The run pauses itself at step 30, so every run shows the same state.
    const QString cfg = copyConfiguration(exampleFile("maunga_whau/maunga_whau"), QDir(scratch.path()),
                                          "eden", {{"maximum_steps_(0_for_loop)", "30"}});
    WindowHarness h;
    h.chooseFile(cfg, &QORVELPROJECT::loadConfiguration);
    QVERIFY2(h.errors.isEmpty(), qPrintable(h.errors.join('\n')));
    h.fastRefresh();
    h.window()->runSimulation();
    QTRY_COMPARE_WITH_TIMEOUT(h.window()->getElapsedTimeLabel()->text(),
                              QString("0 Day/s 0 Hour/s 5 Minute/s 0 Second/s"), 60000);
    QTRY_VERIFY_WITH_TIMEOUT(h.ui()->actionRunSimulation->isEnabled(), 5000);
    QVERIFY(h.window()->simulation()->isPaused());

    QWidget *view = h.ui()->qvtkWidget;
    compareWithBaseline(h.window(), view, "view_3d", kThreshold3d);
    h.window()->swapToDueDTreD();
    compareWithBaseline(h.window(), view, "view_2d", kThreshold2d);
    if (updatingBaselines() && !QTest::currentTestFailed())
        QSKIP("baselines view_3d.png and view_2d.png rewritten; nothing was compared");
}

int main(int argc, char **argv)
{
    QSurfaceFormat::setDefaultFormat(QVTKOpenGLNativeWidget::defaultFormat());
    QApplication application(argc, argv);
    ScreenshotTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "screenshots_test.moc"
