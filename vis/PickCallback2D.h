#pragma once

// Reacts to the 2D cell picker: outlines the picked neighbourhood and fills the
// Cell Inspector.

#include <vtkCommand.h>

class CellInspector;
class LayerManager;
class RenderManager;
class vtkPolyData;

class PickCallback2D : public vtkCommand {
public:
    static PickCallback2D *New(vtkPolyData *cellPolyData, LayerManager *layers, RenderManager *render,
                               CellInspector *inspector);
    void Execute(vtkObject *caller, unsigned long eventId, void *callData) override;
    // Reacts to a pick of the given grid cell (Execute finds the one under
    // the cursor on a decimated map).
    void pickCell(int id, const double selection[3], const double position[3]);

    // The 2D map is rebuilt at each configuration load.
    void setCellPolyData(vtkPolyData *polyData) { cellPolyData = polyData; }

private:
    PickCallback2D(vtkPolyData *cellPolyData, LayerManager *layers, RenderManager *render,
                   CellInspector *inspector);

    double selectionPoint[3] = {};
    double pickPosition[3] = {};
    vtkPolyData *cellPolyData;
    LayerManager *layerManager;
    RenderManager *renderManager;
    CellInspector *cellInspector;
};
