/*
 * Drapes a TIFF image over either the 3D altitude surface or the 2D map's backdrop. surfaceTarget
 * and mapTarget gather the actor, polydata, coordinate array and sampling into a Target. apply
 * reads and checks the image, fills the coordinates to match the target's points, and sets them
 * together with the texture; remove undoes both. Whether a texture is on is read from the
 * coordinate array alone, so callers keep no other flag.
 */
#include "vis/TerrainTexture.h"

#include "core/SubstateNames.h"
#include "vis/AbstractSubStateLayer.h"
#include "vis/GridView2d.h"
#include "vis/LayerManager.h"
#include "vis/SubStateData.h"
#include "vis/VaDiManager.h"

#include <vtkActor.h>
#include <vtkCommand.h>
#include <vtkFloatArray.h>
#include <vtkImageData.h>
#include <vtkImageExtractComponents.h>
#include <vtkNew.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>
#include <vtkTIFFReader.h>
#include <vtkTexture.h>

#include <string>

namespace texture {

namespace {

// Keeps the reader's errors from the VTK output window: the caller reports
// them in its own way.
class ErrorCatcher : public vtkCommand {
public:
    static ErrorCatcher *New() { return new ErrorCatcher; }
    void Execute(vtkObject *, unsigned long, void *callData) override
    {
        // Every error event marks the read as failed, but only the first message with text is
        // kept.
        failed = true;
        if (!callData || !message.empty())
            return;
        // The toolkit's text starts with where it was raised: keep what went wrong.
        message = static_cast<const char *>(callData);
        // Everything up to and including the first "): " is dropped, then trailing newlines and
        // spaces are removed.
        const std::string::size_type what = message.find("): ");
        if (what != std::string::npos)
            message.erase(0, what + 3);
        while (!message.empty() && (message.back() == '\n' || message.back() == ' '))
            message.pop_back();
    }
    bool failed = false;
    std::string message;
};

// reason is optional; with a null pointer the text is dropped.
void setReason(std::string *reason, const std::string &text)
{
    if (reason)
        *reason = text;
}

} // namespace

Target surfaceTarget(VaDiManager &vadi)
{
    Target target;
    AbstractSubStateLayer *terrain = vadi.getLayerManager()->getLayer(substate::kAltitude);
    // With no altitude layer, or one that is not a surface, the default Target is returned, and it
    // is invalid.
    if (!terrain || terrain->getType() != AbstractSubStateLayer::kType3d)
        return target;
    target.actor = terrain->getActor();
    target.polyData = terrain->getPolyData();
    target.coordinates = terrain->getTextureCoordinates();
    target.sampling = terrain->getData()->getSampling();
    target.ncols = target.sampling.cols();
    target.nrows = target.sampling.rows();
    return target;
}

Target mapTarget(VaDiManager &vadi)
{
    Target target;
    GridView2d *map = vadi.getGridView2d();
    // No cell polydata means the map is not built yet, so the returned Target stays invalid.
    if (!map->getCellPolyData())
        return target;
    // Under the cells, which stay in their layer's colours over the image.
    target.actor = map->getBackdropActor();
    target.polyData = map->getBackdropPolyData();
    target.coordinates = map->getTextureCoordinates();
    target.sampling = map->getSampling();
    target.ncols = target.sampling.cols();
    target.nrows = target.sampling.rows();
    target.corners = true;
    return target;
}

bool isOn(const Target &target)
{
    // A texture counts as on only while the coordinates hold tuples: remove empties them and apply
    // fills them.
    return target.valid() && target.coordinates->GetNumberOfTuples() > 0;
}

void remove(const Target &target)
{
    if (!target.valid())
        return;
    target.actor->SetTexture(nullptr);
    if (target.corners)
        target.actor->VisibilityOff();
    target.coordinates->Initialize();
    // An empty coordinate array left on the points would no longer match them.
    if (target.polyData->GetPointData()->GetTCoords() == target.coordinates)
        target.polyData->GetPointData()->SetTCoords(nullptr);
}

bool apply(const Target &target, const std::string &tiffFile, std::string *reason)
{
    if (!target.valid() || target.ncols <= 0 || target.nrows <= 0) {
        setReason(reason, "There is no terrain to put the texture on.");
        return false;
    }
    vtkNew<vtkTIFFReader> reader;
    // This check runs before reading, so a file of another format fails with a plain message.
    if (tiffFile.empty() || !reader->CanReadFile(tiffFile.c_str())) {
        setReason(reason, tiffFile + " is not a TIFF image that can be read.");
        return false;
    }
    vtkNew<ErrorCatcher> errors;
    // The observer records whether Update raised any error and keeps that error out of the output
    // window.
    reader->AddObserver(vtkCommand::ErrorEvent, errors);
    reader->SetFileName(tiffFile.c_str());
    reader->Update();
    vtkImageData *image = reader->GetOutput();
    // A failed read, an image with no points or one with no scalars all stop here, before the
    // target is touched, so a bad file leaves any current texture in place.
    if (errors->failed || !image || image->GetNumberOfPoints() == 0 || !image->GetPointData()->GetScalars()) {
        setReason(reason,
                  tiffFile + ": " +
                      (errors->message.empty() ? std::string("the image is empty.") : errors->message));
        return false;
    }

    vtkNew<vtkTexture> tiff;
    const int channels = image->GetNumberOfScalarComponents();
    if (channels == 2 || channels == 4) {
        // The reader gives the alpha of an image with one (grey + alpha, RGBA)
        // as 0 whatever the file holds, which would draw nothing: the colour
        // channels are draped, opaque.
        vtkNew<vtkImageExtractComponents> colour;
        colour->SetInputConnection(reader->GetOutputPort());
        // From RGBA the three colour channels are kept; from grey plus alpha, the grey one.
        if (channels == 4)
            colour->SetComponents(0, 1, 2);
        else
            colour->SetComponents(0);
        colour->Update();
        tiff->SetInputConnection(colour->GetOutputPort());
    } else if (channels == 1 || channels == 3) {
        tiff->SetInputConnection(reader->GetOutputPort());
    } else {
        setReason(reason, tiffFile + ": an image of " + std::to_string(channels) +
                              " channels cannot be draped; grey or RGB, with or without alpha, can.");
        return false;
    }
    // A view that shows every cell gets full sampling over ncols by nrows, giving one tuple per
    // point of the target.
    const ViewSampling sampling =
        target.sampling.decimated() ? target.sampling : ViewSampling::full(target.ncols, target.nrows);
    if (target.corners)
        fillCornerCoordinates(target.coordinates, sampling);
    else
        fillSurfaceCoordinates(target.coordinates, sampling);
    // The array is filled before it is attached, so its tuple count already matches the points.
    target.polyData->GetPointData()->SetTCoords(target.coordinates);
    target.actor->SetTexture(tiff);
    if (target.corners)
        target.actor->VisibilityOn();
    return true;
}

void fillSurfaceCoordinates(vtkFloatArray *coordinates, int ncols, int nrows)
{
    fillSurfaceCoordinates(coordinates, ViewSampling::full(ncols, nrows));
}

void fillCornerCoordinates(vtkFloatArray *coordinates, int ncols, int nrows)
{
    fillCornerCoordinates(coordinates, ViewSampling::full(ncols, nrows));
}

void fillSurfaceCoordinates(vtkFloatArray *coordinates, const ViewSampling &sampling)
{
    const int ncols = sampling.gridCols;
    const int nrows = sampling.gridRows;
    coordinates->Initialize();
    coordinates->SetNumberOfComponents(2);
    coordinates->Allocate(2 * sampling.viewCells());
    // u and v are fractions of the full grid, not of the view: with 4 grid columns, sampled
    // columns 0, 1, 2, 3 give u 0, 0.25, 0.5 and 0.75.
    const float du = 1.0f / static_cast<float>(ncols);
    const float dv = 1.0f / static_cast<float>(nrows);
    // Row-major with row 0 first, matching the order of the surface's points.
    for (int r = 0; r < sampling.rows(); ++r) {
        const int row = sampling.sampleRow(r);
        for (int c = 0; c < sampling.cols(); ++c)
            coordinates->InsertNextTuple2(static_cast<float>(sampling.sampleCol(c)) * du,
                                          static_cast<float>(row) * dv);
    }
}

void fillCornerCoordinates(vtkFloatArray *coordinates, const ViewSampling &sampling)
{
    const int ncols = sampling.gridCols;
    const int nrows = sampling.gridRows;
    const int vcols = sampling.cols();
    const int vrows = sampling.rows();
    coordinates->Initialize();
    coordinates->SetNumberOfComponents(2);
    // One tuple per corner of the view's blocks: vcols + 1 across and vrows + 1 down.
    coordinates->Allocate(2 * static_cast<vtkIdType>(vcols + 1) * (vrows + 1));
    // Corner row s lies on the southern edge of view row vrows - s. The
    // texture's v runs from the image's top row (0) down, as on the surface,
    // where grid row 0, the northern one, has v 0: north is up in both.
    for (int s = 0; s <= vrows; ++s) {
        // s is the outer loop, so corner (i, s) lands at index s * (vcols + 1) + i.
        const int gridRow = sampling.blockStartRow(vrows - s);
        for (int i = 0; i <= vcols; ++i)
            coordinates->InsertNextTuple2(static_cast<double>(sampling.blockStartCol(i)) / ncols,
                                          static_cast<double>(gridRow) / nrows);
    }
}

} // namespace texture
