#pragma once

// Scene operations the main window performs on the visualisation: rebuilding
// everything after a configuration load, the colour tables, the view switch
// and the refresh after new grids. The headless runner and the tests call the
// same functions, so they cover what users run. The callers hold caMutex where
// the automaton's grids or headers are read.

#include "core/SubstateNames.h"
#include "vis/ViewSampling.h"

#include <string>

class CAModel;
class CellInspector;
class MyRubberBand;
class QVTKOpenGLNativeWidget;
class VaDiManager;
class VentMarkers;

namespace scene {

// The interaction set-up of the two views (vis/ViewSetUp.h).
struct Views;

// The names the headless runner and the benchmarks know the layers by.
using substate::kAltitude;
using substate::kLavaTemperature;
using substate::kLavaThickness;
using substate::kRealEvent;
using substate::kSolidifiedLava;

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

// The real event's flat colour and the terrain it stands on; a real event
// loaded after the configuration gets the same look as one loaded with it.
void setUpRealEventLayer(VaDiManager &vadi);

// A real event loaded after the configuration: its layer, made from the
// altitude grid, unless it exists already.
void addRealEventLayer(VaDiManager &vadi, double **altitude);

// The four colour tables; the 2D scalar bar title; every surface recomputed.
void setUpColorTables(VaDiManager &vadi, double ptSol, double ptVent);

// 2D map scalars and contour lines, the terrain's flat colour, the grid actor
// of the 2D style, the camera of the current mode.
void setUpMap(VaDiManager &vadi, MyRubberBand *style2d);

// The whole set-up after a load, in the order the main window performs it,
// without the window's own widgets; views (null without interaction) follow
// the new map. Views that cannot be allocated are built again from fewer
// cells; false, with no views left, when even a few cells cannot be.
bool setUpAfterLoad(VaDiManager &vadi, double **altitude, bool withRealEvent, double ptSol, double ptVent,
                    Views *views);

// What the status bar says of the views: "Shown at 1 cell in k (grid n x m)"
// when decimated, "Contours every d m" when the map's contour lines are not
// every 20 m (both joined by "; "), else empty.
std::string viewNote(const VaDiManager &vadi);

// Number of contour values for altitudes from minimum to maximum: one per 20 m.
int contourCount(double minimum, double maximum);

// Frames a newly loaded terrain in both views: the 2D map whole, the 3D view
// from the usual level start camera, or, for a terrain whose relief is less
// than kLevelViewRelief of its width (a line when seen level), from the
// south and above.
constexpr double kLevelViewRelief = 0.08;
void frameTerrain(VaDiManager &vadi);

// The contour lines of the 2D map: `count` values from `first` to `last`.
// One per 20 m of relief (contourCount) while that makes at most maxLines
// lines; beyond, one every `interval` metres, the smallest round interval
// (50, 100, 200, 250, 500, 1000 m ...) that keeps to maxLines, so that the
// lines do not hide the lava. coarsened tells which case it is.
struct ContourLevels {
    double interval = 20;
    int count = 0;
    double first = 0;
    double last = 0;
    bool coarsened = false;
};
constexpr int kMaxContourLines = 25;
ContourLevels contourLevels(double minimum, double maximum, int maxLines = kMaxContourLines);

// One line every `interval` metres (the settings' choice) at its multiples;
// the automatic levels for at most kMaxChosenContourLines when the interval
// would draw more, which would take long on a large grid and hide the map.
constexpr int kMaxChosenContourLines = 250;
ContourLevels contourLevelsEvery(double minimum, double maximum, double interval);

// The 2D map's contour lines drawn again at the interval the map keeps
// (GridView2d::setChosenContourInterval; 0 for automatic).
void applyContourLevels(VaDiManager &vadi);

// Markers for a vent at (col, row) of the morphology, standing on the terrain.
void addVentMarker(VaDiManager &vadi, VentMarkers &vents, int ventId, int col, int row);
// Takes every vent marker out of both views.
void removeVentMarkers(VaDiManager &vadi, VentMarkers &vents);

void showSubstateIn2d(VaDiManager &vadi, const char *name);
// Copies a grid into its layer and, when a value changed, marks it to be
// drawn again in the current mode.
void refreshLayer(VaDiManager &vadi, const char *name, double **grid, int ncols, int nrows);
// refreshLayer for the three lava grids of the model.
void refreshLavaLayers(VaDiManager &vadi, const CAModel &model);
// Copies a grid into its layer's values only; updateLayerGeometry then
// rebuilds the surface whatever the mode (the model's lock need not be held).
void copyIntoLayer(VaDiManager &vadi, const char *name, double **grid, int ncols, int nrows);
void updateLayerGeometry(VaDiManager &vadi, const char *name);
// Shows or hides a layer's surface; false when there is no such layer.
bool toggleLayer(VaDiManager &vadi, const char *name);
// After a refresh in 2D: the lava tables follow their layers' maxima.
void refreshRanges2d(VaDiManager &vadi);
void switchTo2d(VaDiManager &vadi, QVTKOpenGLNativeWidget *widget);
void switchTo3d(VaDiManager &vadi, QVTKOpenGLNativeWidget *widget);
bool is3d(const VaDiManager &vadi);
void setTemperatureRange(VaDiManager &vadi, double ptSol, double ptVent);

// Draws what the widget shows now; nothing before it has a render window.
void render(QVTKOpenGLNativeWidget *widget);
// Draws the 2D map, shown or not.
void renderMap(VaDiManager &vadi);
// The Cell Inspector's values for the picked cell, read again.
void refreshInspector(VaDiManager &vadi, CellInspector &inspector);

} // namespace scene
