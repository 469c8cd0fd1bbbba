#pragma once

// The look of the 3D scene as the settings dialog shows and changes it: the
// background, the layers' flat colours and visibility, the scalar bar, the
// pick text, the outline width and the layers' thickness. Each change takes
// effect on the VTK objects at once; drawing it is the caller's call.

#include <array>
#include <optional>

class QVTKOpenGLNativeWidget;
class VaDiManager;

namespace look {

// Red, green, blue from 0 to 1.
using Rgb = std::array<double, 3>;

Rgb background(const VaDiManager &vadi);
void setBackground(VaDiManager &vadi, const Rgb &rgb);

// Empty, and false, when the layer or its 3D surface does not exist.
std::optional<Rgb> layerColor(const VaDiManager &vadi, const char *name);
bool setLayerColor(VaDiManager &vadi, const char *name, const Rgb &rgb);
// Empty, and false, when the layer does not exist.
std::optional<bool> layerVisible(const VaDiManager &vadi, const char *name);
bool setLayerVisible(VaDiManager &vadi, const char *name, bool visible);

// The 3D view's scalar bar; size as shares of the view, orientation as the
// toolkit counts it (0 horizontal, 1 vertical).
struct ScalarBar {
    double width = 0;
    double height = 0;
    bool visible = false;
    int orientation = 0;
};
ScalarBar scalarBar(const VaDiManager &vadi);
void setScalarBarWidth(VaDiManager &vadi, double share);
void setScalarBarHeight(VaDiManager &vadi, double share);
void setScalarBarVisible(VaDiManager &vadi, bool visible);
void setScalarBarOrientation(VaDiManager &vadi, int orientation);
// Moves the bar to percent of the width (across) or height (upDown) of the
// widget's window, in whole hundredths of it; false, with the bar where it
// was, while the widget has no window.
bool placeScalarBarAcross(VaDiManager &vadi, QVTKOpenGLNativeWidget *widget, int percent);
bool placeScalarBarUpDown(VaDiManager &vadi, QVTKOpenGLNativeWidget *widget, int percent);
// The bar's own widget asks its interactor to draw the view.
void renderScalarBar(VaDiManager &vadi);

// The text a 3D pick writes at the click.
bool textVisible(const VaDiManager &vadi);
void setTextVisible(VaDiManager &vadi, bool visible);
Rgb textColor(const VaDiManager &vadi);
void setTextColor(VaDiManager &vadi, const Rgb &rgb);
int textSize(const VaDiManager &vadi);
void setTextSize(VaDiManager &vadi, int size);

// The outlines of a 3D pick: the picked cell's colour, its neighbours', and
// the line width.
Rgb centralColor(const VaDiManager &vadi);
void setCentralColor(VaDiManager &vadi, const Rgb &rgb);
Rgb neighbourColor(const VaDiManager &vadi);
void setNeighbourColor(VaDiManager &vadi, const Rgb &rgb);
int outlineWidth(const VaDiManager &vadi);
void setOutlineWidth(VaDiManager &vadi, float width);

// Height of the surfaces above the values they show; the first layer's, empty
// while there is none.
std::optional<float> thickness(const VaDiManager &vadi);
// Every layer at once, its surface rebuilt so that the offset shows now
// rather than at the next refresh.
void setThickness(VaDiManager &vadi, float thickness);

} // namespace look
