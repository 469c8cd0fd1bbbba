// The main window driven through its commands, with the file dialogs answered
// by the harness: command states, the manual chain, configuration loads, the
// run, save and reset, the views, and the end of the program.

#include "WindowHarness.h"

#include "app/AboutForm.h"
#include "app/ProgressForm.h"
#include "app/WindowFit.h"
#include "sim/SimThread.h"
#include "vis/AbstractSubStateLayer.h"
#include "vis/CellInspector.h"
#include "vis/LayerManager.h"
#include "vis/RenderManager.h"
#include "vis/SubStateData.h"
#include "vis/VaDiManager.h"
#include "vis/VentMarkers.h"

#include <QVTKOpenGLNativeWidget.h>
#include <vtkActor.h>
#include <vtkCommand.h>
#include <vtkRenderWindowInteractor.h>
#include <vtkRenderer.h>
#include <vtkScalarBarActor.h>
#include <vtkScalarBarWidget.h>
#include <vtkTextMapper.h>

#include <QApplication>
#include <QComboBox>
#include <QDial>
#include <QDockWidget>
#include <QElapsedTimer>
#include <QLabel>
#include <QMenuBar>
#include <QProgressDialog>
#include <QScreen>
#include <QStatusBar>
#include <QSurfaceFormat>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>
#include <QTimer>
#include <QToolBar>
#include <QtTest>

namespace {

// Name of the layer whose maximum rises as the run spreads lava; several tests wait on it through
// layerMaximum.
const char *const kFresh = "Lava Thickness";

} // namespace

// Each test drives a new harness built in init; scratch is shared by the whole class, so files
// written by one test stay for the later ones.
class MainWindowTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<WindowHarness> h;
    QTemporaryDir scratch;

    VaDiManager *vadi() const;
    QString rampConfiguration() const { return exampleFile("ramp/ramp_000000000000.cfg"); }
    QString garbageFile();
    void loadRamp();
    double layerMaximum(const char *name) const;
    QString elapsed() const { return h->window()->getElapsedTimeLabel()->text(); }

private slots:
    void init();
    void cleanup();

    void startsWithTheInitialCommandStates();
    void blinkingStopsAtTheFirstLoadCommandEvenWhenCancelled();
    void cellInspectorNeedsAConfiguration();
    void manualChainEnablesOneStepAfterTheOther();
    void loadParametersMakesModelCommandsUnavailable();
    void configurationLoadBuildsTheViews();
    void failedConfigurationLoadReportsTheReason();
    void secondConfigurationReplacesEveryLayerOnce();
    void anotherConfigurationClearsThePickText();
    void runRefreshPauseSaveAndReloadTheSavedStep();
    void resetOfAFreshRunGoesBackToTimeZero();
    void resetOfAResumedRunDropsReportsOfTheOldModel();
    void reportsOfAReplacedModelAreDropped();
    void swapBetweenViewsAndChooseThe2dSubstate();
    void everyCommandShowsInA1280By800Window_data();
    void everyCommandShowsInA1280By800Window();
    void realEventLayerIsAddedOnceAndToggled();
    void aGridBeyondTheViewBudgetIsShownDecimated();
    void windowsFitTheScreen_data();
    void windowsFitTheScreen();
    void statusMessagesLeaveTheElapsedTime();
    void aSlowSaveShowsProgressAndKeepsTheWindowPainting();
    void cellInspectorOpensClearOfTheMenus();
    void elapsedTimeAndRefreshLabel_data();
    void elapsedTimeAndRefreshLabel();
    void progressFormPausesOnlyAtTheLastStep();
    void aboutBoxShowsEveryLineWhole_data();
    void aboutBoxShowsEveryLineWhole();
    void closingTheWindowQuitsAndStopsTheRun();
};

// Reaches the view manager that owns the layers and renderers the tests inspect.
VaDiManager *MainWindowTest::vadi() const
{
    return h->window()->getVaDiManager();
}

// Rewrites the same scratch file on each call with one line that no reader of the automaton
// accepts, so every load command fails on it.
QString MainWindowTest::garbageFile()
{
    const QString path = scratch.filePath("garbage.txt");
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write("this is not a file of the automaton\n");
    return path;
}

// Loads the ramp configuration through the dialog; a failed QVERIFY returns from this helper only,
// so fastRefresh is then skipped while the caller carries on.
void MainWindowTest::loadRamp()
{
    h->chooseFile(rampConfiguration(), &QORVELPROJECT::loadConfiguration);
    QVERIFY2(h->errors.isEmpty(), qPrintable(h->errors.join('\n')));
    // Removes the thread's real-time pause after each refresh so that runs advance within the test
    // timeouts.
    h->fastRefresh();
}

// Returns -1 when the named layer does not exist, below any real maximum, so "> before" waits
// still work before a layer is built.
double MainWindowTest::layerMaximum(const char *name) const
{
    AbstractSubStateLayer *layer = vadi()->getLayerManager()->getLayer(name);
    return layer ? layer->getData()->getMaximum() : -1;
}

void MainWindowTest::init()
{
    // Checks once per test that the scratch directory could be created, since tests write into it.
    QVERIFY(scratch.isValid());
    h = std::make_unique<WindowHarness>();
}

void MainWindowTest::cleanup()
{
    h.reset();
}

// The window as it starts: initial command set, both docks hidden, the refresh dial disabled, no
// substate selector, zero elapsed time and no record indicator.
void MainWindowTest::startsWithTheInitialCommandStates()
{
    Ui::QORVELPROJECTClass *ui = h->ui();
    QCOMPARE(describe(h->enabledActions()), describe(initialEnabled()));
    QVERIFY(ui->propertyDockWidget->isHidden());
    QVERIFY(ui->dockWidgetEmissionRate->isHidden());
    QVERIFY(!ui->dialRefreshTime->isEnabled());
    QVERIFY(!h->window()->getSubstateSelector()->isVisible());
    QVERIFY(!h->window()->getSubstateSelectorAction()->isVisible());
    QCOMPARE(elapsed(), QString("0 Day/s 0 Hour/s 0 Minute/s 0 Second/s"));
    QVERIFY(h->window()->getRecordIndicator()->isHidden());
    QVERIFY(h->window()->isVisible());
    // The designed size, within the screen with room for the title bar.
    const QSize screen = QGuiApplication::primaryScreen()->availableGeometry().size();
    // The designed 1325 x 833 size, bounded by the available screen less a typical frame; on a
    // screen too small for it, the window takes the smaller size.
    QCOMPARE(h->window()->size(), QSize(1325, 833).boundedTo(screen.shrunkBy(typicalFrame())));
    // A few texts users see, exactly.
    QCOMPARE(ui->actionLoadConfiguration->iconText(), QString("Load \n Configuration"));
    QCOMPARE(ui->actionLoadVents->toolTip(), QString("Load Vents"));
    QCOMPARE(ui->actionImpostazioni->iconText(), QString("Settings"));
    QCOMPARE(ui->actionShowVents->iconText(), QString("Hide Vents\nPlaceholder"));
}

// The load-command highlight blinks from start-up; any load command stops it, even when its dialog
// is cancelled.
void MainWindowTest::blinkingStopsAtTheFirstLoadCommandEvenWhenCancelled()
{
    QVERIFY(h->window()->isBlinking());
    const bool phase = h->window()->getBlinkPhase();
    // A running blink changes phase within two seconds.
    QTRY_VERIFY_WITH_TIMEOUT(h->window()->getBlinkPhase() != phase, 2000);

    // An empty answer cancels the dialog; the caption shows which dialog opened.
    h->chooseFile(QString(), &QORVELPROJECT::loadParameters);
    QVERIFY(!h->window()->isBlinking());
    QCOMPARE(h->captions, QStringList{"Load Parameters"});
    const bool stopped = h->window()->getBlinkPhase();
    // Once stopped, the phase must stay the same over this wait.
    QTest::qWait(1600);
    QCOMPARE(h->window()->getBlinkPhase(), stopped);
    // A cancelled dialog changes no command and reports nothing.
    QCOMPARE(describe(h->enabledActions()), describe(initialEnabled()));
    QVERIFY(h->errors.isEmpty());
}

// The inspector reports an error with an empty detail until a configuration is loaded; closing the
// main window hides it again.
void MainWindowTest::cellInspectorNeedsAConfiguration()
{
    h->window()->on_actionShowCellInspector_triggered();
    QCOMPARE(h->errors, QStringList{"Config Not Loaded!|"});
    QVERIFY(h->window()->getCellInspector()->isHidden());

    h->errors.clear();
    loadRamp();
    h->window()->on_actionShowCellInspector_triggered();
    QVERIFY(h->window()->getCellInspector()->isVisible());
    h->window()->close();
    QVERIFY(h->window()->getCellInspector()->isHidden());
}

// Each step first chooses a broken file, which must report the step's fixed message with a reason
// and leave the commands alone, then the bundled file, which enables the step's on commands and
// disables its off commands.
void MainWindowTest::manualChainEnablesOneStepAfterTheOther()
{
    struct Step {
        void (QORVELPROJECT::*slot)();
        const char *file;
        const char *failure;
        std::initializer_list<const char *> on;
        std::initializer_list<const char *> off;
    };
    const Step steps[] = {
        {&QORVELPROJECT::loadParameters,
         "ramp/ramp_000000000000.cfg",
         "Errors in Parameters File!",
         {"actionLoadMorphology"},
         {}},
        {&QORVELPROJECT::loadMorphology,
         "ramp/ramp_000000000000_Morphology.stt",
         "Errors in Morphology File!",
         {"actionLoadVents"},
         {"actionLoadMorphology"}},
        {&QORVELPROJECT::loadVents,
         "ramp/ramp_000000000000_Vents.stt",
         "Errors in Vents File!",
         {"actionLoadEmissionsRate"},
         {"actionLoadVents"}},
        {&QORVELPROJECT::loadEmissionRate,
         "ramp/ramp_000000000000_EmissionRate.txt",
         "Errors in Emission Rate File!",
         {"actionRunSimulation", "actionReset", "actionSaveConfiguration", "actionLoadRealEvent",
          "actionShowVents"},
         {"actionLoadEmissionsRate"}},
    };
    // Starts from the start-up commands and accumulates each step's changes through withAdded.
    std::set<std::string> expected = initialEnabled();
    for (const Step &step : steps) {
        h->errors.clear();
        h->chooseFile(garbageFile(), step.slot);
        QCOMPARE(h->errors.size(), 1);
        QCOMPARE(h->errors[0].section('|', 0, 0), QString(step.failure));
        QVERIFY2(!h->errors[0].section('|', 1).isEmpty(), "the reason is shown too");
        QCOMPARE(describe(h->enabledActions()), describe(expected));

        h->errors.clear();
        h->chooseFile(exampleFile(step.file), step.slot);
        QVERIFY2(h->errors.isEmpty(), qPrintable(h->errors.join('\n')));
        expected = withAdded(expected, step.on, step.off);
        QCOMPARE(describe(h->enabledActions()), describe(expected));
    }
    QVERIFY(h->ui()->propertyDockWidget->isVisible());
    QVERIFY(h->ui()->dockWidgetEmissionRate->isVisible());
    QVERIFY(h->ui()->dialRefreshTime->isEnabled());
    // The full chain builds four layers, shows both docks, enables the dial and reads twelve
    // parameters.
    QCOMPARE(vadi()->getLayerManager()->getLayers().size(), std::size_t(4));
    QCOMPARE(h->window()->getLoadedParameters().size(), std::size_t(12));

    // The completed chain runs.
    h->fastRefresh();
    h->window()->runSimulation();
    // The chain ends in a runnable model: the elapsed time leaves zero once the run starts.
    QTRY_VERIFY_WITH_TIMEOUT(elapsed() != "0 Day/s 0 Hour/s 0 Minute/s 0 Second/s", 10000);
}

// Loading parameters over a running model replaces it with one that has no grids, so run, pause,
// reset and save must be unavailable.
void MainWindowTest::loadParametersMakesModelCommandsUnavailable()
{
    loadRamp();
    h->window()->runSimulation();
    h->chooseFile(rampConfiguration(), &QORVELPROJECT::loadParameters);
    const std::set<std::string> enabled = h->enabledActions();
    for (const char *name :
         {"actionRunSimulation", "actionPauseSimulation", "actionReset", "actionSaveConfiguration"})
        QVERIFY2(!enabled.count(name), name);

    // Even invoked directly they do nothing to the model without grids.
    h->window()->runSimulation();
    // A direct run call leaves the gridless model paused.
    QVERIFY(h->window()->simulation()->isPaused());
    h->window()->on_actionReset_triggered();
    h->window()->on_actionSaveConfiguration_triggered();
    // Only the two load dialogs opened; reset and save open none.
    QVERIFY(h->captions.size() == 2);
    // Lets queued events run so that any error they would report arrives before the check.
    QTest::qWait(100);
    QVERIFY(h->errors.isEmpty());
}

// A configuration load enables run, reset, save, real event and vents, stops the blinking and
// builds four layers, one vent cone per vent and the parameter table.
void MainWindowTest::configurationLoadBuildsTheViews()
{
    loadRamp();
    const std::set<std::string> expected =
        withAdded(initialEnabled(), {"actionRunSimulation", "actionReset", "actionSaveConfiguration",
                                     "actionLoadRealEvent", "actionShowVents"});
    QCOMPARE(describe(h->enabledActions()), describe(expected));
    QCOMPARE(h->captions, QStringList{"Load Configuration"});
    QVERIFY(!h->window()->isBlinking());

    LayerManager *layers = vadi()->getLayerManager();
    QStringList names;
    for (AbstractSubStateLayer *layer : layers->getLayers())
        names << QString::fromStdString(layer->getName());
    QCOMPARE(names,
             QStringList({"Altitude a.s.l.", "Lava Thickness", "Solidified Lava", "Lava Temperature"}));
    QComboBox *selector = h->window()->getSubstateSelector();
    // The 2D selector has three entries, the first being Lava Temperature.
    QCOMPARE(selector->count(), 3);
    QCOMPARE(selector->itemText(0), QString("Lava Temperature"));
    QCOMPARE(h->window()->getVentMarkers()->getCones().size(), h->window()->simulation()->getVents().size());
    QVERIFY(!h->window()->getVentMarkers()->getCones().empty());
    // The refresh dial follows Pclock (5 s) once the queued answer arrived.
    QCOMPARE(h->ui()->dialRefreshTime->minimum(), 5);
    QCOMPARE(h->ui()->dialRefreshTime->maximum(), 3600);
    // The label shows the dial's minimum, the 5 s clock, as days, hours, minutes and seconds.
    QCOMPARE(h->ui()->label->text(), QString("Refresh every\n0 days, 0 h 0 m 5 s"));
    QCOMPARE(h->ui()->propertyTableWidget->rowCount(), 12);
    QCOMPARE(h->ui()->propertyTableWidget->columnWidth(0), 110);
}

// A configuration that cannot be read reports the reason, here naming the missing file, and takes
// away the model it replaced.
void MainWindowTest::failedConfigurationLoadReportsTheReason()
{
    loadRamp();
    h->chooseFile(scratch.filePath("missing.cfg"), &QORVELPROJECT::loadConfiguration);
    QCOMPARE(h->errors.size(), 1);
    QCOMPARE(h->errors[0].section('|', 0, 0), QString("Errors in Configuration File!"));
    QVERIFY(h->errors[0].section('|', 1).contains("missing"));
    // The previous model is gone: nothing runs, resets or saves.
    const std::set<std::string> enabled = h->enabledActions();
    for (const char *name :
         {"actionRunSimulation", "actionPauseSimulation", "actionReset", "actionSaveConfiguration"})
        QVERIFY2(!enabled.count(name), name);
    // The good configuration loads again.
    h->errors.clear();
    // The same window then loads a good configuration again.
    loadRamp();
    QVERIFY(h->enabledActions().count("actionRunSimulation"));
}

// Counts the view props and vent markers after one ramp load; another configuration and the ramp
// again must leave the same counts, so each load removes the props of the previous one.
void MainWindowTest::secondConfigurationReplacesEveryLayerOnce()
{
    loadRamp();
    RenderManager *render = vadi()->getRenderManager();
    const int props3d = render->getRenderer3d()->GetViewProps()->GetNumberOfItems();
    const int props2d = render->getRenderer2d()->GetViewProps()->GetNumberOfItems();
    const std::size_t cones = h->window()->getVentMarkers()->getCones().size();

    h->chooseFile(exampleFile("maunga_whau/maunga_whau_000000000000.cfg"), &QORVELPROJECT::loadConfiguration);
    loadRamp();
    QCOMPARE(render->getRenderer3d()->GetViewProps()->GetNumberOfItems(), props3d);
    QCOMPARE(render->getRenderer2d()->GetViewProps()->GetNumberOfItems(), props2d);
    QCOMPARE(h->window()->getVentMarkers()->getCones().size(), cones);
    QCOMPARE(h->window()->getVentMarkers()->getTriangles().size(), cones);
    QCOMPARE(vadi()->getLayerManager()->getLayers().size(), std::size_t(4));
    QCOMPARE(h->window()->getSubstateSelector()->count(), 3);
}

// A pick in the 3D view writes text and selects a cell; loading another configuration must clear
// that text.
void MainWindowTest::anotherConfigurationClearsThePickText()
{
    loadRamp();
    // A right click at the middle of the 3D view, as the widget delivers it.
    vtkRenderWindowInteractor *interactor = vadi()->getRenderManager()->getInteractor3d();
    h->ui()->qvtkWidget->renderWindow()->Render();
    // The interactor's size is valid only after the render above; the event is placed at the
    // middle of the view.
    const int *size = interactor->GetSize();
    interactor->SetEventInformation(size[0] / 2, size[1] / 2, 0, 0);
    interactor->InvokeEvent(vtkCommand::RightButtonPressEvent, nullptr);
    interactor->InvokeEvent(vtkCommand::RightButtonReleaseEvent, nullptr);
    vtkTextMapper *text = vadi()->getRenderManager()->getTextMapper3d();
    // The pick text is set and not empty.
    QVERIFY(text->GetInput() && *text->GetInput());
    QVERIFY(h->window()->getCellInspector()->getPickedCellId() >= 0);

    h->chooseFile(exampleFile("maunga_whau/maunga_whau_000000000000.cfg"), &QORVELPROJECT::loadConfiguration);
    QVERIFY2(h->errors.isEmpty(), qPrintable(h->errors.join('\n')));
    QVERIFY(!text->GetInput() || !*text->GetInput());
}

// A full cycle: run until the thickness rises and a simulated minute passes, save while running,
// check the saved files, load the save back and compare, then save to a directory that does not
// exist.
void MainWindowTest::runRefreshPauseSaveAndReloadTheSavedStep()
{
    loadRamp();
    const double before = layerMaximum(kFresh);
    h->window()->runSimulation();
    QVERIFY(!h->enabledActions().count("actionRunSimulation"));
    QVERIFY(h->enabledActions().count("actionPauseSimulation"));
    QTRY_VERIFY_WITH_TIMEOUT(layerMaximum(kFresh) > before, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(elapsed().contains("1 Minute/s"), 20000);

    // Save while running pauses the run and leaves it paused.
    const QString base = scratch.filePath("saved");
    // The next save dialog answers this base name.
    h->answers << base;
    h->window()->on_actionSaveConfiguration_triggered();
    QVERIFY(h->errors.isEmpty());
    QVERIFY(h->window()->simulation()->isPaused());
    QVERIFY(h->enabledActions().count("actionRunSimulation"));
    QVERIFY(!h->enabledActions().count("actionPauseSimulation"));

    const QStringList saved = QDir(scratch.path()).entryList({"saved_*.cfg"});
    QCOMPARE(saved.size(), 1);
    // "saved_" is six characters, so the twelve digits after it are the step, e.g.
    // "saved_000000000014.cfg" gives 14.
    const int step = saved[0].mid(6, 12).toInt();
    QVERIFY2(step > 0, qPrintable(saved[0]));
    for (const char *companion :
         {"Morphology", "Vents", "EmissionRate", "Thickness", "Temperature", "SolidifiedLavaThickness"}) {
        // Each companion file is the saved name without ".cfg", an underscore and the companion's
        // name, with any extension.
        const QString prefix = saved[0].left(saved[0].size() - 4) + "_" + companion;
        QVERIFY2(!QDir(scratch.path()).entryList({prefix + ".*"}).isEmpty(), qPrintable(prefix));
    }
    // The views show the paused state; the saved step loads back to it.
    QTest::qWait(200);
    const QString pausedAt = elapsed();
    const double thickness = layerMaximum(kFresh);
    h->chooseFile(scratch.filePath(saved[0]), &QORVELPROJECT::loadConfiguration);
    QVERIFY2(h->errors.isEmpty(), qPrintable(h->errors.join('\n')));
    QVERIFY(h->window()->simulation()->isResumeMode());
    // The ramp's clock is 5 s a step, so step 14 gives 70 s, shown as "1 Minute/s 10 Second/s".
    const int seconds = step * 5;
    QCOMPARE(elapsed(),
             QString("0 Day/s 0 Hour/s %1 Minute/s %2 Second/s").arg(seconds / 60).arg(seconds % 60));
    QCOMPARE(elapsed(), pausedAt);
    QVERIFY(qAbs(layerMaximum(kFresh) - thickness) < 0.01);

    // A save that cannot be written is reported.
    h->answers << scratch.filePath("no/such/dir/run");
    h->window()->on_actionSaveConfiguration_triggered();
    QCOMPARE(h->errors.size(), 1);
    QVERIFY(h->errors[0].startsWith("Errors in Saving Configuration!|"));
}

// Reset of a run started from a fresh load returns to time zero with an empty thickness layer,
// paused, and can run again.
void MainWindowTest::resetOfAFreshRunGoesBackToTimeZero()
{
    loadRamp();
    h->window()->runSimulation();
    QTRY_VERIFY_WITH_TIMEOUT(layerMaximum(kFresh) > 0, 10000);
    h->window()->on_actionReset_triggered();
    QVERIFY(h->window()->simulation()->isPaused());
    QVERIFY(h->enabledActions().count("actionRunSimulation"));
    QVERIFY(h->enabledActions().count("actionReset"));
    QVERIFY(!h->enabledActions().count("actionPauseSimulation"));
    // Retried, since the label is updated after the reset returns.
    QTRY_COMPARE_WITH_TIMEOUT(elapsed(), QString("0 Day/s 0 Hour/s 0 Minute/s 0 Second/s"), 3000);
    // Lets any refresh still queued arrive before the layer is read.
    QTest::qWait(200);
    QCOMPARE(layerMaximum(kFresh), 0.0);
    // And runs again from there.
    h->window()->runSimulation();
    QTRY_VERIFY_WITH_TIMEOUT(layerMaximum(kFresh) > 0, 10000);
}

// Reset of a run resumed from a saved step returns to that step, and refreshes the thread sent
// before the reset must not reach the views.
void MainWindowTest::resetOfAResumedRunDropsReportsOfTheOldModel()
{
    // A resume point: run the ramp a little and save it.
    loadRamp();
    h->window()->runSimulation();
    QTRY_VERIFY_WITH_TIMEOUT(layerMaximum(kFresh) > 0, 10000);
    h->answers << scratch.filePath("resume");
    h->window()->on_actionSaveConfiguration_triggered();
    const QStringList saved = QDir(scratch.path()).entryList({"resume_*.cfg"});
    QCOMPARE(saved.size(), 1);
    // Loading the saved step makes a resumed model; its elapsed time and thickness are where reset
    // must return to.
    h->chooseFile(scratch.filePath(saved[0]), &QORVELPROJECT::loadConfiguration);
    const QString savedAt = elapsed();
    const double savedThickness = layerMaximum(kFresh);

    for (int round = 0; round < 3; ++round) {
        h->window()->runSimulation();
        // Let the thread report a refresh that nobody delivers yet.
        QThread::msleep(300);
        h->window()->on_actionReset_triggered();
        // Delivers the queued reports; they belong to the run before the reset and must leave the
        // views at the saved step.
        QTest::qWait(300);
        QCOMPARE(elapsed(), savedAt);
        QVERIFY(qAbs(layerMaximum(kFresh) - savedThickness) < 0.01);
        QVERIFY(h->window()->simulation()->isPaused());
    }
}

// Reports are tagged with the model generation they were produced for; the window copies grids
// only when that generation is still the current one.
void MainWindowTest::reportsOfAReplacedModelAreDropped()
{
    loadRamp();
    const quint64 loaded = h->window()->simulation()->modelGeneration();
    // A grid the window must not read once its model is gone.
    std::vector<std::vector<double>> columns(20, std::vector<double>(15, 7.0));
    std::vector<double *> grid;
    for (auto &column : columns)
        grid.push_back(column.data());
    char name[] = "Lava Thickness";

    // A group reported for the current model is copied.
    h->window()->noteReportGeneration(loaded);
    h->window()->updateViewer(grid.data(), 20, 15, name);
    QCOMPARE(layerMaximum(kFresh), 7.0);

    // Loading parameters replaces the model; a group reported before that is
    // dropped, whatever its grids hold now.
    h->chooseFile(rampConfiguration(), &QORVELPROJECT::loadParameters);
    QVERIFY(h->window()->simulation()->modelGeneration() != loaded);
    // The grid now holds 9, so a maximum of 9 would show that a report of the replaced model was
    // read.
    for (auto &column : columns)
        std::fill(column.begin(), column.end(), 9.0);
    h->window()->noteReportGeneration(loaded);
    h->window()->updateViewer(grid.data(), 20, 15, name);
    // Both the update and the resume update are tagged with the old generation and must be
    // dropped.
    h->window()->resumeUpdateViewer(grid.data(), 20, 15, name);
    QCOMPARE(layerMaximum(kFresh), 7.0);
}

// Swapping between 3D and 2D changes the render window, the selector's visibility and emits
// viewerChanged once per swap after a load.
void MainWindowTest::swapBetweenViewsAndChooseThe2dSubstate()
{
    RenderManager *render = vadi()->getRenderManager();
    // Before a load the switch only re-renders.
    h->window()->swapToDueDTreD();
    QVERIFY(render->is3DMode);

    loadRamp();
    // Counts viewerChanged from here on, so only swaps with a loaded model are counted.
    QSignalSpy changed(h->window(), &QORVELPROJECT::viewerChanged);
    h->window()->swapToDueDTreD();
    QVERIFY(!render->is3DMode);
    QCOMPARE(changed.count(), 1);
    QVERIFY(h->window()->getSubstateSelector()->isVisible());
    QCOMPARE(h->ui()->qvtkWidget->renderWindow(),
             static_cast<vtkRenderWindow *>(render->getRenderWindow2d()));

    // The 2D scalar bar takes the title of the chosen substate.
    h->window()->swapSubStateIn2DMode("Solidified Lava");
    QCOMPARE(QString(render->getScalarBar2d()->GetScalarBarActor()->GetTitle()), QString("Solidified Lava"));

    // Refreshes in 2D reach the layers; the way back shows them in 3D.
    h->window()->runSimulation();
    QTRY_VERIFY_WITH_TIMEOUT(layerMaximum(kFresh) > 0, 10000);
    // Paused before swapping back, so the run does not refresh the views during the swap.
    h->window()->pauseSimulation();
    h->window()->swapToDueDTreD();
    QVERIFY(render->is3DMode);
    QVERIFY(!h->window()->getSubstateSelectorAction()->isVisible());
    QVERIFY(h->window()->getSubstateSelector()->isHidden());
    QCOMPARE(h->ui()->qvtkWidget->renderWindow(),
             static_cast<vtkRenderWindow *>(render->getRenderWindow3d()));
    QCOMPARE(changed.count(), 2);
}

void MainWindowTest::everyCommandShowsInA1280By800Window_data()
{
    QTest::addColumn<bool>("in2d");
    QTest::newRow("3D") << false;
    QTest::newRow("2D, with the substate selector") << true;
}

// A 1280 x 800 window in 3D and in 2D: it fits with room for a title bar, both docks are tall
// enough, and every visible tool-bar command has a visible widget inside its bar.
void MainWindowTest::everyCommandShowsInA1280By800Window()
{
    QFETCH(bool, in2d);
    const QSize screen(1280, 800);
    QORVELPROJECT *window = h->window();
    loadRamp();
    if (in2d)
        h->window()->swapToDueDTreD();
    window->resize(screen);
    // Lets the resize and layout settle before geometries are read.
    QTest::qWait(50);
    QCoreApplication::processEvents();

    // The window fits, with room left for a title bar, and both docks show.
    QVERIFY2(window->minimumSizeHint().height() <= screen.height() - 40,
             qPrintable(QString::number(window->minimumSizeHint().height())));
    QCOMPARE(window->size(), screen);
    for (QDockWidget *dock : {h->ui()->propertyDockWidget, h->ui()->dockWidgetEmissionRate}) {
        QVERIFY2(dock->isVisible() && dock->height() > 150, qPrintable(dock->objectName()));
        QVERIFY(window->rect().contains(dock->geometry()));
    }
    // No tool bar keeps a command behind its overflow button, and every
    // tool bar lies inside the window.
    const QList<QToolBar *> bars = window->findChildren<QToolBar *>();
    QVERIFY(!bars.isEmpty());
    for (QToolBar *bar : bars) {
        QVERIFY2(window->rect().contains(bar->geometry()), qPrintable(bar->objectName()));
        for (QAction *action : bar->actions()) {
            // Hidden actions and separators have no widget to check.
            if (!action->isVisible() || action->isSeparator())
                continue;
            // An action moved behind the overflow button has no visible widget inside the bar,
            // which fails this check.
            QWidget *shown = bar->widgetForAction(action);
            QVERIFY2(shown && shown->isVisible(), qPrintable(action->objectName()));
            QVERIFY2(bar->rect().contains(shown->geometry()), qPrintable(action->objectName()));
        }
    }
    QCOMPARE(window->getSubstateSelector()->isVisible(), in2d);
}

void MainWindowTest::windowsFitTheScreen_data()
{
    QTest::addColumn<QRect>("available");
    QTest::newRow("1280 x 800") << QRect(0, 0, 1280, 800);
    QTest::newRow("1280 x 800 under a panel") << QRect(0, 28, 1280, 772);
    QTest::newRow("1920 x 1080") << QRect(0, 0, 1920, 1080);
    QTest::newRow("second screen") << QRect(1920, 0, 1366, 768);
}

// The main window with its title bar and borders lies on the screen; a tool
// window sits beside it, or over its right-hand side below its menus and tool
// bars when there is no room beside it.
void MainWindowTest::windowsFitTheScreen()
{
    // fitOnScreen returns the client rectangle; adding the frame gives the rectangle that must lie
    // on the available area.
    QFETCH(QRect, available);
    const QMargins frame = typicalFrame();
    const QRect client = fitOnScreen(available, frame, QSize(1325, 833));
    const QRect framed = client.marginsAdded(frame);
    QVERIFY2(
        available.contains(framed),
        qPrintable(
            QString("%1,%2 %3x%4").arg(framed.x()).arg(framed.y()).arg(framed.width()).arg(framed.height())));
    // The client is never larger than the designed 1325 x 833.
    QCOMPARE(client.size(), QSize(1325, 833).boundedTo(client.size()));

    const QSize tool(300, 400);
    // The tool window may overlap the main one only from 120 pixels below the framed top, below
    // its menus and tool bars.
    const int clearTop = framed.top() + 120;
    const QRect placed(besideWindow(framed, tool, clearTop, available), tool);
    QVERIFY(available.contains(placed));
    if (placed.intersects(framed))
        QVERIFY(placed.top() >= clearTop);

    // A small main window leaves room beside it.
    const QRect small(available.topLeft() + QPoint(10, 10), QSize(600, 500));
    // A 600 x 500 window at 10, 10 leaves room, so the tool window sits beside it at the same top.
    const QRect beside(besideWindow(small, tool, small.top() + 100, available), tool);
    QVERIFY(!beside.intersects(small));
    QCOMPARE(beside.top(), small.top());
}

// A status message gets room to the left of the elapsed-time label, which stays visible and keeps
// updating.
void MainWindowTest::statusMessagesLeaveTheElapsedTime()
{
    h->window()->show();
    const QString message = "Imported 403 x 344 cells of 90 m, 1 vent.";
    h->window()->statusBar()->showMessage(message);
    QCoreApplication::processEvents();
    QVERIFY(h->window()->getElapsedTimeLabel()->isVisible());
    // The message has room of its own beside the label.
    QStatusBar *bar = h->window()->statusBar();
    // The label's left edge is the width the message can use.
    const int room = h->window()->getElapsedTimeLabel()->geometry().left();
    QVERIFY2(room >= bar->fontMetrics().horizontalAdvance(message), qPrintable(QString::number(room)));
    // 61 seconds is shown as one minute and one second.
    h->window()->updateStep(61);
    QVERIFY(h->window()->getElapsedTimeLabel()->isVisible());
    QVERIFY(h->window()->getElapsedTimeLabel()->text().contains("1 Minute/s"));
}

// A writer that takes a second stands for a configuration of hundreds of
// megabytes: it runs off the GUI thread, which meanwhile keeps serving its
// timers, shows a progress window and a busy cursor.
void MainWindowTest::aSlowSaveShowsProgressAndKeepsTheWindowPainting()
{
    loadRamp();
    QORVELPROJECT *window = h->window();
    window->show();
    QThread *writerThread = nullptr;
    // The writer records the thread it runs on and sleeps one second, standing in for a large
    // save.
    window->configurationWriter = [&](const QString &) {
        writerThread = QThread::currentThread();
        QThread::msleep(1000);
        return true;
    };
    int ticks = 0;
    bool progressSeen = false;
    bool busySeen = false;
    QTimer watcher;
    // Sampling every 40 ms: at least ten ticks during a one-second save show that the GUI thread
    // kept serving its timers, and the samples catch the progress dialog and the busy cursor.
    connect(&watcher, &QTimer::timeout, [&] {
        ++ticks;
        for (QProgressDialog *progress : window->findChildren<QProgressDialog *>())
            progressSeen = progressSeen || progress->isVisible();
        busySeen = busySeen || (QApplication::overrideCursor() &&
                                QApplication::overrideCursor()->shape() == Qt::BusyCursor);
    });
    watcher.start(40);
    h->answers << scratch.filePath("saved");
    window->on_actionSaveConfiguration_triggered();
    watcher.stop();
    QVERIFY(writerThread && writerThread != QThread::currentThread());
    QVERIFY2(ticks >= 10, qPrintable(QString::number(ticks)));
    QVERIFY(progressSeen);
    QVERIFY(busySeen);
    // The busy cursor is removed once the save is over.
    QVERIFY(!QApplication::overrideCursor());
    QVERIFY(h->errors.isEmpty());

    // A failed write is reported once it is over.
    window->configurationWriter = [](const QString &) { return false; };
    h->answers << scratch.filePath("refused");
    window->on_actionSaveConfiguration_triggered();
    QCOMPARE(h->errors.size(), 1);
}

// With the main window fitted to a 1280 x 800 screen, the inspector opens on that screen, is not
// kept on top, and does not cover the menu bar or the tool bars.
void MainWindowTest::cellInspectorOpensClearOfTheMenus()
{
    QORVELPROJECT *window = h->window();
    window->setGeometry(fitOnScreen(QRect(0, 0, 1280, 800), typicalFrame(), QSize(1325, 833)));
    window->show();
    loadRamp();
    QCoreApplication::processEvents();
    window->on_actionShowCellInspector_triggered();
    QCoreApplication::processEvents();
    CellInspector *inspector = window->getCellInspector();
    QVERIFY(inspector->isVisible());
    QVERIFY(!(inspector->windowFlags() & Qt::WindowStaysOnTopHint));
    // From the menu bar's top-left corner to one pixel above the central widget, across the whole
    // width of the window.
    const QRect menus(window->menuBar()->mapToGlobal(QPoint(0, 0)),
                      window->centralWidget()->mapToGlobal(QPoint(0, 0)) - QPoint(0, 1) +
                          QPoint(window->width(), 0));
    QVERIFY(!inspector->frameGeometry().intersects(menus));
    QVERIFY(QRect(0, 0, 1280, 800).contains(inspector->frameGeometry()));
    inspector->hide();
}

void MainWindowTest::aGridBeyondTheViewBudgetIsShownDecimated()
{
    // The ramp's parameters and emission on a 1100 x 1000 grid whose
    // altitude tells its cell apart; the views show one cell in two.
    const int ncols = 1100, nrows = 1000;
    const QString base = scratch.filePath("wide_000000000000");
    // Copies the ramp's configuration as "wide", then overwrites its morphology and vents with the
    // large grids.
    copyConfiguration(exampleFile("ramp/ramp"), QDir(scratch.path()), "wide");
    // Writes a six-line header and one row of values per line, value(c, r) giving each cell's
    // value.
    const auto writeGrid = [&](const QString &path, auto value) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QTextStream out(&file);
        out << "ncols " << ncols << "\nnrows " << nrows
            << "\nxllcorner 0\nyllcorner 0\ncellsize 5\nNODATA_value -9999\n";
        for (int r = 0; r < nrows; ++r) {
            for (int c = 0; c < ncols; ++c)
                out << value(c, r) << ' ';
            out << '\n';
        }
    };
    // The altitude c + r * 0.5 differs from cell to cell, e.g. column 301, row 701 gives 651.5.
    writeGrid(base + "_Morphology.stt", [](int c, int r) { return c + r * 0.5; });
    // The ramp's emission is that of vent 2.
    writeGrid(base + "_Vents.stt", [](int c, int r) { return c == 500 && r == 400 ? 2 : 0; });
    h->chooseFile(base + ".cfg", &QORVELPROJECT::loadConfiguration);
    QVERIFY2(h->errors.isEmpty(), qPrintable(h->errors.join('\n')));

    QLabel *note = h->window()->getViewNoteLabel();
    QVERIFY(note->isVisibleTo(h->window()));
    // The altitudes that number the cells make a relief of many kilometres:
    // the note says the contours' interval too.
    QCOMPARE(note->text(), QString("Shown at 1 cell in 2 (grid 1100 x 1000); Contours every 100 m"));
    LayerManager *layers = vadi()->getLayerManager();
    // Halving 1100 x 1000 gives 550 x 500 points in the shown altitude layer.
    QCOMPARE(layers->getLayer("Altitude a.s.l.")->getData()->getScalars()->GetNumberOfTuples(),
             vtkIdType(550 * 500));

    // A cell that no view cell shows reads its own value, through the
    // window's lock on the model.
    const int id = 701 * ncols + 301;
    std::vector<float> values;
    layers->cellValues(&id, 1, values);
    // The full-grid value of that cell, 301 + 350.5.
    QCOMPARE(values.front(), 301 + 701 * 0.5f);

    // Back to a small grid: every cell, no note.
    loadRamp();
    // A grid within the budget hides the note.
    QVERIFY(!note->isVisibleTo(h->window()));
}

// A real event with the ramp's header is loaded twice; each load keeps exactly one Real Event
// layer and selector entry, and its command toggles the layer's visibility.
void MainWindowTest::realEventLayerIsAddedOnceAndToggled()
{
    loadRamp();
    QVERIFY(!h->enabledActions().count("actionShowReal"));
    // A real event on the ramp's grid: its morphology header, ones in a band.
    QFile morphology(exampleFile("ramp/ramp_000000000000_Morphology.stt"));
    QVERIFY(morphology.open(QIODevice::ReadOnly | QIODevice::Text));
    const QString path = scratch.filePath("real.stt");
    QFile real(path);
    QVERIFY(real.open(QIODevice::WriteOnly | QIODevice::Text));
    // The first six lines of the ramp's morphology are its header, so the real event has the same
    // size and place.
    for (int line = 0; line < 6; ++line)
        real.write(morphology.readLine());
    // Fifteen rows of twenty values, with ones only on row 7, so the layer's maximum is 1.
    for (int row = 0; row < 15; ++row) {
        QByteArray values;
        for (int col = 0; col < 20; ++col)
            values += (row == 7 ? "1 " : "0 ");
        real.write(values + "\n");
    }
    real.close();

    for (int round = 0; round < 2; ++round) {
        h->chooseFile(path, &QORVELPROJECT::loadRealEvent);
        QVERIFY2(h->errors.isEmpty(), qPrintable(h->errors.join('\n')));
        QVERIFY(h->enabledActions().count("actionShowReal"));
        QVERIFY(h->enabledActions().count("actionLoadVents"));
        // After a second load there are still five layers and four selector entries, with Real
        // Event at index 3.
        QCOMPARE(vadi()->getLayerManager()->getLayers().size(), std::size_t(5));
        QCOMPARE(h->window()->getSubstateSelector()->findText("Real Event"), 3);
        QCOMPARE(h->window()->getSubstateSelector()->count(), 4);
        QCOMPARE(layerMaximum("Real Event"), 1.0);
    }
    vtkActor *actor = vadi()->getLayerManager()->getLayer("Real Event")->getActor();
    QVERIFY(actor->GetVisibility());
    h->window()->on_actionShowReal_triggered();
    QVERIFY(!actor->GetVisibility());
    h->window()->on_actionShowReal_triggered();
    QVERIFY(actor->GetVisibility());
}

void MainWindowTest::elapsedTimeAndRefreshLabel_data()
{
    QTest::addColumn<int>("seconds");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero") << 0 << "0 Day/s 0 Hour/s 0 Minute/s 0 Second/s";
    QTest::newRow("3661") << 3661 << "0 Day/s 1 Hour/s 1 Minute/s 1 Second/s";
    QTest::newRow("d h m s") << 90061 << "1 Day/s 1 Hour/s 1 Minute/s 1 Second/s";
    QTest::newRow("30 days") << 30 * 86400 << "30 Day/s 0 Hour/s 0 Minute/s 0 Second/s";
}

// The elapsed time is split into days, hours, minutes and seconds: 90061 = 86400 + 3600 + 60 + 1.
void MainWindowTest::elapsedTimeAndRefreshLabel()
{
    QFETCH(int, seconds);
    QFETCH(QString, text);
    h->window()->updateStep(seconds);
    QCOMPARE(elapsed(), text);

    // A refresh value is rounded down to whole clock steps.
    h->window()->setUpRefreshParameters(60, 720 * 60);
    QCOMPARE(h->ui()->dialRefreshTime->singleStep(), 60);
    // 150 s is shown rounded down to 120 s, while the dial keeps 150.
    h->ui()->dialRefreshTime->setValue(150);
    QCOMPARE(h->ui()->label->text(), QString("Refresh every\n0 days, 0 h 2 m 0 s"));
    QCOMPARE(h->ui()->dialRefreshTime->value(), 150);
    // A clock under a second must not divide by zero.
    h->window()->setUpRefreshParameters(0, 0);
    QCOMPARE(h->ui()->label->text(), QString("Refresh every\n0 days, 0 h 0 m 0 s"));
}

void MainWindowTest::progressFormPausesOnlyAtTheLastStep()
{
    ProgressForm progress;
    QElapsedTimer timer;
    timer.start();
    // Setting progress 3 returns at once; only 4 makes it wait at least 150 ms.
    progress.setProgress(3);
    QVERIFY(timer.elapsed() < 150);
    timer.restart();
    progress.setProgress(4);
    QVERIFY(timer.elapsed() >= 150);
    QCOMPARE(progress.windowTitle(), QString("Loading Files........"));
}

void MainWindowTest::aboutBoxShowsEveryLineWhole_data()
{
    QTest::addColumn<double>("scale");
    QTest::newRow("default font") << 1.0;
    QTest::newRow("large font") << 1.6;
}

// At the default and at a 1.6 times larger application font, the about box is at least the
// picture's size and every label gets at least its size hint inside the box.
void MainWindowTest::aboutBoxShowsEveryLineWhole()
{
    QFETCH(double, scale);
    const QFont original = QApplication::font();
    QFont font = original;
    font.setPointSizeF(original.pointSizeF() * scale);
    QApplication::setFont(font);
    {
        AboutForm about;
        about.show();
        QVERIFY(QTest::qWaitForWindowExposed(&about));
        // The picture is never cut either.
        QVERIFY(about.width() >= 496 && about.height() >= 286);
        for (QLabel *label : about.findChildren<QLabel *>()) {
            const QSize hint = label->sizeHint();
            QVERIFY2(label->width() >= hint.width() && label->height() >= hint.height(),
                     qPrintable(QString("%1: %2x%3 for %4x%5")
                                    .arg(label->objectName())
                                    .arg(label->width())
                                    .arg(label->height())
                                    .arg(hint.width())
                                    .arg(hint.height())));
            QVERIFY(about.rect().contains(label->geometry()));
        }
    }
    QApplication::setFont(original);

    // Opened from the window, it is centred on it at its own size.
    h->window()->showAboutForm();
    AboutForm *about = h->window()->getAboutForm();
    QVERIFY(QTest::qWaitForWindowExposed(about));
    // Centred on the main window, within 16 pixels in Manhattan length.
    const QPoint offset = about->geometry().center() - h->window()->geometry().center();
    QVERIFY2(offset.manhattanLength() <= 16, qPrintable(QString("%1, %2").arg(offset.x()).arg(offset.y())));
}

// Exit during a run, with the about box open, must close both windows, leave the event loop with 0
// and finish the simulation thread.
void MainWindowTest::closingTheWindowQuitsAndStopsTheRun()
{
    loadRamp();
    h->window()->runSimulation();
    QTRY_VERIFY_WITH_TIMEOUT(layerMaximum(kFresh) > 0, 10000);
    // Exit closes the main window, which ends the program even with other
    // windows of it still open.
    h->window()->showAboutForm();
    QVERIFY(h->window()->getAboutForm()->isVisible());
    // The timer fires inside exec below, since nothing runs the event loop before it starts.
    QTimer::singleShot(100, h->ui()->actionExit, &QAction::trigger);
    QTimer guard;
    guard.setSingleShot(true);
    // If quitting does not happen within ten seconds, the loop ends with 1 and the comparison
    // fails instead of the test hanging.
    connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    guard.start(10000);
    QCOMPARE(QCoreApplication::exec(), 0);
    QVERIFY(h->window()->isHidden());
    QVERIFY(h->window()->getAboutForm()->isHidden());
    QVERIFY(h->window()->simulation()->isFinished());
}

int main(int argc, char **argv)
{
    // The surface format must be the default before QApplication is created, as
    // QVTKOpenGLNativeWidget requires.
    QSurfaceFormat::setDefaultFormat(QVTKOpenGLNativeWidget::defaultFormat());
    QApplication application(argc, argv);
    MainWindowTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "main_window_test.moc"
