/*
 * Reads and sets the 3D scene's look through the VaDiManager's render and layer managers: the 3D
 * renderer's background, each layer's actor property and visibility, the 3D scalar bar widget's
 * actor, the 3D pick text property and the 3D neighbourhood highlighter. Each getter reads the
 * same VTK object its setter writes, so a value set is the value read back. Layer functions look
 * layers up by name and report a missing one as an empty optional or false. The other functions
 * dereference the render manager's objects unchecked, so those objects must exist. Only
 * renderScalarBar draws anything.
 */
#include "vis/SceneLook.h"

#include "vis/AbstractSubStateLayer.h"
#include "vis/LayerManager.h"
#include "vis/NeighbourhoodHighlighter.h"
#include "vis/RenderManager.h"
#include "vis/VaDiManager.h"

#include <QVTKOpenGLNativeWidget.h>
#include <vtkActor.h>
#include <vtkProperty.h>
#include <vtkRenderWindow.h>
#include <vtkRenderWindowInteractor.h>
#include <vtkRenderer.h>
#include <vtkScalarBarActor.h>
#include <vtkScalarBarWidget.h>
#include <vtkTextProperty.h>

namespace look {

namespace {

// Copies the first three components, because VTK hands out colours as pointers to its own three
// doubles.
Rgb rgbOf(const double *rgb)
{
    return {rgb[0], rgb[1], rgb[2]};
}

// The colour of a 3D layer's actor; null when the layer or its actor is missing.
vtkProperty *layerProperty(const VaDiManager &vadi, const char *name)
{
    AbstractSubStateLayer *layer = vadi.getLayerManager()->getLayer(name);
    if (!layer || !layer->getActor())
        return nullptr;
    return layer->getActor()->GetProperty();
}

// The actor of the 3D view's scalar bar widget; every scalar bar function in this file works on
// it, never on a 2D bar.
vtkScalarBarActor *scalarBarActor(const VaDiManager &vadi)
{
    return vadi.getRenderManager()->getScalarBar3d()->GetScalarBarActor();
}

NeighbourhoodHighlighter *outlines(const VaDiManager &vadi)
{
    return vadi.getRenderManager()->getHighlighter3d();
}

// Null for a null widget, so placeScalarBarAlong can report a missing window as false.
vtkRenderWindow *windowOf(QVTKOpenGLNativeWidget *widget)
{
    return widget ? widget->renderWindow() : nullptr;
}

} // namespace

Rgb background(const VaDiManager &vadi)
{
    // Only the 3D renderer's background; the 2D map's renderer is not read.
    return rgbOf(vadi.getRenderManager()->getRenderer3d()->GetBackground());
}

void setBackground(VaDiManager &vadi, const Rgb &rgb)
{
    vadi.getRenderManager()->getRenderer3d()->SetBackground(rgb[0], rgb[1], rgb[2]);
}

std::optional<Rgb> layerColor(const VaDiManager &vadi, const char *name)
{
    if (vtkProperty *property = layerProperty(vadi, name))
        return rgbOf(property->GetColor());
    return std::nullopt;
}

bool setLayerColor(VaDiManager &vadi, const char *name, const Rgb &rgb)
{
    // A missing layer or actor leaves nothing changed and returns false.
    vtkProperty *property = layerProperty(vadi, name);
    if (!property)
        return false;
    property->SetColor(rgb[0], rgb[1], rgb[2]);
    return true;
}

std::optional<bool> layerVisible(const VaDiManager &vadi, const char *name)
{
    if (AbstractSubStateLayer *layer = vadi.getLayerManager()->getLayer(name))
        return layer->isVisible();
    return std::nullopt;
}

bool setLayerVisible(VaDiManager &vadi, const char *name, bool visible)
{
    AbstractSubStateLayer *layer = vadi.getLayerManager()->getLayer(name);
    if (!layer)
        return false;
    layer->setVisible(visible);
    return true;
}

ScalarBar scalarBar(const VaDiManager &vadi)
{
    vtkScalarBarActor *bar = scalarBarActor(vadi);
    ScalarBar state;
    state.width = bar->GetWidth();
    state.height = bar->GetHeight();
    // VTK keeps visibility as an int; any non-zero value counts as shown.
    state.visible = bar->GetVisibility() != 0;
    state.orientation = bar->GetOrientation();
    return state;
}

void setScalarBarWidth(VaDiManager &vadi, double share)
{
    scalarBarActor(vadi)->SetWidth(share);
}

void setScalarBarHeight(VaDiManager &vadi, double share)
{
    scalarBarActor(vadi)->SetHeight(share);
}

void setScalarBarVisible(VaDiManager &vadi, bool visible)
{
    scalarBarActor(vadi)->SetVisibility(visible);
}

void setScalarBarOrientation(VaDiManager &vadi, int orientation)
{
    scalarBarActor(vadi)->SetOrientation(orientation);
}

namespace {

// Axis 0 across, 1 up and down; the other coordinate stays.
bool placeScalarBarAlong(VaDiManager &vadi, QVTKOpenGLNativeWidget *widget, int axis, int percent)
{
    vtkRenderWindow *window = windowOf(widget);
    if (!window)
        return false;
    vtkScalarBarActor *bar = scalarBarActor(vadi);
    // Starts from the bar's current position so that only the chosen axis moves.
    int position[2] = {static_cast<int>(bar->GetPosition()[0]), static_cast<int>(bar->GetPosition()[1])};
    // The integer division comes first: a window 850 pixels wide and percent 40 give 40 * (850 /
    // 100) = 40 * 8 = 320 pixels, not 340.
    position[axis] = percent * (window->GetSize()[axis] / 100);
    // Display coordinates are pixels from the window's lower left corner.
    bar->SetDisplayPosition(position[0], position[1]);
    return true;
}

} // namespace

bool placeScalarBarAcross(VaDiManager &vadi, QVTKOpenGLNativeWidget *widget, int percent)
{
    return placeScalarBarAlong(vadi, widget, 0, percent);
}

bool placeScalarBarUpDown(VaDiManager &vadi, QVTKOpenGLNativeWidget *widget, int percent)
{
    return placeScalarBarAlong(vadi, widget, 1, percent);
}

void renderScalarBar(VaDiManager &vadi)
{
    // Without an interactor the call does nothing.
    if (vtkRenderWindowInteractor *interactor = vadi.getRenderManager()->getScalarBar3d()->GetInteractor())
        interactor->Render();
}

bool textVisible(const VaDiManager &vadi)
{
    return vadi.getRenderManager()->getTextActor3d()->GetVisibility() != 0;
}

void setTextVisible(VaDiManager &vadi, bool visible)
{
    vadi.getRenderManager()->getTextActor3d()->SetVisibility(visible);
}

// The text is coloured by its text property; the actor's own 2D property
// plays no part in the drawing.
Rgb textColor(const VaDiManager &vadi)
{
    return rgbOf(vadi.getRenderManager()->getTextProperty3d()->GetColor());
}

void setTextColor(VaDiManager &vadi, const Rgb &rgb)
{
    vadi.getRenderManager()->getTextProperty3d()->SetColor(rgb[0], rgb[1], rgb[2]);
}

int textSize(const VaDiManager &vadi)
{
    return vadi.getRenderManager()->getTextProperty3d()->GetFontSize();
}

void setTextSize(VaDiManager &vadi, int size)
{
    vadi.getRenderManager()->getTextProperty3d()->SetFontSize(size);
}

Rgb centralColor(const VaDiManager &vadi)
{
    return rgbOf(outlines(vadi)->getCentralColor());
}

void setCentralColor(VaDiManager &vadi, const Rgb &rgb)
{
    outlines(vadi)->setCentralColor(rgb[0], rgb[1], rgb[2]);
}

Rgb neighbourColor(const VaDiManager &vadi)
{
    return rgbOf(outlines(vadi)->getNeighbourColor());
}

void setNeighbourColor(VaDiManager &vadi, const Rgb &rgb)
{
    outlines(vadi)->setNeighbourColor(rgb[0], rgb[1], rgb[2]);
}

int outlineWidth(const VaDiManager &vadi)
{
    // Read from the outline of cell (0, 0) alone and truncated, so a line width of 2.5 on that
    // outline reads as 2.
    return static_cast<int>(outlines(vadi)->getOutline(0, 0).actor->GetProperty()->GetLineWidth());
}

void setOutlineWidth(VaDiManager &vadi, float width)
{
    outlines(vadi)->setLineWidth(width);
}

std::optional<float> thickness(const VaDiManager &vadi)
{
    // After setThickness every layer has the same thickness, so the first layer's value stands for
    // all; with no layer there is nothing to report.
    const std::vector<AbstractSubStateLayer *> &layers = vadi.getLayerManager()->getLayers();
    if (layers.empty())
        return std::nullopt;
    return layers.front()->getThickness();
}

void setThickness(VaDiManager &vadi, float thickness)
{
    // Every thickness is set before any geometry is rebuilt, so each surface that stands on the
    // terrain is built over the terrain's new height.
    const std::vector<AbstractSubStateLayer *> &layers = vadi.getLayerManager()->getLayers();
    for (AbstractSubStateLayer *layer : layers)
        layer->setThickness(thickness);
    // Creation order puts the terrain, which every surface stands on, first.
    for (AbstractSubStateLayer *layer : layers)
        layer->updateGeometry();
}

} // namespace look
