#pragma once

// A surface: one point per cell at (column, height, row) x spacing, drawn as
// triangle strips between pairs of rows.

#include "vis/AbstractSubStateLayer.h"

#include <vtkActor.h>
#include <vtkDataSetMapper.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>


class SubStateLayer3d : public AbstractSubStateLayer {
public:
    explicit SubStateLayer3d(SubStateData *data);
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
    float thickness = 0.2f;
};
