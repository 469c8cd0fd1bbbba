/*
 * Turns a cell pick on the 2D map into a grid cell id, then tells the Cell Inspector and outlines
 * the cell's neighbourhood on the map. Execute reads the cell picker's cell id, maps a decimated
 * pixel back to a grid cell and calls pickCell. pickCell checks the id, stores the click points
 * and drives the 2D highlighter.
 */
#include "vis/PickCallback2D.h"

#include "core/SubstateNames.h"
#include "vis/CellInspector.h"
#include "vis/LayerManager.h"
#include "vis/NeighbourhoodHighlighter2d.h"
#include "vis/RenderManager.h"

#include <vtkCellPicker.h>

#include <iostream>

PickCallback2D *PickCallback2D::New(vtkPolyData *polyData, LayerManager *layers, RenderManager *render,
                                    CellInspector *inspector)
{
    return new PickCallback2D(polyData, layers, render, inspector);
}

PickCallback2D::PickCallback2D(vtkPolyData *polyData, LayerManager *layers, RenderManager *render,
                               CellInspector *inspector)
    : cellPolyData(polyData), layerManager(layers), renderManager(render), cellInspector(inspector)
{
}

void PickCallback2D::Execute(vtkObject *caller, unsigned long, void *)
{
    auto *picker = vtkCellPicker::SafeDownCast(caller);
    if (!picker)
        return;
    // -1 when the pick hit no cell; pickCell rejects it.
    int id = static_cast<int>(picker->GetCellId());
    const ViewSampling &sampling = layerManager->getSampling();
    // A decimated pixel covers a block of cells: take the one under the cursor.
    if (sampling.decimated() && id >= 0)
        id = gridCellAt2d(sampling, picker->GetPickPosition(), id);
    pickCell(id, picker->GetSelectionPoint(), picker->GetPickPosition());
}

void PickCallback2D::pickCell(int id, const double selection[3], const double position[3])
{
    const GridHeader &header = layerManager->getMorphologyHeader();
    const int ncols = header.getNcols();
    // Ids at or past ncols * nrows (computed in long long) are refused, as are negative ones.
    if (id < 0 || static_cast<long long>(id) >= static_cast<long long>(ncols) * header.getNrows()) {
        std::cout << "NO PICKING" << std::endl;
        return;
    }
    std::cout << "Cella selezionata " << id << std::endl;
    for (int k = 0; k < 3; ++k) {
        selectionPoint[k] = selection[k];
        pickPosition[k] = position[k];
    }
    if (cellInspector)
        cellInspector->setPickedCellId(id);
    NeighbourhoodHighlighter2d *highlighter = renderManager->getHighlighter2d();
    // The 2D highlighter takes only the grid size from the altitude layer's header.
    highlighter->selectCell(id, layerManager->getLayer(substate::kAltitude));
    int ids[9];
    highlighter->getCellIds(ids);
    if (cellInspector)
        cellInspector->fillCells(ids, layerManager, ncols);
}
