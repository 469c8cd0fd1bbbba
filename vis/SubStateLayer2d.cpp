/*
 * A 2D layer with no actor of its own: it colours a 3D layer's surface with its own lookup table
 * and scalars. It shows or hides by turning that surface's scalar colouring on or off.
 */
#include "vis/SubStateLayer2d.h"

#include "vis/SubStateData.h"

#include <vtkActor.h>
#include <vtkLookupTable.h>
#include <vtkMapper.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>

SubStateLayer2d::SubStateLayer2d(SubStateData *layerData) : AbstractSubStateLayer(layerData)
{
    type = kType2d;
    lookupTable = vtkSmartPointer<vtkLookupTable>::New();
}

SubStateLayer2d::~SubStateLayer2d() = default;

vtkActor *SubStateLayer2d::getActor()
{
    return referenceLayer ? referenceLayer->getActor() : nullptr;
}

void SubStateLayer2d::setVisible(bool visible)
{
    if (vtkActor *target = getActor())
        target->GetMapper()->SetScalarVisibility(visible);
}

bool SubStateLayer2d::isVisible()
{
    vtkActor *target = getActor();
    return target && target->GetMapper()->GetScalarVisibility() != 0;
}

void SubStateLayer2d::setReferenceLayer(AbstractSubStateLayer *reference)
{
    // Only a 3D layer is accepted; anything else leaves the previous reference in place.
    if (!reference || reference->getType() != kType3d)
        return;
    referenceLayer = reference;
    vtkMapper *mapper = reference->getActor()->GetMapper();
    mapper->SetLookupTable(lookupTable);
    mapper->UseLookupTableScalarRangeOn();
    // The surface's point scalars become this layer's own array, so later in-place updates of that
    // array recolour the surface without a copy.
    reference->getPolyData()->GetPointData()->SetScalars(data->getScalars());
    absolute = false;
}
