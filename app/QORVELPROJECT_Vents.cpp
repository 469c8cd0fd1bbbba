// The emission-rate plot, the vents editor's way into the simulation, and the
// vent markers shown or hidden.

#include "app/QORVELPROJECT.h"

#include "app/EmissionRatePlot.h"
#include "app/QorvelProjectForm.h"
#include "app/ShowEditVentsForm.h"
#include "sim/SimThread.h"
#include "sim/SyncObjects.h"
#include "vis/Scene.h"
#include "vis/VentColors.h"
#include "vis/VentMarkers.h"

#include <QDockWidget>

void QORVELPROJECT::buildEmissionPlot()
{
    if (!simThread)
        return;
    plottedEmissionRates = simThread->getEmissionRates();
    emissionPlot =
        emissionplot::show(ui->qvtkWidget_2, emissionPlot, plottedEmissionRates, simThread->getEmissionTime(),
                           emissionplot::cellsPerVent(simThread->getVents()));
    ui->dockWidgetEmissionRate->show();
}

void QORVELPROJECT::showVentMarkers(const std::vector<Vent> &vents, const std::vector<EmissionRate> &rates)
{
    for (const Vent &vent : vents)
        scene::addVentMarker(*vaDiManager, *ventMarkers, vent.id, vent.col, vent.row);
    // The markers wear the plot's curve colours: none before there is a plot.
    if (emissionPlot)
        colourVentMarkers(*ventMarkers, rates);
    ui->actionShowVents->setEnabled(!vents.empty());
}

void QORVELPROJECT::modVentEmissions()
{
    if (!modelIsComplete())
        return;
    simThread->setVentsAndEmissionRates(ventsForm->editedVents(), ventsForm->editedEmissionRates());
    // No refresh handshake may run between the new lists and the new plot.
    SyncLocker lock(&caMutex);
    buildEmissionPlot();
    scene::render(ui->qvtkWidget_2);
}

void QORVELPROJECT::showVentsInfo()
{
    ventsForm->fillVentsTable();
    ventsForm->show();
}

void QORVELPROJECT::showHideVents()
{
    ventMarkers->setVisible(!ventMarkers->isVisible());
    const QString text =
        ventMarkers->isVisible() ? tr("Hide Vents\nPlaceholder") : tr("Show Vents\nPlaceholder");
    ui->actionShowVents->setText(text);
    ui->actionShowVents->setIconText(text);
    renderMainView();
}
