#pragma once

// Scene operations the main window performs on the visualisation: rebuilding
// everything after a configuration load, the colour tables, the view switch
// and the refresh after new grids. The callers hold caMutex where the
// automaton's grids or headers are read.

#include "vis/ViewSampling.h"

#include <vtkSmartPointer.h>

#include <string>

class CellInspector;
class MouseInteractorStyle;
class MyRubberBand;
class PickCallback;
class PickCallback2D;
class QSplashScreen;
class QVTKOpenGLNativeWidget;
class VaDiManager;
class VentMarkers;
class vtkCellPicker;
class vtkPointPicker;

namespace scene {

// What the view set-up creates; the styles, callbacks and pickers live as long
// as these references. The Cell Inspector has no parent: its owner deletes it.
struct Views {
    CellInspector *cellInspector = nullptr;
    vtkSmartPointer<MouseInteractorStyle> style3d;
    vtkSmartPointer<PickCallback> pickCallback3d;
    vtkSmartPointer<vtkPointPicker> pointPicker;
    vtkSmartPointer<MyRubberBand> style2d;
    vtkSmartPointer<PickCallback2D> pickCallback2d;
    vtkSmartPointer<vtkCellPicker> cellPicker;
};

// Once at start-up: the Cell Inspector, both interaction styles with their
// pickers and pick callbacks, and the widget showing the 3D view.
Views setUpViews(VaDiManager &vadi, QVTKOpenGLNativeWidget *widget, QSplashScreen *splash);

extern const char *const kAltitude;
extern const char *const kLavaThickness;
extern const char *const kLavaTemperature;
extern const char *const kSolidifiedLava;
extern const char *const kRealEvent;

// Removes the 2D map's actors, the vent markers, every layer and the picked
// cells.
void clear(VaDiManager &vadi, VentMarkers *vents);

// The cells the views of an ncols x nrows grid are built from: every cell
// while the grid is within kViewCellBudget and the memory left holds its
// views, else every step-th cell in each direction.
ViewSampling chooseViewSampling(int ncols, int nrows);

// Copies the automaton's morphology and last grid headers, names the model and
// creates the layers from the altitude grid, the 2D map with them, showing the
// cells of sampling (by default chooseViewSampling's). "Real Event" only when
// withRealEvent. Throws std::bad_alloc when the views cannot be allocated.
void buildLayers(VaDiManager &vadi, double **altitude, bool withRealEvent);
void buildLayers(VaDiManager &vadi, double **altitude, bool withRealEvent, const ViewSampling &sampling);

// Flat 3D colours, reference layers, and both scalar bars on the table that
// colours the lava surface.
void setUpColorsAndReferences(VaDiManager &vadi);

// The four colour tables; the 2D scalar bar title; every surface recomputed.
void setUpColorTables(VaDiManager &vadi, double ptSol, double ptVent);

// 2D map scalars and contour lines, the terrain's flat colour, the grid actor
// of the 2D style, the camera of the current mode.
void setUpMap(VaDiManager &vadi, MyRubberBand *style2d);

// The whole set-up after a load, in the order the main window performs it,
// without the window's own widgets. Views that cannot be allocated are built
// again from fewer cells; false, with no views left, when even a few cells
// cannot be.
bool setUpAfterLoad(VaDiManager &vadi, double **altitude, bool withRealEvent, double ptSol, double ptVent,
                    MyRubberBand *style2d);

// What the status bar says of the views: "Shown at 1 cell in k (grid n x m)"
// when decimated, else empty.
std::string viewNote(const VaDiManager &vadi);

// Number of contour values for altitudes from minimum to maximum: one per 20 m.
int contourCount(double minimum, double maximum);

// Markers for a vent at (col, row) of the morphology, standing on the terrain.
void addVentMarker(VaDiManager &vadi, VentMarkers &vents, int ventId, int col, int row);

void showSubstateIn2d(VaDiManager &vadi, const char *name);
// Copies a grid into its layer and, when a value changed, marks it to be
// drawn again in the current mode.
void refreshLayer(VaDiManager &vadi, const char *name, double **grid, int ncols, int nrows);
// After a refresh in 2D: the lava tables follow their layers' maxima.
void refreshRanges2d(VaDiManager &vadi);
void switchTo2d(VaDiManager &vadi, QVTKOpenGLNativeWidget *widget);
void switchTo3d(VaDiManager &vadi, QVTKOpenGLNativeWidget *widget);
void setTemperatureRange(VaDiManager &vadi, double ptSol, double ptVent);

} // namespace scene
