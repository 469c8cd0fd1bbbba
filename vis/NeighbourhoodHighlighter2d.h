#pragma once

// Outlines of a picked cell and its eight neighbours in the 2D map.

#include <vtkActor.h>
#include <vtkDataSetMapper.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

class AbstractSubStateLayer;
class vtkRenderer;

struct CellOutline2d {
    CellOutline2d();
    void place(int cellId, int ncols, int nrows, double z);

    vtkSmartPointer<vtkPolyData> polyData;
    vtkSmartPointer<vtkPoints> points;
    vtkSmartPointer<vtkDataSetMapper> mapper;
    vtkSmartPointer<vtkActor> actor;
};

class NeighbourhoodHighlighter2d {
public:
    NeighbourhoodHighlighter2d();

    void selectCell(int cellId, AbstractSubStateLayer *layer);
    // Forgets the cell and hides the outlines.
    void clear();
    void getCellIds(int out[9]) const;
    void addToRenderer(vtkRenderer *renderer);

    CellOutline2d &getOutline(int k) { return outlines[k]; }

private:
    CellOutline2d outlines[9];
    int ids[9];
};
