#pragma once

// The layers of the loaded configuration, keyed by substate name, in creation
// order.

#include "vis/GridHeader.h"

#include <vector>

class AbstractSubStateLayer;

class LayerManager {
public:
    LayerManager() = default;
    ~LayerManager();
    LayerManager(const LayerManager &) = delete;
    LayerManager &operator=(const LayerManager &) = delete;

    bool addLayer(bool twoD, const char *name, double **grid, bool derived);
    AbstractSubStateLayer *getLayer(const char *name) const;
    bool hasLayer(const char *name) const { return getLayer(name) != nullptr; }
    // The surface that is highest at the cell, among those above height 0;
    // the earlier layer on equal heights; null when none is above 0.
    AbstractSubStateLayer *getTopLayerAt(int cellId) const;

    GridHeader &getMorphologyHeader() { return morphologyHeader; }
    const GridHeader &getMorphologyHeader() const { return morphologyHeader; }
    GridHeader &getLastGridHeader() { return lastGridHeader; }
    const GridHeader &getLastGridHeader() const { return lastGridHeader; }
    std::vector<AbstractSubStateLayer *> &getLayers() { return layers; }
    const std::vector<AbstractSubStateLayer *> &getLayers() const { return layers; }

private:
    GridHeader morphologyHeader;
    GridHeader lastGridHeader;
    std::vector<AbstractSubStateLayer *> layers;
};
