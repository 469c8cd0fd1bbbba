#include "vis/GridView2d.h"

#include "vis/CellArrays.h"

#include <vtkActor.h>
#include <vtkCallbackCommand.h>
#include <vtkCellArray.h>
#include <vtkCellType.h>
#include <vtkCommand.h>
#include <vtkContourFilter.h>
#include <vtkCoordinate.h>
#include <vtkDataSetMapper.h>
#include <vtkFloatArray.h>
#include <vtkIdList.h>
#include <vtkNew.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkProperty.h>
#include <vtkTextProperty.h>

#include <algorithm>
#include <new>

namespace {

template <typename T> void createOnce(vtkSmartPointer<T> &object)
{
    if (!object)
        object = vtkSmartPointer<T>::New();
}

void require(bool allocated)
{
    if (!allocated)
        throw std::bad_alloc();
}

} // namespace

GridView2d::GridView2d() : textureCoordinates(vtkSmartPointer<vtkFloatArray>::New()) {}

GridView2d::~GridView2d()
{
    follow(nullptr);
}

void GridView2d::follow(vtkRenderer *renderer)
{
    if (followed)
        followed->RemoveObserver(followTag);
    followed = renderer;
    followTag = 0;
    if (!renderer)
        return;
    vtkNew<vtkCallbackCommand> command;
    command->SetClientData(this);
    command->SetCallback([](vtkObject *, unsigned long, void *self, void *) {
        static_cast<GridView2d *>(self)->syncCellColours();
    });
    followTag = renderer->AddObserver(vtkCommand::StartEvent, command);
}

vtkIdType GridView2d::markNoData(vtkFloatArray *altitude, float nodata)
{
    createOnce(noDataPolyData);
    createOnce(noDataMapper);
    createOnce(noDataActor);
    createOnce(noDataLegend);
    noDataPolyData->Initialize();
    vtkIdType marked = 0;
    if (cellPolyData && altitude && altitude->GetNumberOfTuples() == cellPolyData->GetNumberOfCells()) {
        vtkSmartPointer<vtkCellArray> cells = newCompactCellArray(0, 0);
        vtkNew<vtkIdList> corners;
        const float *values = altitude->GetPointer(0);
        for (vtkIdType id = 0; id < altitude->GetNumberOfTuples(); ++id) {
            if (values[id] != nodata)
                continue;
            cellPolyData->GetCellPoints(id, corners);
            cells->InsertNextCell(corners);
            ++marked;
        }
        noDataPolyData->SetPoints(cornerPoints);
        noDataPolyData->SetPolys(cells);
    }
    noDataMapper->SetInputData(noDataPolyData);
    noDataMapper->ScalarVisibilityOff();
    noDataActor->SetMapper(noDataMapper);
    noDataActor->GetProperty()->SetColor(kNoDataColour[0], kNoDataColour[1], kNoDataColour[2]);
    noDataActor->GetProperty()->LightingOff();
    // Over the cells, under the contours and markers.
    noDataActor->SetPosition(0, 0, 0.005);
    noDataActor->PickableOff();
    noDataActor->SetVisibility(marked > 0);

    // One entry: a square of the colour and its meaning.
    vtkNew<vtkPoints> square;
    square->InsertNextPoint(0, 0, 0);
    square->InsertNextPoint(1, 0, 0);
    square->InsertNextPoint(1, 1, 0);
    square->InsertNextPoint(0, 1, 0);
    vtkNew<vtkCellArray> face;
    const vtkIdType ids[4] = {0, 1, 2, 3};
    face->InsertNextCell(4, ids);
    vtkNew<vtkPolyData> symbol;
    symbol->SetPoints(square);
    symbol->SetPolys(face);
    noDataLegend->SetNumberOfEntries(1);
    noDataLegend->SetEntry(0, symbol, "No data", const_cast<double *>(kNoDataColour));
    noDataLegend->UseBackgroundOn();
    noDataLegend->SetBackgroundColor(0.12, 0.12, 0.12);
    noDataLegend->SetBackgroundOpacity(0.65);
    noDataLegend->BorderOff();
    noDataLegend->GetEntryTextProperty()->SetColor(1, 1, 1);
    noDataLegend->GetEntryTextProperty()->ShadowOff();
    noDataLegend->GetPositionCoordinate()->SetCoordinateSystemToNormalizedViewport();
    noDataLegend->GetPositionCoordinate()->SetValue(0.02, 0.9);
    noDataLegend->GetPosition2Coordinate()->SetCoordinateSystemToNormalizedViewport();
    noDataLegend->GetPosition2Coordinate()->SetValue(0.14, 0.06);
    noDataLegend->PickableOff();
    noDataLegend->SetVisibility(marked > 0);
    return marked;
}

void GridView2d::setCellTable(vtkLookupTable *table)
{
    cellTable = table;
    seeThroughTime = 0;
    syncCellColours();
}

void GridView2d::syncCellColours()
{
    if (!cellMapper)
        return;
    const bool textured = backdropActor && backdropActor->GetTexture() && backdropActor->GetVisibility();
    if (!textured || !cellTable) {
        if (cellMapper->GetLookupTable() != cellTable.Get())
            cellMapper->SetLookupTable(cellTable);
        return;
    }
    if (!seeThroughTable)
        seeThroughTable = vtkSmartPointer<vtkLookupTable>::New();
    // Copied only when the layer's table changed: a new table on the mapper
    // means mapping every cell again.
    if (seeThroughTime < cellTable->GetMTime()) {
        seeThroughTable->DeepCopy(cellTable);
        const double *range = cellTable->GetTableRange();
        const double lo = range[0];
        const double hi = range[1];
        // Nothing on a cell is 0 (no lava, no covered cell); as the bottom of
        // a range it falls just below it, and below the range is see-through.
        if (lo <= 0 && hi > 0)
            seeThroughTable->SetTableRange(std::min(1e-6 * hi, hi), hi);
        seeThroughTable->SetBelowRangeColor(0, 0, 0, 0);
        seeThroughTable->UseBelowRangeColorOn();
        // Marks the copied colours as set by hand, so that the mapper does not
        // build the table afresh from its hue and value ranges.
        double bottom[4];
        seeThroughTable->GetTableValue(0, bottom);
        seeThroughTable->SetTableValue(0, bottom);
        seeThroughTime = cellTable->GetMTime();
    }
    if (cellMapper->GetLookupTable() != seeThroughTable.Get())
        cellMapper->SetLookupTable(seeThroughTable);
}

ViewSampling GridView2d::getSampling() const
{
    const int ncols = std::max(header.getNcols(), 0);
    const int nrows = std::max(header.getNrows(), 0);
    return sampling.matches(ncols, nrows) && sampling.step >= 1 ? sampling : ViewSampling::full(ncols, nrows);
}

void GridView2d::build(const char *)
{
    const ViewSampling shown = getSampling();
    const int ncols = shown.cols();
    const int nrows = shown.rows();
    const int gridRows = shown.gridRows;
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
    createOnce(backdropPolyData);
    createOnce(backdropMapper);
    createOnce(backdropActor);
    // A rebuild without clear() starts from empty point sets and cells, and
    // without the texture of the old map.
    cellActor->SetTexture(nullptr);
    backdropActor->SetTexture(nullptr);
    backdropActor->VisibilityOff();
    textureCoordinates->Initialize();
    cornerPoints->Reset();
    centrePoints->Reset();
    cellPolyData->Initialize();
    gridPolyData->Initialize();
    contourPolyData->Initialize();
    backdropPolyData->Initialize();
    require(cornerPoints->Allocate(static_cast<vtkIdType>(ncols + 1) * (nrows + 1)));
    require(centrePoints->Allocate(cells));

    // Corner row s lies on the southern edge of view row nrows - s.
    for (int s = 0; s <= nrows; ++s)
        for (int i = 0; i <= ncols; ++i)
            cornerPoints->InsertNextPoint(shown.blockStartCol(i), gridRows - shown.blockStartRow(nrows - s),
                                          0);
    // Centres run from the top row down so that a centre's index is its cell
    // id; each is the centre of the grid cell its view cell shows.
    for (int s = nrows - 1; s >= 0; --s) {
        const int row = shown.sampleRow(nrows - 1 - s);
        for (int i = 0; i < ncols; ++i)
            centrePoints->InsertNextPoint(shown.sampleCol(i) + 0.5, gridRows - 1 - row + 0.5, 0.01);
    }

    cellPolyData->SetPoints(cornerPoints);
    gridPolyData->SetPoints(cornerPoints);
    contourPolyData->SetPoints(centrePoints);
    // Only the cell array that is filled: pixels and quads are polygons, the
    // closed squares of the grid lines are lines.
    vtkSmartPointer<vtkCellArray> pixels = newCompactCellArray(cells, 4 * cells);
    vtkSmartPointer<vtkCellArray> squares = newCompactCellArray(cells, 5 * cells);
    vtkSmartPointer<vtkCellArray> quads = newCompactCellArray(cells, 4 * cells);

    const vtkIdType stride = ncols + 1;
    for (int s = nrows - 1; s >= 0; --s) {
        for (int i = 0; i < ncols; ++i) {
            const vtkIdType b = s * stride + i;
            // A pixel's corners in polygon order, as a polydata stores pixels.
            const vtkIdType pixel[4] = {b, b + 1, b + stride + 1, b + stride};
            pixels->InsertNextCell(4, pixel);
            const vtkIdType square[5] = {b, b + 1, b + stride + 1, b + stride, b};
            squares->InsertNextCell(5, square);
        }
    }
    cellPolyData->SetPolys(pixels);
    // The same corners and squares: the texture coordinates of the corners
    // drape the image on the map.
    backdropPolyData->SetPoints(cornerPoints);
    backdropPolyData->SetPolys(pixels);
    gridPolyData->SetLines(squares);

    cellMapper->SetInputData(cellPolyData);
    cellActor->SetMapper(cellMapper);
    cellMapper->UseLookupTableScalarRangeOn();

    for (int r = 0; r + 1 < nrows; ++r) {
        for (int c = 0; c + 1 < ncols; ++c) {
            const vtkIdType a = static_cast<vtkIdType>(r) * ncols + c;
            const vtkIdType quad[4] = {a, a + 1, a + ncols + 1, a + ncols};
            quads->InsertNextCell(4, quad);
        }
    }
    contourPolyData->SetPolys(quads);

    contourFilter->SetInputData(contourPolyData);
    contourMapper->SetInputConnection(contourFilter->GetOutputPort());
    contourActor->SetMapper(contourMapper);
    backdropMapper->SetInputData(backdropPolyData);
    backdropMapper->ScalarVisibilityOff();
    backdropActor->SetMapper(backdropMapper);
    // Just below the cells, which are drawn over it.
    backdropActor->SetPosition(0, 0, -0.01);
    backdropActor->PickableOff();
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
    backdropActor = nullptr;
    backdropPolyData = nullptr;
    backdropMapper = nullptr;
    cellTable = nullptr;
    seeThroughTime = 0;
    noDataPolyData = nullptr;
    noDataMapper = nullptr;
    noDataActor = nullptr;
    noDataLegend = nullptr;
}
