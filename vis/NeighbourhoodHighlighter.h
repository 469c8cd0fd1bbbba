#pragma once

// Outlines of a picked cell and its eight neighbours on a 3D surface.

#include <vtkActor.h>
#include <vtkDataSetMapper.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

class AbstractSubStateLayer;
class vtkRenderer;

struct CellOutline {
    CellOutline();
    // Puts the outline round cell a of the layer's surface.
    void place(AbstractSubStateLayer *layer, int a);

    double vectors[9][3] = {};
    vtkSmartPointer<vtkPolyData> polyData;
    vtkSmartPointer<vtkPoints> points;
    vtkSmartPointer<vtkDataSetMapper> mapper;
    vtkSmartPointer<vtkActor> actor;
};

class NeighbourhoodHighlighter {
public:
    NeighbourhoodHighlighter();

    void selectCell(AbstractSubStateLayer *layer, int cellId);
    // Forgets the cell and hides the outlines.
    void clear();
    void getCellIds(int out[9]) const;
    void setCentralColor(double r, double g, double b);
    void setNeighbourColor(double r, double g, double b);
    const double *getCentralColor() const { return centralColor; }
    const double *getNeighbourColor() const { return neighbourColor; }
    void setLineWidth(float width);
    void addToRenderer(vtkRenderer *renderer);

    CellOutline &getOutline(int row, int column) { return outlines[row][column]; }

private:
    void applyColors();

    CellOutline outlines[3][3];
    int ids[9];
    double centralColor[3] = {1, 0, 0};
    double neighbourColor[3] = {0, 1, 0};
};
