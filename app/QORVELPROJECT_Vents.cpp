// The emission-rate plot, the vents editor's way into the simulation, and the
// vent markers shown or hidden.

#include "app/QORVELPROJECT.h"

#include "app/EmissionRatePlot.h"
#include "app/QorvelProjectForm.h"
#include "app/ShowEditVentsForm.h"
#include "sim/SimThread.h"
#include "sim/SyncObjects.h"
#include "vis/VentMarkers.h"

#include <QVTKOpenGLNativeWidget.h>
#include <vtkActor.h>
#include <vtkProperty.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>
#include <vtkRendererCollection.h>
#include <vtkXYPlotActor.h>

#include <QDockWidget>

void QORVELPROJECT::buildEmissionPlot()
{
    if (!simThread)
        return;
    plottedEmissionRates = simThread->getEmissionRates();
    vtkRenderWindow *window = ui->qvtkWidget_2->renderWindow();
    vtkRenderer *renderer = window->GetRenderers()->GetFirstRenderer();
    if (emissionPlot) {
        if (renderer)
            renderer->RemoveActor2D(emissionPlot);
        emissionPlot->Delete();
        emissionPlot = nullptr;
    }
    if (!renderer) {
        renderer = vtkRenderer::New();
        renderer->SetBackground(1, 1, 1);
        window->AddRenderer(renderer);
        renderer->Delete();
    }
    emissionPlot = emissionplot::build(plottedEmissionRates, simThread->getEmissionTime());
    renderer->AddActor2D(emissionPlot);
    ui->dockWidgetEmissionRate->show();
}

void QORVELPROJECT::colourVentMarkers(const std::vector<EmissionRate> &rates)
{
    if (!emissionPlot)
        return;
    const std::vector<int> &ids = ventMarkers->getVentIds();
    for (std::size_t m = 0; m < ids.size(); ++m) {
        for (std::size_t i = 0; i < rates.size(); ++i) {
            if (rates[i].ventId != ids[m])
                continue;
            const double *rgb = emissionPlot->GetPlotColor(static_cast<int>(i));
            ventMarkers->getCones()[m]->GetProperty()->SetColor(rgb[0], rgb[1], rgb[2]);
            ventMarkers->getTriangles()[m]->GetProperty()->SetColor(rgb[0], rgb[1], rgb[2]);
            break;
        }
    }
}

void QORVELPROJECT::modVentEmissions()
{
    if (!modelIsComplete())
        return;
    simThread->setVentsAndEmissionRates(ventsForm->editedVents(), ventsForm->editedEmissionRates());
    // No refresh handshake may run between the new lists and the new plot.
    SyncLocker lock(&caMutex);
    buildEmissionPlot();
    ui->qvtkWidget_2->renderWindow()->Render();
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
