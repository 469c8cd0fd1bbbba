#include "vis/GridView2d.h"

#include <vtkActor.h>
#include <vtkCellArray.h>
#include <vtkCellType.h>
#include <vtkContourFilter.h>
#include <vtkDataSetMapper.h>
#include <vtkFloatArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkProperty.h>

namespace {

template <typename T> void createOnce(vtkSmartPointer<T> &object)
{
    if (!object)
        object = vtkSmartPointer<T>::New();
}

} // namespace

GridView2d::GridView2d() : textureCoordinates(vtkSmartPointer<vtkFloatArray>::New()) {}

GridView2d::~GridView2d() = default;

void GridView2d::build(const char *)
{
    const int ncols = header.getNcols();
    const int nrows = header.getNrows();
    const vtkIdType cells = static_cast<vtkIdType>(ncols) * nrows;

    createOnce(cellPolyData);
    createOnce(cornerPoints);
    createOnce(cellMapper);
    createOnce(cellActor);
    createOnce(gridPolyData);
    createOnce(gridMapper);
    createOnce(gridActor);
    createOnce(contourMapper);
    createOnce(contourPolyData);
    createOnce(centrePoints);
    createOnce(contourFilter);
    createOnce(contourActor);
    // A rebuild without clear() starts from empty point sets and cells, and
    // without the texture of the old map.
    cellActor->SetTexture(nullptr);
    textureCoordinates->Initialize();
    cornerPoints->Reset();
    centrePoints->Reset();
    cellPolyData->Initialize();
    gridPolyData->Initialize();
    contourPolyData->Initialize();
    cornerPoints->Allocate(static_cast<vtkIdType>(ncols + 1) * (nrows + 1));
    centrePoints->Allocate(cells);

    for (int s = 0; s <= nrows; ++s)
        for (int i = 0; i <= ncols; ++i)
            cornerPoints->InsertNextPoint(i, s, 0);
    // Centres run from the top row down so that a centre's index is its cell id.
    for (int s = nrows - 1; s >= 0; --s)
        for (int i = 0; i < ncols; ++i)
            centrePoints->InsertNextPoint(i + 0.5, s + 0.5, 0.01);

    cellPolyData->SetPoints(cornerPoints);
    gridPolyData->SetPoints(cornerPoints);
    contourPolyData->SetPoints(centrePoints);
    // Only the cell array that is filled: pixels and quads are polygons, the
    // closed squares of the grid lines are lines. (Arguments: vertices, lines,
    // polygons, strips, each as a cell count and a connectivity size.)
    cellPolyData->AllocateExact(0, 0, 0, 0, cells, 4 * cells, 0, 0);
    gridPolyData->AllocateExact(0, 0, cells, 5 * cells, 0, 0, 0, 0);
    contourPolyData->AllocateExact(0, 0, 0, 0, cells, 4 * cells, 0, 0);

    const vtkIdType stride = ncols + 1;
    for (int s = nrows - 1; s >= 0; --s) {
        for (int i = 0; i < ncols; ++i) {
            const vtkIdType b = s * stride + i;
            const vtkIdType pixel[4] = {b, b + 1, b + stride, b + stride + 1};
            cellPolyData->InsertNextCell(VTK_PIXEL, 4, pixel);
            const vtkIdType square[5] = {b, b + 1, b + stride + 1, b + stride, b};
            gridPolyData->InsertNextCell(VTK_POLY_LINE, 5, square);
        }
    }

    cellMapper->SetInputData(cellPolyData);
    cellActor->SetMapper(cellMapper);
    cellMapper->UseLookupTableScalarRangeOn();

    for (int r = 0; r + 1 < nrows; ++r) {
        for (int c = 0; c + 1 < ncols; ++c) {
            const vtkIdType a = static_cast<vtkIdType>(r) * ncols + c;
            const vtkIdType quad[4] = {a, a + 1, a + ncols + 1, a + ncols};
            contourPolyData->InsertNextCell(VTK_QUAD, 4, quad);
        }
    }

    contourFilter->SetInputData(contourPolyData);
    contourMapper->SetInputConnection(contourFilter->GetOutputPort());
    contourActor->SetMapper(contourMapper);
    gridMapper->SetInputData(gridPolyData);
    gridActor->SetMapper(gridMapper);

    gridActor->GetProperty()->SetColor(0.7, 0.7, 0.7);
    gridActor->GetProperty()->SetOpacity(0.3);
    gridActor->PickableOff();
    gridActor->VisibilityOff();
    cellActor->PickableOn();
}

void GridView2d::clear()
{
    if (!cellPolyData)
        return;
    // The texture goes with the cell actor.
    textureCoordinates->Initialize();
    cellActor = nullptr;
    cellPolyData = nullptr;
    cornerPoints = nullptr;
    cellMapper = nullptr;
    gridPolyData = nullptr;
    gridMapper = nullptr;
    gridActor = nullptr;
    contourPolyData = nullptr;
    contourActor = nullptr;
    contourMapper = nullptr;
    centrePoints = nullptr;
    contourFilter = nullptr;
}
