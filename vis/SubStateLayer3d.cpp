/*
 * Builds and updates a height surface from one layer's grid values. buildGeometry lays one float
 * point per view cell at (column, value, row) times spacing and joins pairs of rows with triangle
 * strips, or uses strips passed in. updateGeometry then rewrites only the heights, either as the
 * raw values or stacked on a 3D reference layer. surfacePoint reads a height back for any grid
 * cell.
 */
#include "vis/SubStateLayer3d.h"

#include "vis/CellArrays.h"
#include "vis/SubStateData.h"

#include <vtkActor.h>
#include <vtkCellArray.h>
#include <vtkCellType.h>
#include <vtkDataSetMapper.h>
#include <vtkFloatArray.h>
#include <vtkLookupTable.h>
#include <vtkNew.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkTIFFReader.h>
#include <vtkTexture.h>

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

SubStateLayer3d::SubStateLayer3d(SubStateData *layerData, vtkCellArray *strips)
    : AbstractSubStateLayer(layerData), actor(vtkSmartPointer<vtkActor>::New()),
      polyData(vtkSmartPointer<vtkPolyData>::New()), mapper(vtkSmartPointer<vtkDataSetMapper>::New()),
      points(vtkSmartPointer<vtkPoints>::New())
{
    type = kType3d;
    absolute = false;
    // Float storage is required: both geometry methods write coordinates through a raw pointer of
    // the vtkFloatArray.
    points->SetDataTypeToFloat();
    lookupTable = vtkSmartPointer<vtkLookupTable>::New();
    // Stored before buildGeometry runs, which uses these strips instead of building its own when
    // set.
    sharedStrips = strips;
    buildGeometry();
}

SubStateLayer3d::~SubStateLayer3d() = default;

void SubStateLayer3d::buildGeometry()
{
    const GridHeader &header = data->getHeader();
    const ViewSampling &sampling = data->getSampling();
    const int ncols = sampling.cols();
    const int nrows = sampling.rows();
    const float nodata = header.getNodata();
    const float spacing = header.getSurfaceSpacing();
    const vtkIdType count = static_cast<vtkIdType>(ncols) * nrows;

    // If the size does not take, the allocation failed; this is reported as bad_alloc before any
    // coordinate is written.
    points->SetNumberOfPoints(count);
    if (points->GetNumberOfPoints() != count)
        throw std::bad_alloc();
    float *xyz = static_cast<vtkFloatArray *>(points->GetData())->GetPointer(0);
    const float *values = data->getScalars()->GetPointer(0);
    for (int r = 0; r < nrows; ++r) {
        const float z = static_cast<float>(sampling.sampleRow(r)) * spacing;
        for (int c = 0; c < ncols; ++c) {
            const vtkIdType i = static_cast<vtkIdType>(r) * ncols + c;
            xyz[3 * i] = static_cast<float>(sampling.sampleCol(c)) * spacing;
            // The y coordinate is the cell's value, so no-data cells get the no-data value as
            // height; strips built here leave those points out.
            xyz[3 * i + 1] = values[i];
            xyz[3 * i + 2] = z;
        }
    }
    points->Modified();

    polyData->SetPoints(points);
    // Shared strips come from a surface with the same no-data cells, so they are used as they are
    // and no strip loop runs.
    if (sharedStrips) {
        polyData->SetStrips(sharedStrips);
        mapper->SetInputData(polyData);
        actor->SetMapper(mapper);
        return;
    }
    // Only strips: one of up to two points per column between each pair of rows.
    vtkSmartPointer<vtkCellArray> strips =
        newCompactCellArray(nrows, 2 * static_cast<vtkIdType>(ncols) * nrows);
    std::vector<vtkIdType> strip;
    strip.reserve(2 * static_cast<size_t>(ncols));
    for (int r = 0; r + 1 < nrows; ++r) {
        strip.clear();
        // Alternate between the lower and the upper row; a no-data point is
        // skipped and the strip carries on with the next kept point, which
        // bridges holes.
        for (int k = 0; k < 2 * ncols; ++k) {
            // Even k takes row r + 1 and odd k takes row r, at column k / 2. With ncols 3 and r 0
            // the order is 3, 0, 4, 1, 5, 2.
            const vtkIdType id = k % 2 == 0 ? static_cast<vtkIdType>(r + 1) * ncols + k / 2
                                            : static_cast<vtkIdType>(r) * ncols + (k - 1) / 2;
            if (values[id] != nodata)
                strip.push_back(id);
        }
        // A triangle needs three points, so a strip of two or fewer would draw nothing.
        if (strip.size() > 2)
            strips->InsertNextCell(static_cast<vtkIdType>(strip.size()), strip.data());
    }
    polyData->SetStrips(strips);

    mapper->SetInputData(polyData);
    actor->SetMapper(mapper);
}

void SubStateLayer3d::updateGeometry()
{
    const vtkIdType count = data->getSampling().viewCells();
    const float *values = data->getScalars()->GetPointer(0);
    float *xyz = static_cast<vtkFloatArray *>(points->GetData())->GetPointer(0);

    if (absolute || !referenceLayer) {
        for (vtkIdType i = 0; i < count; ++i)
            xyz[3 * i + 1] = values[i];
    } else {
        // The reference must have at least as many points, in the same order; its y is its height
        // at the same index.
        const float *below =
            static_cast<vtkFloatArray *>(referenceLayer->getPoints()->GetData())->GetPointer(0);
        for (vtkIdType i = 0; i < count; ++i) {
            const float v = values[i];
            const float h = below[3 * i + 1];
            // Positive values rise a thickness above the layer below: v 1.5 over h 100 with
            // thickness 0.2 gives 101.7, while v 0 rests at 100.
            xyz[3 * i + 1] = v > 0 ? v + h + thickness : v + h;
        }
    }
    points->Modified();
    polyData->Modified();
}

void SubStateLayer3d::setVisible(bool visible)
{
    actor->SetVisibility(visible);
}

bool SubStateLayer3d::isVisible()
{
    return actor->GetVisibility() != 0;
}

void SubStateLayer3d::setReferenceLayer(AbstractSubStateLayer *reference)
{
    // A null or non-3D reference is ignored and the previous one stays. A new one turns absolute
    // off, so the next update stacks on it.
    if (!reference || reference->getType() != kType3d)
        return;
    referenceLayer = reference;
    absolute = false;
}

void SubStateLayer3d::setTexture(const char *tiffFile)
{
    vtkNew<vtkTIFFReader> reader;
    reader->SetFileName(tiffFile);
    vtkNew<vtkTexture> texture;
    texture->SetInputConnection(reader->GetOutputPort());
    actor->SetTexture(texture);
}

void surfacePoint(AbstractSubStateLayer &layer, long long cellId, double out[3])
{
    vtkPoints *surface = layer.getPoints();
    const ViewSampling &sampling = layer.getData()->getSampling();
    if (!sampling.decimated()) {
        surface->GetPoint(cellId, out);
        return;
    }
    const GridHeader &header = layer.getData()->getHeader();
    const double spacing = header.getSurfaceSpacing();
    const double nodata = header.getNodata();
    const int col = static_cast<int>(cellId % sampling.gridCols);
    const int row = static_cast<int>(cellId / sampling.gridCols);
    // View points sit at the sampled cells; find the two on either side.
    const auto bracket = [&](int cell, int views, auto sampleOf, int &lo, double &t) {
        // Starts from cell / step clamped to the view and steps back one if that view point's
        // sample lies past the cell. t is the fraction of the way to the next sample: cell 5
        // between samples 4 and 8 gives 0.25.
        lo = std::min(std::max(cell / sampling.step, 0), views - 1);
        if (sampleOf(lo) > cell && lo > 0)
            --lo;
        const int hi = std::min(lo + 1, views - 1);
        const double a = sampleOf(lo);
        const double b = sampleOf(hi);
        t = b > a ? std::min(std::max((cell - a) / (b - a), 0.0), 1.0) : 0.0;
    };
    int c0, r0;
    double tc, tr;
    bracket(
        col, sampling.cols(), [&](int v) { return sampling.sampleCol(v); }, c0, tc);
    bracket(
        row, sampling.rows(), [&](int v) { return sampling.sampleRow(v); }, r0, tr);
    const int c1 = std::min(c0 + 1, sampling.cols() - 1);
    const int r1 = std::min(r0 + 1, sampling.rows() - 1);
    const auto height = [&](int c, int r) {
        return surface->GetPoint(static_cast<vtkIdType>(r) * sampling.cols() + c)[1];
    };
    const double h00 = height(c0, r0), h10 = height(c1, r0);
    const double h01 = height(c0, r1), h11 = height(c1, r1);
    double h;
    // Blending with a no-data height would give a meaningless value, so the corner nearest by tc
    // and tr is taken instead.
    if (h00 == nodata || h10 == nodata || h01 == nodata || h11 == nodata)
        h = height(tc < 0.5 ? c0 : c1, tr < 0.5 ? r0 : r1);
    else
        h = (1 - tr) * ((1 - tc) * h00 + tc * h10) + tr * ((1 - tc) * h01 + tc * h11);
    // x and z are the cell's own grid position, not those of a view point.
    out[0] = col * spacing;
    out[1] = h;
    out[2] = row * spacing;
}
