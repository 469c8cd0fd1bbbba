#pragma once

// Values without geometry: they colour the surface of the reference layer
// through this layer's lookup table. The scalars array is shared with the
// reference polydata, so updates show once that surface is marked modified.

#include "vis/AbstractSubStateLayer.h"

class SubStateLayer2d : public AbstractSubStateLayer {
public:
    explicit SubStateLayer2d(SubStateData *data);
    ~SubStateLayer2d() override;

    void buildGeometry() override {}
    void updateGeometry() override {}
    void setVisible(bool visible) override;
    void setReferenceLayer(AbstractSubStateLayer *reference) override;
    void setTexture(const char *) override {}
    bool isVisible() override;
    vtkActor *getActor() override;
    vtkPolyData *getPolyData() override { return nullptr; }
    AbstractSubStateLayer *getReferenceLayer() override { return referenceLayer; }
    vtkPoints *getPoints() override { return nullptr; }
    void setThickness(float) override {}
    float getThickness() override { return 0; }

private:
    AbstractSubStateLayer *referenceLayer = nullptr;
};
