#include "vis/LayerManager.h"

#include "vis/SubStateData.h"
#include "vis/SubStateLayer2d.h"
#include "vis/SubStateLayer3d.h"

#include <vtkPoints.h>


LayerManager::~LayerManager()
{
    for (AbstractSubStateLayer *layer : layers)
        delete layer;
}

bool LayerManager::addLayer(bool twoD, const char *name, double **grid, bool derived)
{
    if (hasLayer(name))
        return false;
    auto *data = new SubStateData(morphologyHeader, grid, derived);
    AbstractSubStateLayer *layer = twoD ? static_cast<AbstractSubStateLayer *>(new SubStateLayer2d(data))
                                        : new SubStateLayer3d(data);
    layers.push_back(layer);
    layer->setName(name);
    return true;
}

AbstractSubStateLayer *LayerManager::getLayer(const char *name) const
{
    for (AbstractSubStateLayer *layer : layers)
        if (layer->getName() == name)
            return layer;
    return nullptr;
}

AbstractSubStateLayer *LayerManager::getTopLayerAt(int cellId) const
{
    AbstractSubStateLayer *top = nullptr;
    double best = 0;
    for (AbstractSubStateLayer *layer : layers) {
        if (layer->getType() != AbstractSubStateLayer::kType3d)
            continue;
        vtkPoints *points = layer->getPoints();
        if (cellId < 0 || cellId >= points->GetNumberOfPoints())
            continue;
        const double height = points->GetPoint(cellId)[1];
        if (height > best) {
            best = height;
            top = layer;
        }
    }
    return top;
}
