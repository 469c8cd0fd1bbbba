#pragma once

// A surface: one point per view cell at (column, height, row) x spacing of
// the grid cell it shows, drawn as triangle strips between pairs of rows.

#include "vis/AbstractSubStateLayer.h"

#include <vtkActor.h>
#include <vtkCellArray.h>
#include <vtkDataSetMapper.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

class SubStateLayer3d : public AbstractSubStateLayer {
public:
    // strips: those of a surface over the same cells with the same no-data
    // cells (a layer derived from it), shared instead of built again.
    explicit SubStateLayer3d(SubStateData *data, vtkCellArray *strips = nullptr);
    ~SubStateLayer3d() override;

    void buildGeometry() override;
    void updateGeometry() override;
    void setVisible(bool visible) override;
    void setReferenceLayer(AbstractSubStateLayer *reference) override;
    void setTexture(const char *tiffFile) override;
    bool isVisible() override;
    vtkActor *getActor() override { return actor; }
    vtkPolyData *getPolyData() override { return polyData; }
    AbstractSubStateLayer *getReferenceLayer() override { return referenceLayer; }
    vtkPoints *getPoints() override { return points; }
    void setThickness(float value) override { thickness = value; }
    float getThickness() override { return thickness; }

    vtkDataSetMapper *getMapper() const { return mapper; }

private:
    vtkSmartPointer<vtkActor> actor;
    vtkSmartPointer<vtkPolyData> polyData;
    vtkSmartPointer<vtkDataSetMapper> mapper;
    vtkSmartPointer<vtkPoints> points;
    AbstractSubStateLayer *referenceLayer = nullptr;
    vtkSmartPointer<vtkCellArray> sharedStrips;
    float thickness = 0.2f;
};

// The point of a 3D layer's surface over a grid cell: the surface's own point
// when the view shows every cell; on a decimated view, the cell's position
// with the height interpolated between the four view points around it (the
// nearest one's where one of them has no data).
void surfacePoint(AbstractSubStateLayer &layer, long long cellId, double out[3]);
