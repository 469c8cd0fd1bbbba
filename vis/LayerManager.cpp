/*
 * Owns the layers as raw pointers in creation order and deletes them when destroyed. addLayer
 * wraps data built with the current sampling in a 2D or 3D layer. getTopLayerAt and cellValues
 * read the layers back at grid cells; cellValues goes to the grids through the grid access when
 * the view is decimated.
 */
#include "vis/LayerManager.h"

#include "vis/SubStateData.h"
#include "vis/SubStateLayer2d.h"
#include "vis/SubStateLayer3d.h"

#include <vtkCellArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <algorithm>
#include <memory>

LayerManager::~LayerManager()
{
    for (AbstractSubStateLayer *layer : layers)
        delete layer;
}

bool LayerManager::addLayer(bool twoD, const char *name, double **grid, bool derived)
{
    if (hasLayer(name))
        return false;
    auto data = std::make_unique<SubStateData>(morphologyHeader, grid, derived, sampling);
    std::unique_ptr<AbstractSubStateLayer> made;
    if (twoD)
        made = std::make_unique<SubStateLayer2d>(data.release());
    else
        made = std::make_unique<SubStateLayer3d>(data.release(), sharableStrips(derived));
    // The layer is stored before ownership is released, so if push_back throws, made still deletes
    // it.
    layers.push_back(made.get());
    AbstractSubStateLayer *layer = made.release();
    layer->setName(name);
    return true;
}

vtkCellArray *LayerManager::sharableStrips(bool derived) const
{
    // A derived layer has no data where the terrain it was made from has
    // none, and the same cells: the first surface's strips are its own.
    if (!derived)
        return nullptr;
    // Only the first non-derived 3D layer is tried: its strips are shared when its step and grid
    // size match the current sampling, and otherwise nothing is.
    for (AbstractSubStateLayer *layer : layers) {
        if (layer->getType() != AbstractSubStateLayer::kType3d || layer->getData()->isDerived())
            continue;
        const ViewSampling &shown = layer->getData()->getSampling();
        if (shown.step == sampling.step && shown.matches(sampling.gridCols, sampling.gridRows))
            return layer->getPolyData()->GetStrips();
        return nullptr;
    }
    return nullptr;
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
    // best starts at 0, so only heights above 0 count, and the strict > keeps the earlier layer on
    // equal heights; point[1] is taken as the height.
    double best = 0;
    for (AbstractSubStateLayer *layer : layers) {
        if (layer->getType() != AbstractSubStateLayer::kType3d)
            continue;
        const GridHeader &header = layer->getData()->getHeader();
        // The product is taken in long long so that a large grid cannot overflow int.
        if (cellId < 0 || cellId >= static_cast<long long>(header.getNcols()) * header.getNrows())
            continue;
        double point[3];
        surfacePoint(*layer, cellId, point);
        const double height = point[1];
        if (height > best) {
            best = height;
            top = layer;
        }
    }
    return top;
}

void LayerManager::cellValues(const int *ids, int count, std::vector<float> &values) const
{
    const size_t n = layers.size();
    // A negative count gives an empty vector, and ids below 0 keep their 0. E.g. count 2 with 3
    // layers gives 6 slots, with cell 1 of layer 2 at index 5.
    values.assign(static_cast<size_t>(std::max(count, 0)) * n, 0.0f);
    const auto fill = [&](bool fromGrids) {
        for (int k = 0; k < count; ++k) {
            if (ids[k] < 0)
                continue;
            for (size_t l = 0; l < n; ++l) {
                const SubStateData *data = layers[l]->getData();
                values[k * n + l] = fromGrids ? data->getGridValue(ids[k])
                                              : data->getValue(data->getSampling().viewIdOf(ids[k]));
            }
        }
    };
    // The first layer's sampling stands for all of them; an undecimated view reads view values,
    // mapping grid ids through viewIdOf.
    if (n == 0 || !layers.front()->getData()->getSampling().decimated()) {
        fill(false);
        return;
    }
    const std::function<void()> readGrids = [&] { fill(true); };
    // Without a grid access the grids are read at once; when the access reports them gone, view
    // values are used instead.
    if (!gridAccess)
        readGrids();
    else if (!gridAccess(readGrids))
        fill(false);
}
