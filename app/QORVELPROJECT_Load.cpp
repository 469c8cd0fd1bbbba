// Loading, saving and reset: every command hands a path to the simulation
// thread, which reads it under caMutex; the window rebuilds what the user sees
// once the model is complete.

#include "app/QORVELPROJECT.h"

#include "app/ProgressForm.h"
#include "app/QorvelProjectForm.h"
#include "app/ShowEditVentsForm.h"
#include "app/WorkInBackground.h"
#include "core/AsciiGrid.h"
#include "core/ParameterTable.h"
#include "core/SubstateNames.h"
#include "sim/SimThread.h"
#include "sim/SyncObjects.h"
#include "vis/CellInspector.h"
#include "vis/Scene.h"
#include "vis/VentMarkers.h"

#include <QVTKOpenGLNativeWidget.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QDial>
#include <QDockWidget>
#include <QLabel>

#include <memory>

namespace {

// Shows the progress window centred on the main window; it disappears with
// the object, that is when the load command returns.
std::unique_ptr<ProgressForm> showProgress(QWidget *window)
{
    auto progress = std::make_unique<ProgressForm>(nullptr);
    progress->setWindowModality(Qt::WindowModal);
    progress->setWindowFlags(progress->windowFlags() | Qt::FramelessWindowHint);
    progress->move(window->pos() + QPoint(window->width() / 2 - progress->width() / 2,
                                          window->height() / 2 - progress->height() / 2));
    progress->setVisible(true);
    return progress;
}

} // namespace

void QORVELPROJECT::ensureSimThread()
{
    if (!simThread)
        simThread = new SimThread(nullptr);
}

bool QORVELPROJECT::modelIsComplete() const
{
    return simThread && simThread->isModelComplete();
}

void QORVELPROJECT::disableModelCommands()
{
    ui->actionRunSimulation->setEnabled(false);
    ui->actionPauseSimulation->setEnabled(false);
    ui->actionReset->setEnabled(false);
    ui->actionSaveConfiguration->setEnabled(false);
}

void QORVELPROJECT::pauseForCommand()
{
    if (simThread && !simThread->isPaused()) {
        simThread->setPaused(true);
        ui->actionPauseSimulation->setEnabled(false);
        ui->actionRunSimulation->setEnabled(true);
    }
}

void QORVELPROJECT::loadConfiguration()
{
    stopBlinking();
    const bool wasRunning = simThread && !simThread->isPaused();
    if (wasRunning)
        simThread->setPaused(true);
    const QString path = askOpenFileName(tr("Load Configuration"), tr("CFG Files (*.cfg)"));
    if (path.isEmpty()) {
        if (wasRunning) {
            simThread->setPaused(false);
            wakePausedSimulation();
        }
        return;
    }
    loadConfigurationFile(path);
}

bool QORVELPROJECT::loadConfigurationFile(const QString &path)
{
    stopBlinking();
    auto progress = showProgress(this);
    progress->setProgress(1);
    ensureSimThread();
    if (!simThread->loadConfiguration(path)) {
        // The previous model is gone: nothing can run, reset or be saved.
        disableModelCommands();
        progress.reset();
        showError(tr("Errors in Configuration File!"), simThread->lastError());
        return false;
    }
    ui->actionLoadEmissionsRate->setEnabled(false);
    ui->actionLoadRealEvent->setEnabled(false);
    ui->actionLoadMorphology->setEnabled(false);
    ui->actionLoadVents->setEnabled(false);
    ui->actionLoadRealEvent->setEnabled(true);
    progress->setProgress(2);
    setUpAfterLoad();
    progress->setProgress(3);
    simThread->emitCurrentState();
    progress->setProgress(4);
    return true;
}

void QORVELPROJECT::loadParameters()
{
    stopBlinking();
    const QString path = askOpenFileName(tr("Load Parameters"), tr("CFG Files (*.cfg)"));
    if (path.isEmpty())
        return;
    auto progress = showProgress(this);
    progress->setProgress(2);
    // The new model has no grids until the morphology, vents and emission
    // rates are read: nothing may run, reset or save it before then.
    disableModelCommands();
    ensureSimThread();
    if (simThread->loadParameters(path)) {
        progress->setProgress(4);
        ui->actionLoadMorphology->setEnabled(true);
    } else {
        progress.reset();
        showError(tr("Errors in Parameters File!"), simThread->lastError());
    }
}

void QORVELPROJECT::loadMorphology()
{
    const QString path = askOpenFileName(tr("Load Morphology"),
                                         tr(" STT Files (*.stt);; ASCII Files (*.asc);; DAT Files (*.dat)"));
    if (path.isEmpty())
        return;
    auto progress = showProgress(this);
    progress->setProgress(2);
    ensureSimThread();
    if (simThread->loadMorphology(path)) {
        progress->setProgress(4);
        ui->actionLoadMorphology->setEnabled(false);
        ui->actionLoadVents->setEnabled(true);
    } else {
        if (!modelIsComplete())
            disableModelCommands();
        progress.reset();
        showError(tr("Errors in Morphology File!"), simThread->lastError());
    }
}

void QORVELPROJECT::loadVents()
{
    const QString path = askOpenFileName(tr("Load Vents"), tr("STT Files (*.stt)"));
    if (path.isEmpty())
        return;
    auto progress = showProgress(this);
    progress->setProgress(2);
    ensureSimThread();
    if (simThread->loadVents(path)) {
        progress->setProgress(4);
        ui->actionLoadVents->setEnabled(false);
        ui->actionLoadEmissionsRate->setEnabled(true);
    } else {
        progress.reset();
        showError(tr("Errors in Vents File!"), simThread->lastError());
    }
}

void QORVELPROJECT::loadEmissionRate()
{
    const QString path = askOpenFileName(tr("Load Emission Rate"), tr("Emission Rate Files (*.*)"));
    if (path.isEmpty())
        return;
    auto progress = showProgress(this);
    progress->setProgress(2);
    ensureSimThread();
    if (simThread->loadEmissionRate(path) && modelIsComplete()) {
        progress->setProgress(2);
        ui->actionLoadEmissionsRate->setEnabled(false);
        progress->setProgress(3);
        setUpAfterLoad();
        progress->setProgress(4);
        ui->actionLoadRealEvent->setEnabled(true);
    } else {
        progress.reset();
        showError(tr("Errors in Emission Rate File!"), simThread->lastError());
    }
}

void QORVELPROJECT::loadRealEvent()
{
    const QString path = askOpenFileName(tr("Load Real Event"),
                                         tr(" STT Files (*.stt);; ASCII Files (*.asc);; DAT Files (*.dat)"));
    if (path.isEmpty())
        return;
    auto progress = showProgress(this);
    progress->setProgress(1);
    ensureSimThread();
    if (!simThread->loadRealEvent(path)) {
        progress.reset();
        showError(tr("Errors in Real Event File!"), simThread->lastError());
        return;
    }
    progress->setProgress(2);
    scene::addRealEventLayer(*vaDiManager, simThread->getAltitude());
    ui->actionShowReal->setEnabled(true);
    {
        // The run may be stepping: the grid is read under the model's lock.
        SyncLocker lock(&caMutex);
        scene::copyIntoLayer(*vaDiManager, substate::kRealEvent, simThread->getRealEvent(),
                             morphologyHeader.ncols, morphologyHeader.nrows);
        // A new real event replaces its grid alone; the layers read the new one.
        sceneGeneration = simThread->modelGeneration();
    }
    scene::updateLayerGeometry(*vaDiManager, substate::kRealEvent);
    progress->setProgress(4);
    renderMainView();
    ui->actionLoadVents->setEnabled(true);
    if (substateSelector->findText(substate::kRealEvent, Qt::MatchExactly | Qt::MatchCaseSensitive) < 0)
        substateSelector->addItem(substate::kRealEvent);
}

void QORVELPROJECT::on_actionSaveConfiguration_triggered()
{
    if (!modelIsComplete())
        return;
    pauseForCommand();
    const QString path = askSaveFileName(tr("Save CA Configuration"), QString());
    if (path.isEmpty())
        return;
    // A large grid takes seconds to write: on a worker, the window painting.
    bool saved = false;
    runWithProgress(this, tr("Saving the configuration..."), [&] {
        saved = configurationWriter ? configurationWriter(path) : simThread->saveConfiguration(path) != 0;
    });
    if (!saved)
        showError(tr("Errors in Saving Configuration!"), simThread->lastError());
}

void QORVELPROJECT::on_actionReset_triggered()
{
    if (!modelIsComplete())
        return;
    ui->actionReset->setEnabled(false);
    pauseForCommand();
    simThread->resetSimulation();
    if (!modelIsComplete()) {
        // A resumed run is reset by reading its configuration again.
        disableModelCommands();
        showError(tr("Errors in Configuration File!"), simThread->lastError());
        return;
    }
    setUpAfterLoad();
    ui->actionReset->setEnabled(true);
}

void QORVELPROJECT::setUpAfterLoad()
{
    if (!modelIsComplete() || !vaDiManager)
        return;
    if (!simThread->isRunning()) {
        simThread->start(QThread::InheritPriority);
        const auto queued = Qt::QueuedConnection;
        connect(simThread, &SimThread::reportGeneration, this, &QORVELPROJECT::noteReportGeneration, queued);
        connect(simThread, &SimThread::updateCARefreshParameters, this,
                &QORVELPROJECT::setUpRefreshParameters, queued);
        connect(simThread, &SimThread::step, this, &QORVELPROJECT::updateStep, queued);
        connect(simThread, &SimThread::update, this,
                QOverload<double **, int, int, const char *>::of(&QORVELPROJECT::updateViewer), queued);
        connect(simThread, &SimThread::resumeUpdate, this, &QORVELPROJECT::resumeUpdateViewer, queued);
        connect(simThread, &SimThread::endUpdate, this, QOverload<>::of(&QORVELPROJECT::updateViewer),
                queued);
        connect(simThread, &SimThread::pausedByMaximumSteps, this, &QORVELPROJECT::onPausedByMaximumSteps,
                queued);
    }
    cellInspector->clearCell();

    // Every load pauses the thread, so the model can be read without the lock.
    scene::clear(*vaDiManager, ventMarkers);
    loadedParameters = simThread->getParameters();
    editedParameters = loadedParameters;
    double **altitude = simThread->getAltitude();
    const bool withRealEvent = simThread->getRealEvent() != nullptr;
    {
        SyncLocker lock(&caMutex);
        sceneGeneration = simThread->modelGeneration();
    }
    const bool shown = scene::setUpAfterLoad(*vaDiManager, altitude, withRealEvent,
                                             loadedParameters[parameter::kSolidificationTemperature],
                                             loadedParameters[parameter::kVentTemperature], views.get());
    showViewNote();
    if (!shown) {
        // The automaton has its grids and runs; only the pictures are missing.
        showError(tr("Not enough memory to show the grid"),
                  tr("The %1 x %2 grid is loaded and can run, but there is not enough memory "
                     "left to draw it, even at a fraction of its cells.")
                      .arg(morphologyHeader.ncols)
                      .arg(morphologyHeader.nrows));
    }

    // The docks and the plot below resize the view; a large terrain takes
    // seconds to draw: no drawing until the final one at the end.
    ui->qvtkWidget->setUpdatesEnabled(false);
    substateSelector->clear();
    substateSelector->addItem(substate::kLavaTemperature);
    substateSelector->addItem(substate::kSolidifiedLava);
    substateSelector->addItem(substate::kLavaThickness);
    if (withRealEvent)
        substateSelector->addItem(substate::kRealEvent);
    ui->actionShowReal->setEnabled(withRealEvent);

    fillParametersTable(110, 130);
    simThread->stepToVisualize(1);
    buildEmissionPlot();

    ui->actionRunSimulation->setEnabled(true);
    // The thread is paused after every load and reset.
    ui->actionPauseSimulation->setEnabled(false);
    ui->dialRefreshTime->setEnabled(true);
    if (ui->propertyDockWidget->isHidden()) {
        // The parameters get the larger share; the plot reads well in the rest.
        ui->propertyDockWidget->show();
        const int height = ui->propertyDockWidget->height() + ui->dockWidgetEmissionRate->height();
        resizeDocks({ui->propertyDockWidget, ui->dockWidgetEmissionRate}, {height * 11 / 20, height * 9 / 20},
                    Qt::Vertical);
    }
    ui->actionReset->setEnabled(true);
    ui->actionSaveConfiguration->setEnabled(true);
    // The new terrain comes without the old one's texture.
    refreshTextureCommand();

    const std::vector<Vent> vents = simThread->getVents();
    const std::vector<EmissionRate> rates = simThread->getEmissionRates();
    showVentMarkers(vents, rates);
    {
        // The grids the report after a load carries, drawn in the first
        // frame: the report then finds nothing new to upload.
        SyncLocker lock(&caMutex);
        const CAModel &model = simThread->getModel();
        if (simThread->isResumeMode())
            scene::refreshLavaLayers(*vaDiManager, model);
        if (model.realEvent)
            scene::refreshLayer(*vaDiManager, substate::kRealEvent, model.realEvent, model.ncols,
                                model.nrows);
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    ui->qvtkWidget->setUpdatesEnabled(true);
    renderMainView();

    ventsForm->setVents(vents);
    ventsForm->setEmissionRates(rates);
}

void QORVELPROJECT::showViewNote()
{
    const QString note = QString::fromStdString(scene::viewNote(*vaDiManager));
    viewNoteLabel->setText(note);
    viewNoteLabel->setVisible(!note.isEmpty());
}
