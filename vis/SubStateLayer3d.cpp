#include "vis/SubStateLayer3d.h"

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

#include <vector>

SubStateLayer3d::SubStateLayer3d(SubStateData *layerData)
    : AbstractSubStateLayer(layerData), actor(vtkSmartPointer<vtkActor>::New()),
      polyData(vtkSmartPointer<vtkPolyData>::New()),
      mapper(vtkSmartPointer<vtkDataSetMapper>::New()),
      points(vtkSmartPointer<vtkPoints>::New())
{
    type = kType3d;
    absolute = false;
    points->SetDataTypeToFloat();
    lookupTable = vtkSmartPointer<vtkLookupTable>::New();
    buildGeometry();
}

SubStateLayer3d::~SubStateLayer3d() = default;

void SubStateLayer3d::buildGeometry()
{
    const GridHeader &header = data->getHeader();
    const int ncols = header.getNcols();
    const int nrows = header.getNrows();
    const float nodata = header.getNodata();
    const float spacing = header.getSurfaceSpacing();
    const vtkIdType count = static_cast<vtkIdType>(ncols) * nrows;

    points->SetNumberOfPoints(count);
    float *xyz = static_cast<vtkFloatArray *>(points->GetData())->GetPointer(0);
    const float *values = data->getScalars()->GetPointer(0);
    for (int r = 0; r < nrows; ++r) {
        for (int c = 0; c < ncols; ++c) {
            const vtkIdType i = static_cast<vtkIdType>(r) * ncols + c;
            xyz[3 * i] = static_cast<float>(c) * spacing;
            xyz[3 * i + 1] = values[i];
            xyz[3 * i + 2] = static_cast<float>(r) * spacing;
        }
    }
    points->Modified();

    polyData->SetPoints(points);
    // Only strips: one of up to two points per column between each pair of
    // rows. (Arguments: vertices, lines, polygons, strips, each as a cell
    // count and a connectivity size.)
    polyData->AllocateExact(0, 0, 0, 0, 0, 0, nrows, 2 * static_cast<vtkIdType>(ncols) * nrows);
    std::vector<vtkIdType> strip;
    strip.reserve(2 * static_cast<size_t>(ncols));
    for (int r = 0; r + 1 < nrows; ++r) {
        strip.clear();
        // Alternate between the lower and the upper row; a no-data point is
        // skipped and the strip carries on with the next kept point, which
        // bridges holes.
        for (int k = 0; k < 2 * ncols; ++k) {
            const vtkIdType id = k % 2 == 0 ? static_cast<vtkIdType>(r + 1) * ncols + k / 2
                                            : static_cast<vtkIdType>(r) * ncols + (k - 1) / 2;
            if (values[id] != nodata)
                strip.push_back(id);
        }
        if (strip.size() > 2)
            polyData->InsertNextCell(VTK_TRIANGLE_STRIP, static_cast<int>(strip.size()),
                                     strip.data());
    }

    mapper->SetInputData(polyData);
    actor->SetMapper(mapper);
}

void SubStateLayer3d::updateGeometry()
{
    const GridHeader &header = data->getHeader();
    const vtkIdType count = static_cast<vtkIdType>(header.getNcols()) * header.getNrows();
    const float *values = data->getScalars()->GetPointer(0);
    float *xyz = static_cast<vtkFloatArray *>(points->GetData())->GetPointer(0);

    if (absolute || !referenceLayer) {
        for (vtkIdType i = 0; i < count; ++i)
            xyz[3 * i + 1] = values[i];
    } else {
        const float *below =
            static_cast<vtkFloatArray *>(referenceLayer->getPoints()->GetData())->GetPointer(0);
        for (vtkIdType i = 0; i < count; ++i) {
            const float v = values[i];
            const float h = below[3 * i + 1];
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
