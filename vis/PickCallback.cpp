/*
 * Turns a 3D point pick into a grid cell id and shows what lies in that cell. Execute runs on the
 * point picker's event and maps the picked point to a cell; on decimated views it tries a
 * cell-picker ray first. It then hands the cell to pickCell, which checks the id against the
 * morphology grid and tells the Cell Inspector. pickCell also outlines the neighbourhood with the
 * render manager's 3D highlighter and writes one line per layer into the 3D text actor at the
 * click.
 */
#include "vis/PickCallback.h"

#include "core/SubstateNames.h"
#include "vis/AbstractSubStateLayer.h"
#include "vis/CellInspector.h"
#include "vis/LayerManager.h"
#include "vis/Neighbourhood.h"
#include "vis/NeighbourhoodHighlighter.h"
#include "vis/RenderManager.h"
#include "vis/SubStateData.h"

#include <vtkActor2D.h>
#include <vtkCellPicker.h>
#include <vtkPointPicker.h>
#include <vtkTextMapper.h>

#include <iostream>
#include <vector>

PickCallback *PickCallback::New(RenderManager *render, LayerManager *layers, CellInspector *inspector)
{
    return new PickCallback(render, layers, inspector);
}

PickCallback::PickCallback(RenderManager *render, LayerManager *layers, CellInspector *inspector)
    : renderManager(render), layerManager(layers), cellInspector(inspector)
{
}

void PickCallback::Execute(vtkObject *caller, unsigned long, void *)
{
    // Callers of any other type are ignored.
    auto *picker = vtkPointPicker::SafeDownCast(caller);
    if (!picker)
        return;
    const int pointId = static_cast<int>(picker->GetPointId());
    const ViewSampling &sampling = layerManager->getSampling();
    // Without decimation each view point is one grid cell, so the point id is the cell id.
    if (!sampling.decimated()) {
        pickCell(pointId, picker->GetSelectionPoint(), picker->GetPickPosition());
        return;
    }
    // View points stand for blocks of cells and may all lie beyond the point
    // picker's reach: the cell under the cursor is where the ray meets the
    // surface, else the one the picked point shows.
    const double *selection = picker->GetSelectionPoint();
    // Created on the first decimated pick and then kept; a tolerance of 0 counts only rays that
    // actually meet a cell.
    if (!surfacePicker) {
        surfacePicker = vtkSmartPointer<vtkCellPicker>::New();
        surfacePicker->SetTolerance(0);
    }
    // Fallback cell taken from the picked point's sample, used when the picker has no renderer or
    // the ray hits nothing.
    int cellId = sampling.sampleIdOf(pointId);
    const double *position = picker->GetPickPosition();
    if (picker->GetRenderer() && surfacePicker->Pick(selection[0], selection[1], 0, picker->GetRenderer()) &&
        surfacePicker->GetCellId() >= 0) {
        position = surfacePicker->GetPickPosition();
        cellId = gridCellAt3d(sampling, layerManager->getMorphologyHeader().getSurfaceSpacing(), position);
    }
    pickCell(cellId, selection, position);
}

void PickCallback::pickCell(int id, const double selection[3], const double position[3])
{
    if (id < 0) {
        std::cout << "NO PICKING" << std::endl;
        return;
    }
    for (int k = 0; k < 3; ++k) {
        selectionPoint[k] = selection[k];
        pickPosition[k] = position[k];
    }
    const GridHeader &header = layerManager->getMorphologyHeader();
    const int ncols = header.getNcols();
    // The product is computed in long long so that a large ncols * nrows cannot overflow int.
    if (static_cast<long long>(id) >= static_cast<long long>(ncols) * header.getNrows()) {
        std::cout << "NO PICKING" << std::endl;
        return;
    }
    if (cellInspector)
        cellInspector->setPickedCellId(id);

    // Where no surface lies above 0 the outlines follow the terrain.
    AbstractSubStateLayer *layer = layerManager->getTopLayerAt(id);
    if (!layer)
        layer = layerManager->getLayer(substate::kAltitude);
    NeighbourhoodHighlighter *highlighter = renderManager->getHighlighter3d();
    highlighter->selectCell(layer, id);
    int ids[9];
    highlighter->getCellIds(ids);
    // selectCell returns early on a null layer and leaves the earlier ids, so the neighbourhood is
    // computed again here for the inspector.
    if (!layer) {
        neighbourhoodIds(id, header.getNcols(), header.getNrows(), ids);
    }
    if (cellInspector)
        cellInspector->fillCells(ids, layerManager, ncols);

    // Empties the stream and resets its state flags before writing the new text.
    text.str("");
    text.clear();
    std::vector<float> values;
    layerManager->cellValues(&id, 1, values);
    const std::vector<AbstractSubStateLayer *> &layers = layerManager->getLayers();
    // values is read as one entry per layer, in the order of getLayers.
    for (size_t l = 0; l < layers.size(); ++l)
        text << layers[l]->getName() << " " << values[l] << std::endl;
    renderManager->getTextMapper3d()->SetInput(text.str().c_str());
    // The selection point is in display coordinates, so the label appears at the click.
    renderManager->getTextActor3d()->SetPosition(selectionPoint[0], selectionPoint[1]);
}
