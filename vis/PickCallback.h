#pragma once

// Reacts to the 3D point picker: outlines the picked neighbourhood, fills the
// Cell Inspector and writes the picked cell's values at the click.

#include <vtkCommand.h>
#include <vtkSmartPointer.h>

#include <sstream>

class CellInspector;
class LayerManager;
class RenderManager;
class vtkCellPicker;

class PickCallback : public vtkCommand {
public:
    static PickCallback *New(RenderManager *render, LayerManager *layers, CellInspector *inspector);
    void Execute(vtkObject *caller, unsigned long eventId, void *callData) override;

    const double *getSelectionPoint() const { return selectionPoint; }
    const double *getPickPosition() const { return pickPosition; }
    // Reacts to a pick of the given grid cell. Execute passes the picked
    // point's cell, or on a decimated view the grid cell where the surface
    // under the cursor is hit.
    void pickCell(int id, const double selection[3], const double position[3]);

private:
    PickCallback(RenderManager *render, LayerManager *layers, CellInspector *inspector);

    double selectionPoint[3] = {};
    double pickPosition[3] = {};
    std::ostringstream text;
    RenderManager *renderManager;
    LayerManager *layerManager;
    CellInspector *cellInspector;
    vtkSmartPointer<vtkCellPicker> surfacePicker;
};
