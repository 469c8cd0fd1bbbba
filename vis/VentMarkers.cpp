#include "vis/VentMarkers.h"

#include <vtkActor.h>
#include <vtkCellArray.h>
#include <vtkConeSource.h>
#include <vtkNew.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>
#include <vtkRenderer.h>
#include <vtkTriangle.h>

VentMarkers::VentMarkers() = default;
VentMarkers::~VentMarkers() = default;

void VentMarkers::addVent(int ventId, double x, double y, double z, double radius, vtkRenderer *renderer3d,
                          double column, double rowFromBottom, vtkRenderer *renderer2d)
{
    vtkNew<vtkConeSource> cone;
    cone->SetCenter(x, y, z);
    cone->SetRadius(radius);
    cone->SetHeight(4 * radius);
    cone->SetDirection(0, -1, 0);
    vtkNew<vtkPolyDataMapper> coneMapper;
    coneMapper->SetInputConnection(cone->GetOutputPort());
    auto coneActor = vtkSmartPointer<vtkActor>::New();
    coneActor->SetMapper(coneMapper);
    coneActor->PickableOff();
    cones.push_back(coneActor);
    ventIds.push_back(ventId);
    if (renderer3d)
        renderer3d->AddActor(coneActor);

    // The tip is the centre of the vent's cell; the base sits 10.5 cells above.
    const double c = column;
    const double d = rowFromBottom;
    vtkNew<vtkPoints> corners;
    corners->InsertNextPoint(c - 4, d + 10, 0.1);
    corners->InsertNextPoint(c + 5, d + 10, 0.1);
    corners->InsertNextPoint(c + 0.5, d - 0.5, 0.1);
    vtkNew<vtkTriangle> triangle;
    triangle->GetPointIds()->SetId(0, 0);
    triangle->GetPointIds()->SetId(1, 1);
    triangle->GetPointIds()->SetId(2, 2);
    vtkNew<vtkCellArray> polys;
    polys->InsertNextCell(triangle);
    vtkNew<vtkPolyData> shape;
    shape->SetPoints(corners);
    shape->SetPolys(polys);
    vtkNew<vtkPolyDataMapper> triangleMapper;
    triangleMapper->SetInputData(shape);
    auto triangleActor = vtkSmartPointer<vtkActor>::New();
    triangleActor->SetMapper(triangleMapper);
    triangleActor->PickableOff();
    triangleActor->GetProperty()->SetColor(1, 0, 0);
    triangles.push_back(triangleActor);
    if (renderer2d)
        renderer2d->AddActor(triangleActor);
}

void VentMarkers::setVisible(bool show)
{
    const double opacity = show ? 1.0 : 0.0;
    for (auto &cone : cones)
        cone->GetProperty()->SetOpacity(opacity);
    for (auto &triangle : triangles)
        triangle->GetProperty()->SetOpacity(opacity);
    visible = show;
}

void VentMarkers::removeAll(vtkRenderer *renderer3d, vtkRenderer *renderer2d)
{
    for (auto &cone : cones)
        if (renderer3d)
            renderer3d->RemoveActor(cone);
    for (auto &triangle : triangles)
        if (renderer2d)
            renderer2d->RemoveActor(triangle);
    cones.clear();
    ventIds.clear();
    triangles.clear();
}
