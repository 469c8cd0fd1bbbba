#pragma once

// The layers of the loaded configuration, keyed by substate name, in creation
// order.

#include "vis/GridHeader.h"
#include "vis/ViewSampling.h"

#include <functional>
#include <vector>

class AbstractSubStateLayer;
class vtkCellArray;

class LayerManager {
public:
    LayerManager() = default;
    ~LayerManager();
    LayerManager(const LayerManager &) = delete;
    LayerManager &operator=(const LayerManager &) = delete;

    // The new layer shows the cells of getSampling(). Throws std::bad_alloc
    // when its arrays cannot be allocated.
    bool addLayer(bool twoD, const char *name, double **grid, bool derived);
    AbstractSubStateLayer *getLayer(const char *name) const;
    bool hasLayer(const char *name) const { return getLayer(name) != nullptr; }
    // The surface that is highest at the grid cell, among those above height
    // 0; the earlier layer on equal heights; null when none is above 0.
    AbstractSubStateLayer *getTopLayerAt(int cellId) const;

    // Which grid cells the layers made from now on show.
    void setSampling(const ViewSampling &value) { sampling = value; }
    const ViewSampling &getSampling() const { return sampling; }

    // Runs read while the grids the layers were filled from may be read, and
    // returns true; returns false without running it when they are gone. The
    // window supplies one that takes the model's lock; without one, read runs
    // at once.
    using GridAccess = std::function<bool(const std::function<void()> &read)>;
    void setGridAccess(GridAccess access) { gridAccess = std::move(access); }

    // Every layer's value at each of count grid cells (ids of the full grid,
    // -1 for none, which gives 0), in layer order: values[k * layers + l]. A
    // decimated view reads the grids, through the grid access; when they are
    // gone, it shows the values of the view cells that hold the cells.
    void cellValues(const int *ids, int count, std::vector<float> &values) const;

    GridHeader &getMorphologyHeader() { return morphologyHeader; }
    const GridHeader &getMorphologyHeader() const { return morphologyHeader; }
    GridHeader &getLastGridHeader() { return lastGridHeader; }
    const GridHeader &getLastGridHeader() const { return lastGridHeader; }
    std::vector<AbstractSubStateLayer *> &getLayers() { return layers; }
    const std::vector<AbstractSubStateLayer *> &getLayers() const { return layers; }

private:
    // Strips a new 3D layer may share: those of the terrain it derives from.
    vtkCellArray *sharableStrips(bool derived) const;

    GridHeader morphologyHeader;
    GridHeader lastGridHeader;
    std::vector<AbstractSubStateLayer *> layers;
    ViewSampling sampling;
    GridAccess gridAccess;
};
