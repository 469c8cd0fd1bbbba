/*
 * Draws a ring outline around a picked cell and each of its eight neighbours on the 3D surface,
 * each outline its own actor holding one eight-point closed polyline. NeighbourhoodHighlighter
 * keeps nine CellOutline objects in a 3x3 array that matches the row-major ids from
 * neighbourhoodIds, so index k maps to outlines[k / 3][k % 3] and k == 4 is the centre. selectCell
 * computes the ids and calls CellOutline::place for each cell inside the grid; place samples the
 * surface around that cell and moves the ring points, and cells outside the grid are hidden. The
 * outlines show only after addToRenderer, and the colour setters repaint all nine at once.
 */
#include "vis/NeighbourhoodHighlighter.h"

#include "vis/AbstractSubStateLayer.h"
#include "vis/Neighbourhood.h"
#include "vis/SubStateData.h"
#include "vis/SubStateLayer3d.h"

#include <vtkActor.h>
#include <vtkCellArray.h>
#include <vtkCellType.h>
#include <vtkDataSetMapper.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkProperty.h>
#include <vtkRenderer.h>

namespace {

// Indices into CellOutline::vectors for the centre and its eight neighbours in surface
// coordinates. Up is towards the previous row (smaller z) and Left towards the previous column
// (smaller x); this is not the row-major order of the ids.
enum Vec { Centre, Up, Down, Left, Right, DownLeft, DownRight, UpRight, UpLeft };

void copy3(double *to, const double *from)
{
    to[0] = from[0];
    to[1] = from[1];
    to[2] = from[2];
}

} // namespace

CellOutline::CellOutline()
    : polyData(vtkSmartPointer<vtkPolyData>::New()), points(vtkSmartPointer<vtkPoints>::New()),
      mapper(vtkSmartPointer<vtkDataSetMapper>::New()), actor(vtkSmartPointer<vtkActor>::New())
{
    // All eight points start at the origin and only place moves them, so the loop connectivity
    // built below is set up once and never changes.
    points->SetNumberOfPoints(8);
    for (vtkIdType i = 0; i < 8; ++i)
        points->SetPoint(i, 0, 0, 0);
    polyData->SetPoints(points);
    polyData->AllocateEstimate(1, 9);
    // Nine ids with point 0 repeated at the end close the eight points into a loop.
    const vtkIdType ring[9] = {0, 1, 2, 3, 4, 5, 6, 7, 0};
    polyData->InsertNextCell(VTK_POLY_LINE, 9, ring);
    mapper->SetInputData(polyData);
    actor->SetMapper(mapper);
    // Outline points must never be what a right click picks.
    actor->PickableOff();
}

void CellOutline::place(AbstractSubStateLayer *layer, int a)
{
    const GridHeader &header = layer->getData()->getHeader();
    const int b = header.getNcols();
    const int n = header.getNrows();
    const double nodata = header.getNodata();
    // Synthesised neighbours are one surface spacing away, like real ones.
    const double c = header.getSurfaceSpacing();
    // In row-major ids the column is the remainder, and the row limits come from comparing a with
    // multiples of b below.
    const int col = a % b;
    double(&v)[9][3] = vectors;
    // a and its neighbours are grid cells; a decimated surface interpolates.
    const auto pointAt = [layer](long long id, double *out) { surfacePoint(*layer, id, out); };

    pointAt(a, v[Centre]);
    // Height is the y component. The outline is shown only when the centre cell itself has data,
    // and this is decided before the fill below can change that height.
    actor->SetVisibility(v[Centre][1] != nodata);

    // Example with b = 4 and n = 3: cell 9 (row 2, col 1) has an Up neighbour (9 >= 4) but no Down
    // one (13 < 12 fails), so Down is made by shifting the centre c along +z.
    const bool hasUp = a >= b;
    const bool hasDown = a + b < b * n;
    const bool hasLeft = col != 0;
    const bool hasRight = col != b - 1;
    auto shifted = [&](double *out, int axis, double by) {
        copy3(out, v[Centre]);
        out[axis] += by;
    };
    if (hasUp)
        pointAt(a - b, v[Up]);
    else
        shifted(v[Up], 2, -c);
    if (hasDown)
        pointAt(a + b, v[Down]);
    else
        shifted(v[Down], 2, c);
    if (hasLeft)
        pointAt(a - 1, v[Left]);
    else
        shifted(v[Left], 0, -c);
    if (hasRight)
        pointAt(a + 1, v[Right]);
    else
        shifted(v[Right], 0, c);
    // A missing diagonal takes x from its left or right neighbour and takes height and z from its
    // up or down neighbour, which are already real or shifted.
    auto combined = [&](double *out, const double *xFrom, const double *yzFrom) {
        out[0] = xFrom[0];
        out[1] = yzFrom[1];
        out[2] = yzFrom[2];
    };
    if (hasLeft && hasDown)
        pointAt(a + b - 1, v[DownLeft]);
    else
        combined(v[DownLeft], v[Left], v[Down]);
    if (hasRight && hasDown)
        pointAt(a + b + 1, v[DownRight]);
    else
        combined(v[DownRight], v[Right], v[Down]);
    if (hasRight && hasUp)
        pointAt(a - b + 1, v[UpRight]);
    else
        combined(v[UpRight], v[Right], v[Up]);
    if (hasLeft && hasUp)
        pointAt(a - b - 1, v[UpLeft]);
    else
        combined(v[UpLeft], v[Left], v[Up]);

    // Neighbours without data take the centre's height; a centre without data
    // borrows the first valid neighbour's.
    const Vec order[8] = {Up, UpLeft, UpRight, DownLeft, DownRight, Down, Left, Right};
    // In the first pass, once the centre gains a height, later nodata neighbours copy it.
    // Neighbours met while the centre still had no height stay nodata until the second pass below.
    // If all nine lack data, all stay nodata.
    for (Vec k : order) {
        if (v[Centre][1] == nodata && v[k][1] != nodata)
            v[Centre][1] = v[k][1];
        else if (v[k][1] == nodata)
            v[k][1] = v[Centre][1];
    }
    for (Vec k : order)
        if (v[k][1] == nodata)
            v[k][1] = v[Centre][1];

    // Each ring point is the midpoint of a pair, lifted 0.1 above the surface. Pairs with Centre
    // give edge midpoints or corners, while Down+Left and Right+Up give the down-left and up-right
    // corners. Example: centre (10, h, 20), c = 1, Down (10, h, 21) and Left (9, h, 20) give point
    // 0 at (9.5, h + 0.1, 20.5).
    const Vec pairs[8][2] = {{Down, Left}, {Down, Centre}, {DownRight, Centre}, {Right, Centre},
                             {Right, Up},  {Up, Centre},   {UpLeft, Centre},    {Left, Centre}};
    for (int i = 0; i < 8; ++i) {
        const double *p = v[pairs[i][0]];
        const double *q = v[pairs[i][1]];
        points->SetPoint(i, (p[0] + q[0]) / 2, (p[1] + q[1]) / 2 + 0.1, (p[2] + q[2]) / 2);
    }
    // Marks the points changed so the mapper reads them again on the next render.
    points->Modified();
}

NeighbourhoodHighlighter::NeighbourhoodHighlighter()
{
    // -1 means no cell, as in neighbourhoodIds. Colours and width are applied to every actor here,
    // so the outlines are already styled before the first pick.
    for (int &id : ids)
        id = -1;
    applyColors();
    setLineWidth(2);
}

void NeighbourhoodHighlighter::selectCell(AbstractSubStateLayer *layer, int cellId)
{
    // Without a layer or its surface points there is nothing to sample, so the earlier ids and
    // outlines are left as they were.
    if (!layer || !layer->getPoints())
        return;
    const GridHeader &header = layer->getData()->getHeader();
    neighbourhoodIds(cellId, header.getNcols(), header.getNrows(), ids);
    // k runs through the row-major ids, and k / 3, k % 3 picks the matching outline. For in-grid
    // cells, place decides visibility from that cell's data.
    for (int k = 0; k < 9; ++k) {
        CellOutline &outline = outlines[k / 3][k % 3];
        if (ids[k] < 0)
            outline.actor->VisibilityOff();
        else
            outline.place(layer, ids[k]);
    }
}

void NeighbourhoodHighlighter::clear()
{
    for (int k = 0; k < 9; ++k) {
        ids[k] = -1;
        outlines[k / 3][k % 3].actor->VisibilityOff();
    }
}

void NeighbourhoodHighlighter::getCellIds(int out[9]) const
{
    for (int k = 0; k < 9; ++k)
        out[k] = ids[k];
}

void NeighbourhoodHighlighter::setCentralColor(double r, double g, double b)
{
    centralColor[0] = r;
    centralColor[1] = g;
    centralColor[2] = b;
    applyColors();
}

void NeighbourhoodHighlighter::setNeighbourColor(double r, double g, double b)
{
    neighbourColor[0] = r;
    neighbourColor[1] = g;
    neighbourColor[2] = b;
    applyColors();
}

void NeighbourhoodHighlighter::applyColors()
{
    // Only index 4, the centre, takes the central colour.
    for (int k = 0; k < 9; ++k)
        outlines[k / 3][k % 3].actor->GetProperty()->SetColor(k == 4 ? centralColor : neighbourColor);
}

void NeighbourhoodHighlighter::setLineWidth(float width)
{
    for (auto &row : outlines)
        for (auto &outline : row)
            outline.actor->GetProperty()->SetLineWidth(width);
}

void NeighbourhoodHighlighter::addToRenderer(vtkRenderer *renderer)
{
    for (auto &row : outlines) {
        for (auto &outline : row) {
            // Hidden until a pick, because all their points still sit at the origin.
            outline.actor->VisibilityOff();
            renderer->AddActor(outline.actor);
        }
    }
}
