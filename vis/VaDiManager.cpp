/*
 * Owns the layer manager, the 2D grid view and the render manager from construction to
 * destruction. addSubState adds a layer to the 3D scene or to the scalar bar before emitting its
 * signal; removeAllSubStates deletes every layer.
 */
#include "vis/VaDiManager.h"

#include "vis/AbstractSubStateLayer.h"
#include "vis/GridView2d.h"
#include "vis/LayerManager.h"
#include "vis/RenderManager.h"

#include "core/SubstateNames.h"

#include <QSplashScreen>
#include <vtkActor.h>
#include <vtkPropCollection.h>
#include <vtkRenderer.h>
#include <vtkScalarBarActor.h>
#include <vtkScalarBarWidget.h>

namespace {

void splashMessage(QSplashScreen *splash, const char *text)
{
    if (splash)
        splash->showMessage(QObject::tr(text), Qt::AlignRight | Qt::AlignBottom, Qt::white);
}

} // namespace

VaDiManager::VaDiManager(QSplashScreen *splash)
{
    splashMessage(splash, "Loading LayerManager....");
    layerManager = new LayerManager();
    gridView2d = new GridView2d();
    splashMessage(splash, "Loading RenderManager....");
    renderManager = new RenderManager();
    modelName = "NoName";
}

VaDiManager::~VaDiManager()
{
    delete layerManager;
    delete renderManager;
    delete gridView2d;
}

bool VaDiManager::addSubState(bool twoD, const char *name, double **grid, bool derived)
{
    // A layer the manager refuses is not placed in any scene and no signal is emitted.
    if (!layerManager->addLayer(twoD, name, grid, derived))
        return false;
    AbstractSubStateLayer *layer = layerManager->getLayer(name);
    if (layer->getType() == AbstractSubStateLayer::kType3d) {
        // Surfaces go right after the first prop of the 3D renderer.
        vtkRenderer *renderer = renderManager->getRenderer3d();
        vtkPropCollection *props = renderer->GetViewProps();
        const int before = props->GetNumberOfItems();
        // Inserting into the collection directly bypasses AddActor, so the renderer is added as
        // the actor's consumer by hand, and only if the collection really grew.
        props->InsertItem(0, layer->getActor());
        if (props->GetNumberOfItems() > before)
            layer->getActor()->AddConsumer(renderer);
    } else {
        // Other layers get no actor here; the 3D scalar bar takes their name and unit and is
        // shown.
        vtkScalarBarActor *bar = renderManager->getScalarBar3d()->GetScalarBarActor();
        bar->SetTitle(name);
        bar->SetComponentTitle(substate::unitOf(name));
        bar->VisibilityOn();
    }
    emit addSubState(name);
    return true;
}

void VaDiManager::removeAllSubStates()
{
    std::vector<AbstractSubStateLayer *> &layers = layerManager->getLayers();
    while (!layers.empty()) {
        AbstractSubStateLayer *layer = layers.front();
        // Surfaces leave the 3D renderer before their layer is deleted, so the renderer holds no
        // actor of a deleted layer.
        if (layer->getType() == AbstractSubStateLayer::kType3d)
            renderManager->getRenderer3d()->RemoveActor(layer->getActor());
        layers.erase(layers.begin());
        delete layer;
    }
    gridView2d->clear();
}
