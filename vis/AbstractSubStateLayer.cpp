/*
 * Constructs the layer base, which takes ownership of its SubStateData and creates an empty
 * texture-coordinate array; only type 3 layers take a colour.
 */
#include "vis/AbstractSubStateLayer.h"

#include "vis/SubStateData.h"

#include <vtkActor.h>
#include <vtkFloatArray.h>
#include <vtkLookupTable.h>
#include <vtkProperty.h>

AbstractSubStateLayer::AbstractSubStateLayer(SubStateData *layerData)
    : data(layerData), textureCoordinates(vtkSmartPointer<vtkFloatArray>::New())
{
}

AbstractSubStateLayer::~AbstractSubStateLayer() = default;

void AbstractSubStateLayer::setColor(double r, double g, double b)
{
    // Type 2 layers colour their reference layer's surface, so they have no actor colour of their
    // own to set.
    if (type != kType3d)
        return;
    getActor()->GetProperty()->SetColor(r, g, b);
}
