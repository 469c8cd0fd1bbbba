#pragma once

// Vent symbols: a cone standing apex-down on the terrain in the 3D view and a
// red triangle pointing at the vent's cell in the 2D map.

#include <vtkActor.h>
#include <vtkSmartPointer.h>
#include <vtkWeakPointer.h>

#include <vector>

class vtkRenderer;

class VentMarkers {
public:
    VentMarkers();
    ~VentMarkers();
    VentMarkers(const VentMarkers &) = delete;
    VentMarkers &operator=(const VentMarkers &) = delete;

    void addVent(int ventId, double x, double y, double z, double radius, vtkRenderer *renderer3d,
                 double column, double rowFromBottom, vtkRenderer *renderer2d);
    void setVisible(bool visible);
    bool isVisible() const { return visible; }
    void removeAll(vtkRenderer *renderer3d, vtkRenderer *renderer2d);

    // Markers are sized in cells, which on a large grid makes them specks:
    // before every frame of the renderers they were added to, a marker
    // smaller on screen than these sizes is scaled up about its tip.
    static constexpr double kMinTrianglePixels = 18; // width of the 2D triangle
    static constexpr double kMinConePixels = 14;     // diameter of the 3D cone
    void fitToScreen3d(vtkRenderer *renderer);
    void fitToScreen2d(vtkRenderer *renderer);

    const std::vector<vtkSmartPointer<vtkActor>> &getCones() const { return cones; }
    const std::vector<int> &getVentIds() const { return ventIds; }
    const std::vector<vtkSmartPointer<vtkActor>> &getTriangles() const { return triangles; }

private:
    std::vector<vtkSmartPointer<vtkActor>> cones;
    std::vector<int> ventIds;
    std::vector<vtkSmartPointer<vtkActor>> triangles;
    bool visible = true;
    std::vector<double> radii;

    struct Follow {
        vtkWeakPointer<vtkRenderer> renderer;
        unsigned long tag = 0;
    };
    Follow follow3d, follow2d;
    void follow(Follow &follow, vtkRenderer *renderer, bool in3d);
};
