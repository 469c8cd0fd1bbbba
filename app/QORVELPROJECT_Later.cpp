// Commands whose windows and pipelines are not built yet: the emission-rate
// plot, the vents editor, the settings dialog and recording. Each keeps the
// window's state consistent so the load and run flow can rely on it.

#include "app/QORVELPROJECT.h"

#include "app/ImpostazioniForm.h"
#include "app/QorvelProjectForm.h"
#include "app/ShowEditVentsForm.h"
#include "sim/SimThread.h"
#include "vis/VaDiManager.h"
#include "vis/VentMarkers.h"

#include <QDockWidget>

void QORVELPROJECT::buildEmissionPlot()
{
    if (simThread)
        plottedEmissionRates = simThread->getEmissionRates();
    ui->dockWidgetEmissionRate->show();
}

void QORVELPROJECT::modVentEmissions()
{
    if (!modelIsComplete())
        return;
    simThread->setVentsAndEmissionRates(ventsForm->editedVents(), ventsForm->editedEmissionRates());
    buildEmissionPlot();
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

void QORVELPROJECT::impostazioni()
{
    if (!simThread)
        return;
    settingsForm->show();
}

void QORVELPROJECT::refreshSettings() {}

void QORVELPROJECT::addDeleteTexture() {}

void QORVELPROJECT::takeAScreenShot() {}

void QORVELPROJECT::playVideo() {}

void QORVELPROJECT::videoRecord() {}

void QORVELPROJECT::writeVideoOnFile() {}
