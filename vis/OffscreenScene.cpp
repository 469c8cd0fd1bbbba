/*
 * Builds the desktop window's scene in its own VaDiManager and draws it into an offscreen X render
 * window. open connects to the X display and creates Parts, which holds the display, scene
 * manager, vent markers and window. It then runs the same scene set-up as after a load, and only
 * after that makes the window and attaches the renderer of the chosen view alone. draw needs a
 * successful open: it refreshes the lava layers from the model and renders. Parts' destructor
 * tears everything down in the order the X connection requires.
 */
#include "vis/OffscreenScene.h"

#include "core/CAModel.h"
#include "vis/RenderManager.h"
#include "vis/Scene.h"
#include "vis/SouthCamera.h"
#include "vis/VaDiManager.h"
#include "vis/VentColors.h"
#include "vis/VentMarkers.h"

#include <X11/Xlib.h>
#include <vtkCoordinate.h>
#include <vtkOpenGLRenderWindow.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>
#include <vtkScalarBarActor.h>
#include <vtkScalarBarWidget.h>
#include <vtkSmartPointer.h>

#include <cstdlib>

namespace {

// The X render window aborts the process when it cannot reach a display:
// connect first, so that the caller can say what is missing, and hand the
// connection to the window.
Display *openDisplay(std::string &error)
{
    // XOpenDisplay(nullptr) uses the DISPLAY variable. On failure the message gives that
    // variable's value or says it is not set.
    if (Display *display = XOpenDisplay(nullptr))
        return display;
    const char *name = std::getenv("DISPLAY");
    error = std::string("cannot render offscreen: no X display (DISPLAY is ") +
            (name && *name ? std::string("\"") + name + "\", which cannot be opened" : "not set") +
            "); run the runner under xvfb-run";
    return nullptr;
}

} // namespace

struct OffscreenScene::Parts {
    explicit Parts(Display *x) : display(x) {}

    // Owned by Parts and closed last in its destructor.
    Display *display;
    VaDiManager vadi;
    VentMarkers vents;
    vtkSmartPointer<vtkRenderWindow> window;

    ~Parts()
    {
        // The window goes before the display connection it uses, and the
        // renderers, which belong to the visualisation manager, leave it first.
        if (window) {
            RenderManager *render = vadi.getRenderManager();
            window->RemoveRenderer(render->getRenderer3d());
            window->RemoveRenderer(render->getRenderer2d());
            window->Finalize();
            window = nullptr;
        }
        // Vent markers are removed from both renderers before the scene is cleared, and the
        // display is closed only after everything that uses it is gone.
        vents.removeAll(vadi.getRenderManager()->getRenderer3d(), vadi.getRenderManager()->getRenderer2d());
        scene::clear(vadi, nullptr);
        XCloseDisplay(display);
    }
};

OffscreenScene::OffscreenScene() = default;

OffscreenScene::~OffscreenScene() = default;

bool OffscreenScene::open(const CAModel &model, bool view2d, int width, int height, std::string &error)
{
    Display *display = openDisplay(error);
    if (!display)
        return false;
    parts = std::make_unique<Parts>(display);
    VaDiManager &vadi = parts->vadi;
    RenderManager *render = vadi.getRenderManager();
    // The mode decides which camera the set-up resets.
    render->is3DMode = !view2d;

    const bool withRealEvent = model.realEvent != nullptr;
    // The scene is built before any window exists; the real-event layer is filled only when the
    // model has one.
    scene::setUpAfterLoad(vadi, model.altitude, withRealEvent, model.PTsol, model.PTvent, nullptr);
    for (const Vent &vent : model.vents)
        scene::addVentMarker(vadi, parts->vents, vent.id, vent.col, vent.row);
    colourVentMarkers(parts->vents, model.emissionRates);
    if (withRealEvent)
        scene::refreshLayer(vadi, scene::kRealEvent, model.realEvent, model.ncols, model.nrows);
    if (view2d)
        scene::switchTo2d(vadi, nullptr);

    // The window gets the display that is already open, and only the renderer of the chosen view,
    // so the other view is never drawn.
    vtkRenderWindow *window = (parts->window = vtkSmartPointer<vtkRenderWindow>::New());
    window->SetDisplayId(display);
    window->SetOffScreenRendering(1);
    window->SetSize(width, height);
    window->AddRenderer(view2d ? render->getRenderer2d() : render->getRenderer3d());
    if (auto *gl = vtkOpenGLRenderWindow::SafeDownCast(window)) {
        // Resetting parts runs the Parts destructor, which removes the renderers, finalises the
        // window and closes the display, leaving isOpen false.
        if (!gl->SupportsOpenGL()) {
            error = "cannot render offscreen: the display offers no usable OpenGL";
            parts.reset();
            return false;
        }
    }
    // Only the 3D view gets the fixed camera looking from the south.
    if (!view2d)
        lookFromTheSouth(render->getRenderer3d(), render->leftOfColourBar3d());
    return true;
}

void OffscreenScene::draw(const CAModel &model)
{
    VaDiManager &vadi = parts->vadi;
    // These are the three grids the simulation reports at a refresh; in 2D the colour ranges are
    // refreshed afterwards to match the new values.
    scene::refreshLayer(vadi, scene::kLavaTemperature, model.temperature, model.ncols, model.nrows);
    scene::refreshLayer(vadi, scene::kLavaThickness, model.thickness, model.ncols, model.nrows);
    scene::refreshLayer(vadi, scene::kSolidifiedLava, model.solidified, model.ncols, model.nrows);
    if (!vadi.getRenderManager()->is3DMode)
        scene::refreshRanges2d(vadi);
    parts->window->Render();
}

vtkRenderWindow *OffscreenScene::window() const
{
    // Null before open and after a failed open.
    return parts ? parts->window.Get() : nullptr;
}
