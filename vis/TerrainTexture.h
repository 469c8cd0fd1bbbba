#pragma once

// The terrain texture: a TIFF image draped over the "Altitude a.s.l." surface
// of the 3D view or over the cells of the 2D map. A texture is on while the
// target's coordinate array holds tuples; that array is the only state, so the
// settings dialog and the main window's command toggle the same texture.

#include "vis/ViewSampling.h"

#include <string>

class VaDiManager;
class vtkActor;
class vtkFloatArray;
class vtkPolyData;

namespace texture {

struct Target {
    vtkActor *actor = nullptr;
    vtkPolyData *polyData = nullptr;
    vtkFloatArray *coordinates = nullptr;
    // Of the geometry being textured, so the coordinates always match its points.
    int ncols = 0;
    int nrows = 0;
    // The grid cells that geometry shows.
    ViewSampling sampling;
    // The 2D map has one point per cell corner, the surface one per cell;
    // the map's textured actor is shown only while it has a texture.
    bool corners = false;

    bool valid() const { return actor && polyData && coordinates; }
};

// Invalid before the terrain layer exists.
Target surfaceTarget(VaDiManager &vadi);
// Invalid before the 2D map is built.
Target mapTarget(VaDiManager &vadi);

bool isOn(const Target &target);

// Takes the texture off and empties the coordinates.
void remove(const Target &target);

// Reads the whole image first: a file that is not a readable TIFF, or one of
// other than 1 to 4 channels, changes nothing and returns false with the
// reason. Grey or RGB images are draped as they are, and with an alpha
// channel, opaque.
bool apply(const Target &target, const std::string &tiffFile, std::string *reason = nullptr);

// Surface points in cell-id order: (col / ncols, row / nrows), row 0 first.
void fillSurfaceCoordinates(vtkFloatArray *coordinates, int ncols, int nrows);
// Map corners (i, s), index s * (ncols + 1) + i, s counted from the southern
// edge: (i / ncols, 1 - s / nrows), so the image spans the map exactly with
// its top edge on the northern row, as on the surface.
void fillCornerCoordinates(vtkFloatArray *coordinates, int ncols, int nrows);
// The same for a decimated view: each point at the grid position it stands on.
void fillSurfaceCoordinates(vtkFloatArray *coordinates, const ViewSampling &sampling);
void fillCornerCoordinates(vtkFloatArray *coordinates, const ViewSampling &sampling);

} // namespace texture
