// Simulation control and the refresh path: the simulation thread's reports
// arrive here queued, in the order they were emitted.

#include "app/QORVELPROJECT.h"

#include "app/QorvelProjectForm.h"
#include "core/SubstateNames.h"
#include "sim/SimThread.h"
#include "sim/SyncObjects.h"
#include "vis/EmissionPlotView.h"
#include "vis/Scene.h"

#include <QVTKOpenGLNativeWidget.h>

#include <QApplication>
#include <QComboBox>
#include <QDial>
#include <QLabel>
#include <QScopeGuard>

namespace {

struct TimeSplit {
    int days, hours, minutes, seconds;
};

// Whole seconds are split into days, hours, minutes and seconds. For example, 90061 gives 1 day, 1
// h, 1 m and 1 s.
TimeSplit splitSeconds(int t)
{
    return {t / 86400, (t / 3600) % 24, (t / 60) % 60, t % 60};
}

} // namespace

void QORVELPROJECT::runSimulation()
{
    if (!modelIsComplete())
        return;
    // The pause flag is cleared before the wake-up, so the woken thread finds itself free to run.
    simThread->setPaused(false);
    wakePausedSimulation();
    ui->actionRunSimulation->setEnabled(false);
    ui->actionPauseSimulation->setEnabled(true);
}

void QORVELPROJECT::pauseSimulation()
{
    if (!simThread)
        return;
    simThread->setPaused(true);
    ui->actionPauseSimulation->setEnabled(false);
    // Run is offered again only for a complete model.
    ui->actionRunSimulation->setEnabled(modelIsComplete());
}

// The thread has already paused itself here, so only the buttons are brought to the paused state.
void QORVELPROJECT::onPausedByMaximumSteps()
{
    ui->actionPauseSimulation->setEnabled(false);
    ui->actionRunSimulation->setEnabled(modelIsComplete());
}

void QORVELPROJECT::setUpRefreshParameters(int minimum, int maximum)
{
    QDial *dial = ui->dialRefreshTime;
    dial->setMinimum(minimum);
    dial->setMaximum(maximum);
    // The minimum is also the start value and the single step, so the dial moves in multiples of
    // the refresh clock.
    dial->setValue(minimum);
    dial->setSingleStep(minimum);
    dial->setWrapping(false);
    formatRefreshingTimeOutput(minimum);
    // The flag keeps repeated setups from connecting the dial again, which would handle each value
    // more than once.
    if (!dialConnected) {
        connect(dial, &QDial::valueChanged, this, &QORVELPROJECT::formatRefreshingTimeOutput);
        dialConnected = true;
    }
}

void QORVELPROJECT::formatRefreshingTimeOutput(int value)
{
    // A clock under one second gives a step of 0; every value is then whole.
    const int step = ui->dialRefreshTime->singleStep();
    // The value is rounded down to a whole step: with a step of 60, 150 becomes 120, and that is
    // what the thread and the label receive.
    if (step > 0)
        value -= value % step;
    if (simThread)
        simThread->stepToVisualize(value);
    const TimeSplit s = splitSeconds(value);
    ui->label->setText(tr("Refresh every\n") + QString::number(s.days) + tr(" days, ") +
                       QString::number(s.hours) + tr(" h ") + QString::number(s.minutes) + tr(" m ") +
                       QString::number(s.seconds) + tr(" s"));
}

void QORVELPROJECT::updateStep(int seconds)
{
    if (emissionPlot) {
        plotview::markTime(emissionPlot, seconds);
        ui->qvtkWidget_2->update();
        scene::render(ui->qvtkWidget_2);
    }
    const TimeSplit s = splitSeconds(seconds);
    showElapsedTime(s.days, s.hours, s.minutes, s.seconds);
    // The inspector reads model grids, so it is refreshed only when the model is complete.
    if (cellInspector && vaDiManager && modelIsComplete())
        scene::refreshInspector(*vaDiManager, *cellInspector);
}

void QORVELPROJECT::showElapsedTime(int days, int hours, int minutes, int seconds)
{
    if (!elapsedTimeLabel)
        return;
    elapsedTimeLabel->setText(QString::number(days) + tr(" Day/s ") + QString::number(hours) +
                              tr(" Hour/s ") + QString::number(minutes) + tr(" Minute/s ") +
                              QString::number(seconds) + tr(" Second/s"));
}

void QORVELPROJECT::noteReportGeneration(quint64 generation)
{
    reportGeneration = generation;
}

bool QORVELPROJECT::reportIsCurrent() const
{
    // A report is current only when its recorded generation equals the thread's model generation.
    // Without a thread, no report is current.
    return simThread && reportGeneration == simThread->modelGeneration();
}

void QORVELPROJECT::copyReportedGrid(double **grid, int ncols, int nrows, const char *name)
{
    if (!vaDiManager || !simThread)
        return;
    // A report queued before the model was replaced points into freed grids;
    // the lock keeps the model from being replaced while the grid is copied.
    SyncLocker lock(&caMutex);
    if (!reportIsCurrent())
        return;
    scene::refreshLayer(*vaDiManager, name, grid, ncols, nrows);
}

// The live report and the report after a resume both go through the same checked copy.
void QORVELPROJECT::updateViewer(double **grid, int ncols, int nrows, const char *name)
{
    copyReportedGrid(grid, ncols, nrows, name);
}

void QORVELPROJECT::resumeUpdateViewer(double **grid, int ncols, int nrows, const char *name)
{
    copyReportedGrid(grid, ncols, nrows, name);
}

void QORVELPROJECT::updateViewer()
{
    if (vaDiManager) {
        // In 2D the colour ranges are recomputed from the copied grids before rendering.
        // notifyViewerUpdated runs even without a scene.
        if (!scene::is3d(*vaDiManager))
            scene::refreshRanges2d(*vaDiManager);
        renderMainView();
    }
    notifyViewerUpdated();
}

void QORVELPROJECT::swapToDueDTreD()
{
    if (!vaDiManager)
        return;
    // Rebuilding the surfaces of a large terrain takes seconds.
    QApplication::setOverrideCursor(Qt::BusyCursor);
    // The guard restores the cursor when the function returns, whichever branch ran.
    const auto restoreCursor = qScopeGuard([] { QApplication::restoreOverrideCursor(); });
    {
        SyncLocker lock(&caMutex);
        if (simThread) {
            QString icon;
            if (scene::is3d(*vaDiManager)) {
                scene::switchTo2d(*vaDiManager, ui->qvtkWidget);
                icon = QStringLiteral("3D.png");
                // The substate selector applies only to the 2D map, so it is shown there and
                // hidden in 3D.
                substateSelectorAction->setVisible(true);
                substateSelector->setVisible(true);
            } else {
                scene::switchTo3d(*vaDiManager, ui->qvtkWidget);
                icon = QStringLiteral("2d.png");
                substateSelectorAction->setVisible(false);
                substateSelector->setVisible(false);
            }
            // videoMutex is taken here while caMutex is held, in the order the recording code
            // keeps.
            retargetVideoCapture();
            renderMainView();
            ui->action3D2D->setIcon(QIcon(iconPath(icon.toUtf8().constData())));
            // Handlers connected directly run while caMutex is still held.
            emit viewerChanged();
        }
        renderMainView();
    }
}

void QORVELPROJECT::swapSubStateIn2DMode(const QString &name)
{
    if (!vaDiManager)
        return;
    SyncLocker lock(&caMutex);
    scene::showSubstateIn2d(*vaDiManager, name.toUtf8().constData());
    scene::renderMap(*vaDiManager);
}

void QORVELPROJECT::on_actionShowReal_triggered()
{
    if (!vaDiManager)
        return;
    SyncLocker lock(&caMutex);
    // The view is rendered only when toggleLayer returns true.
    if (scene::toggleLayer(*vaDiManager, substate::kRealEvent))
        renderMainView();
}
