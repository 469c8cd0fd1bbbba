/*
 * Draws unit-square outlines around a picked cell and its eight neighbours on the 2D map, with one
 * actor per cell in a flat array indexed like the row-major ids from neighbourhoodIds. selectCell
 * fills the ids from the layer's grid size, moves each in-grid square with CellOutline2d::place
 * and hides the rest. The centre, index 4, is red and the others green.
 */
#include "vis/NeighbourhoodHighlighter2d.h"

#include "vis/AbstractSubStateLayer.h"
#include "vis/Neighbourhood.h"
#include "vis/SubStateData.h"

#include <vtkActor.h>
#include <vtkCellArray.h>
#include <vtkCellType.h>
#include <vtkDataSetMapper.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkProperty.h>
#include <vtkRenderer.h>

CellOutline2d::CellOutline2d()
    : polyData(vtkSmartPointer<vtkPolyData>::New()), points(vtkSmartPointer<vtkPoints>::New()),
      mapper(vtkSmartPointer<vtkDataSetMapper>::New()), actor(vtkSmartPointer<vtkActor>::New())
{
    // A closed loop of four corners; place only moves these points.
    points->InsertNextPoint(0, 0, 0);
    points->InsertNextPoint(1, 0, 0);
    points->InsertNextPoint(1, 1, 0);
    points->InsertNextPoint(0, 1, 0);
    polyData->SetPoints(points);
    polyData->AllocateEstimate(1, 5);
    const vtkIdType ring[5] = {0, 1, 2, 3, 0};
    polyData->InsertNextCell(VTK_POLY_LINE, 5, ring);
    mapper->SetInputData(polyData);
    actor->SetMapper(mapper);
    actor->PickableOff();
    actor->GetProperty()->SetLineWidth(2);
}

void CellOutline2d::place(int cellId, int ncols, int nrows, double z)
{
    const int row = cellId / ncols;
    const int col = cellId % ncols;
    // Rows count down from the top, so row 0 lies between y = nrows and y = nrows - 1. Example:
    // with ncols 4 and nrows 3, cell 5 is row 1, col 1, top 2, so its square spans x 1..2 and y
    // 1..2.
    const int top = nrows - row;
    points->SetPoint(0, col, top, z);
    points->SetPoint(1, col + 1, top, z);
    points->SetPoint(2, col + 1, top - 1, z);
    points->SetPoint(3, col, top - 1, z);
    points->Modified();
    actor->VisibilityOn();
}

NeighbourhoodHighlighter2d::NeighbourhoodHighlighter2d()
{
    for (int k = 0; k < 9; ++k) {
        ids[k] = -1;
        // The centre (k == 4) gets (1, 0, 0) and the rest get (0, 1, 0).
        outlines[k].actor->GetProperty()->SetColor(k == 4 ? 1 : 0, k == 4 ? 0 : 1, 0);
    }
}

void NeighbourhoodHighlighter2d::selectCell(int cellId, AbstractSubStateLayer *layer)
{
    if (!layer)
        return;
    const GridHeader &header = layer->getData()->getHeader();
    const int ncols = header.getNcols();
    const int nrows = header.getNrows();
    neighbourhoodIds(cellId, ncols, nrows, ids);
    for (int k = 0; k < 9; ++k) {
        if (k == 4)
            continue;
        if (ids[k] < 0)
            outlines[k].actor->VisibilityOff();
        else
            outlines[k].place(ids[k], ncols, nrows, 0.001);
    }
    // The centre goes last, a hair above its neighbours, so its colour wins
    // on the shared edges.
    if (ids[4] < 0)
        outlines[4].actor->VisibilityOff();
    else
        outlines[4].place(ids[4], ncols, nrows, 0.00101);
}

void NeighbourhoodHighlighter2d::clear()
{
    for (int k = 0; k < 9; ++k) {
        ids[k] = -1;
        outlines[k].actor->VisibilityOff();
    }
}

void NeighbourhoodHighlighter2d::getCellIds(int out[9]) const
{
    for (int k = 0; k < 9; ++k)
        out[k] = ids[k];
}

void NeighbourhoodHighlighter2d::addToRenderer(vtkRenderer *renderer)
{
    // Actors keep VTK's default visibility, with the unit square at the origin, until a pick moves
    // or hides them.
    for (auto &outline : outlines)
        renderer->AddActor(outline.actor);
}
