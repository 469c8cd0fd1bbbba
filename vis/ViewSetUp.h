#pragma once

// The interaction set-up of the main window's views, made once at start-up:
// the Cell Inspector, the 3D and 2D interaction styles with their pickers and
// pick callbacks, and the widget that shows one view at a time.

#include "vis/LayerManager.h"

#include <vtkSmartPointer.h>

class CellInspector;
class MouseInteractorStyle;
class MyRubberBand;
class PickCallback;
class PickCallback2D;
class QSplashScreen;
class QVTKOpenGLNativeWidget;
class VaDiManager;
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
// pickers and pick callbacks, and the widget showing the 3D view. gridAccess,
// when given, is how picks and the Cell Inspector reach the automaton's grids
// (see LayerManager::setGridAccess).
Views setUpViews(VaDiManager &vadi, QVTKOpenGLNativeWidget *widget, QSplashScreen *splash,
                 LayerManager::GridAccess gridAccess = {});

// Undoes setUpViews before the manager goes: the interactors let go of the
// styles and pickers, the pickers of their callbacks. The Cell Inspector is
// left to its owner.
void tearDownViews(VaDiManager &vadi, Views &views);

} // namespace scene
