#pragma once

// Vent symbols: a cone standing apex-down on the terrain in the 3D view and a
// red triangle pointing at the vent's cell in the 2D map.

#include <vtkActor.h>
#include <vtkSmartPointer.h>

#include <vector>

class vtkRenderer;

class VentMarkers {
public:
    VentMarkers();
    ~VentMarkers();

    void addVent(int ventId, double x, double y, double z, double radius, vtkRenderer *renderer3d,
                 double column, double rowFromBottom, vtkRenderer *renderer2d);
    void setVisible(bool visible);
    bool isVisible() const { return visible; }
    void removeAll(vtkRenderer *renderer3d, vtkRenderer *renderer2d);

    const std::vector<vtkSmartPointer<vtkActor>> &getCones() const { return cones; }
    const std::vector<int> &getVentIds() const { return ventIds; }
    const std::vector<vtkSmartPointer<vtkActor>> &getTriangles() const { return triangles; }

private:
    std::vector<vtkSmartPointer<vtkActor>> cones;
    std::vector<int> ventIds;
    std::vector<vtkSmartPointer<vtkActor>> triangles;
    bool visible = true;
};
