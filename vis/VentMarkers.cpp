/*
 * Creates a cone in the 3D scene and a triangle on the 2D map for each vent, kept in lists that
 * run in parallel with the radii and vent ids. An observer on each renderer's start event rescales
 * the markers before every frame so that none is drawn below a minimum pixel size. The destructor
 * removes those observers, because each callback holds a raw pointer to this object.
 */
#include "vis/VentMarkers.h"

#include <vtkActor.h>
#include <vtkCallbackCommand.h>
#include <vtkCamera.h>
#include <vtkCellArray.h>
#include <vtkCommand.h>
#include <vtkConeSource.h>
#include <vtkNew.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>
#include <vtkRenderer.h>
#include <vtkTriangle.h>

#include <algorithm>
#include <cmath>

namespace {

// World units one pixel covers at `depth` in front of the camera.
double worldPerPixel(vtkRenderer *renderer, double depth)
{
    // A height of zero gives 0 here, which makes the fit leave every scale at 1.
    const int height = renderer->GetSize()[1];
    if (height <= 0)
        return 0;
    vtkCamera *camera = renderer->GetActiveCamera();
    if (camera->GetParallelProjection())
        return 2 * camera->GetParallelScale() / height;
    const double pi = 3.14159265358979323846;
    // The visible height at depth d is 2 d tan(angle / 2): at a view angle of 30 degrees, depth
    // 1000 and 500 pixels, one pixel covers about 1.07 units. A point behind the camera counts as
    // depth 0.
    return 2 * std::max(depth, 0.0) * std::tan(camera->GetViewAngle() * pi / 360) / height;
}

// Depth of a point along the camera's view direction.
double depthOf(vtkRenderer *renderer, const double *point)
{
    vtkCamera *camera = renderer->GetActiveCamera();
    const double *eye = camera->GetPosition();
    const double *direction = camera->GetDirectionOfProjection();
    double depth = 0;
    for (int k = 0; k < 3; ++k)
        depth += (point[k] - eye[k]) * direction[k];
    return depth;
}

// The 2D triangle is 9 cells wide.
constexpr double kTriangleCells = 9;

} // namespace

VentMarkers::VentMarkers() = default;

VentMarkers::~VentMarkers()
{
    follow(follow3d, nullptr, true);
    follow(follow2d, nullptr, false);
}

void VentMarkers::follow(Follow &followed, vtkRenderer *renderer, bool in3d)
{
    // Following the same renderer again adds no second observer; any other renderer, or null,
    // drops the old observer first.
    if (followed.renderer == renderer && renderer)
        return;
    if (followed.renderer)
        followed.renderer->RemoveObserver(followed.tag);
    followed.renderer = renderer;
    followed.tag = 0;
    if (!renderer)
        return;
    vtkNew<vtkCallbackCommand> command;
    command->SetClientData(this);
    if (in3d)
        command->SetCallback([](vtkObject *caller, unsigned long, void *self, void *) {
            static_cast<VentMarkers *>(self)->fitToScreen3d(static_cast<vtkRenderer *>(caller));
        });
    else
        command->SetCallback([](vtkObject *caller, unsigned long, void *self, void *) {
            static_cast<VentMarkers *>(self)->fitToScreen2d(static_cast<vtkRenderer *>(caller));
        });
    followed.tag = renderer->AddObserver(vtkCommand::StartEvent, command);
}

void VentMarkers::fitToScreen3d(vtkRenderer *renderer)
{
    for (std::size_t i = 0; i < cones.size(); ++i) {
        vtkActor *cone = cones[i];
        const double *tip = cone->GetOrigin();
        const double perPixel = worldPerPixel(renderer, depthOf(renderer, tip));
        const double diameter = 2 * radii[i];
        // The scale never goes below 1. A radius of 1 at 1.07 units per pixel gives 14 x 1.07 / 2,
        // about 7.5.
        const double scale = diameter > 0 ? std::max(1.0, kMinConePixels * perPixel / diameter) : 1.0;
        if (cone->GetScale()[0] != scale)
            cone->SetScale(scale);
    }
}

void VentMarkers::fitToScreen2d(vtkRenderer *renderer)
{
    if (triangles.empty())
        return;
    const double *eye = renderer->GetActiveCamera()->GetPosition();
    // The camera's distance along z serves as the depth of the map, and one scale fits every
    // triangle because all are the same width in cells.
    const double perPixel = worldPerPixel(renderer, std::abs(eye[2]));
    const double scale = std::max(1.0, kMinTrianglePixels * perPixel / kTriangleCells);
    for (vtkActor *triangle : triangles)
        if (triangle->GetScale()[0] != scale)
            triangle->SetScale(scale);
}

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
    // Scaled about the tip, which stays on the vent: the cone points down
    // the y axis, its tip half its height below its centre.
    coneActor->SetOrigin(x, y - 2 * radius, z);
    cones.push_back(coneActor);
    radii.push_back(radius);
    ventIds.push_back(ventId);
    // Without a 3D renderer the cone is still kept, so the lists stay index-aligned with the
    // triangles.
    if (renderer3d) {
        renderer3d->AddActor(coneActor);
        follow(follow3d, renderer3d, true);
    }

    // The tip is the centre of the vent's cell; the base sits 10.5 cells above.
    const double c = column;
    const double d = rowFromBottom;
    vtkNew<vtkPoints> corners;
    // The base runs from c - 4 to c + 5, the 9 cells of kTriangleCells, centred over the tip at c
    // + 0.5.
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
    // With the origin at the tip, the point stays on the vent's cell when fitToScreen2d scales the
    // triangle.
    triangleActor->SetOrigin(c + 0.5, d - 0.5, 0.1);
    triangles.push_back(triangleActor);
    if (renderer2d) {
        renderer2d->AddActor(triangleActor);
        follow(follow2d, renderer2d, false);
    }
}

void VentMarkers::setVisible(bool show)
{
    // Markers are hidden by opacity, not removed: the actors stay in their renderers and the lists
    // keep their order.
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
    // All four lists are cleared together so their indices stay aligned.
    cones.clear();
    radii.clear();
    ventIds.clear();
    triangles.clear();
}
