#include "tools/batch/MovieRecorder.h"

#include "core/CAModel.h"
#include "core/TextUtil.h"
#include "recording/vtkOggVideoWriter.h"
#include "vis/LayerManager.h"
#include "vis/RenderManager.h"
#include "vis/Scene.h"
#include "vis/VaDiManager.h"
#include "vis/VentMarkers.h"

#include <X11/Xlib.h>
#include <vtkActor.h>
#include <vtkBMPWriter.h>
#include <vtkCamera.h>
#include <vtkCoordinate.h>
#include <vtkErrorCode.h>
#include <vtkImageWriter.h>
#include <vtkOpenGLRenderWindow.h>
#include <vtkPNGWriter.h>
#include <vtkProperty.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>
#include <vtkScalarBarActor.h>
#include <vtkScalarBarWidget.h>
#include <vtkSmartPointer.h>
#include <vtkWindowToImageFilter.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// Frames per second of the movie: a run of a few hundred steps lasts tens of seconds.
constexpr int kMovieRate = 10;

// The X render window aborts the process when it cannot reach a display:
// connect first, so that the runner can say what is missing, and hand the
// connection to the window.
Display *openDisplay(std::string &error)
{
    if (Display *display = XOpenDisplay(nullptr))
        return display;
    const char *name = std::getenv("DISPLAY");
    error = std::string("cannot render offscreen: no X display (DISPLAY is ") +
            (name && *name ? std::string("\"") + name + "\", which cannot be opened" : "not set") +
            "); run the runner under xvfb-run";
    return nullptr;
}

// Colour of the vent markers of emission sequence i of n - 1, as the
// application gives them.
void curveColor(std::size_t i, std::size_t n, double rgb[3])
{
    const double f = static_cast<double>(i + 1) / static_cast<double>(n);
    rgb[0] = 1 - f;
    rgb[1] = f;
    rgb[2] = f;
}

// The runner's 3D pictures look north from the south, this many degrees
// above the horizon: from the desktop's start-up camera, level with the
// terrain, a DEM tens of kilometres wide and a few hundred metres high is a
// line and the flow on it invisible. The desktop keeps its own camera.
constexpr double kViewElevation = 50;
// Margin left around the scene, in view coordinates (-1 to 1 across the picture).
constexpr double kViewMargin = 0.06;

// Aims the camera and brings the whole scene (terrain, lava, vent markers)
// into view, as large as it fits left of the colour bar at `right` (view
// coordinates). Needs the renderer in its window, whose size gives the
// picture's shape.
void lookFromTheSouth(vtkRenderer *renderer, double right)
{
    double b[6];
    renderer->ComputeVisiblePropBounds(b);
    if (!(b[0] <= b[1] && b[2] <= b[3] && b[4] <= b[5]))
        return;
    const double centre[3] = {(b[0] + b[1]) / 2, (b[2] + b[3]) / 2, (b[4] + b[5]) / 2};
    vtkCamera *camera = renderer->GetActiveCamera();
    // Altitude is y; rows, and so z, grow southwards.
    camera->SetFocalPoint(centre);
    camera->SetPosition(centre[0], centre[1], centre[2] + 1);
    camera->SetViewUp(0, 1, 0);
    camera->Elevation(kViewElevation);
    camera->OrthogonalizeViewUp();
    renderer->ResetCamera(b);

    // ResetCamera fits the box's enclosing sphere, which leaves a flat DEM
    // small and under the colour bar: zoom and shift the picture until the
    // box's corners span the free space. Perspective makes each round close
    // in rather than land; a few suffice.
    const double left = -1 + kViewMargin, top = 1 - kViewMargin;
    right -= kViewMargin;
    double shiftX = 0, shiftY = 0;
    for (int round = 0; round < 6; ++round) {
        double x0 = 1e300, x1 = -1e300, y0 = 1e300, y1 = -1e300;
        for (int i = 0; i < 8; ++i) {
            renderer->SetWorldPoint(b[i & 1], b[2 + ((i >> 1) & 1)], b[4 + ((i >> 2) & 1)], 1);
            renderer->WorldToView();
            const double *v = renderer->GetViewPoint();
            x0 = std::min(x0, v[0]);
            x1 = std::max(x1, v[0]);
            y0 = std::min(y0, v[1]);
            y1 = std::max(y1, v[1]);
        }
        if (!(x1 > x0 && y1 > y0))
            break;
        shiftX += (x0 + x1) / 2 - (left + right) / 2;
        shiftY += (y0 + y1) / 2;
        camera->SetWindowCenter(shiftX, shiftY);
        camera->Zoom(std::min((right - left) / (x1 - x0), 2 * top / (y1 - y0)));
    }
    renderer->ResetCameraClippingRange(b);
}

std::string writerFailure(vtkOggVideoWriter *writer, const std::string &path)
{
    switch (writer->GetErrorCode()) {
    case vtkErrorCode::CannotOpenFileError:
        return "cannot open the movie " + path + " for writing";
    case vtkErrorCode::OutOfDiskSpaceError:
        return "the disk is full: the movie " + path + " is incomplete";
    default:
        return "cannot write the movie " + path + " (" +
               vtkErrorCode::GetStringFromErrorCode(writer->GetErrorCode()) + ")";
    }
}

} // namespace

bool movieFrameDue(double before, double after, double every)
{
    if (every <= 0)
        return true;
    return std::floor(after / every) > std::floor(before / every);
}

struct MovieRecorder::Scene {
    explicit Scene(Display *x) : display(x) {}

    Display *display;
    VaDiManager vadi;
    VentMarkers vents;
    vtkSmartPointer<vtkRenderWindow> window;
    vtkSmartPointer<vtkWindowToImageFilter> capture;
    vtkSmartPointer<vtkOggVideoWriter> writer;
    bool movieStarted = false;

    ~Scene()
    {
        // The window goes before the display connection it uses, and the
        // renderers, which belong to the visualisation manager, leave it first.
        writer = nullptr;
        capture = nullptr;
        if (window) {
            RenderManager *render = vadi.getRenderManager();
            window->RemoveRenderer(render->getRenderer3d());
            window->RemoveRenderer(render->getRenderer2d());
            window->Finalize();
            window = nullptr;
        }
        vents.removeAll(vadi.getRenderManager()->getRenderer3d(), vadi.getRenderManager()->getRenderer2d());
        scene::clear(vadi, nullptr);
        XCloseDisplay(display);
    }

    // The grids the simulation thread reports at a refresh, then a render.
    void refresh(const CAModel &model)
    {
        scene::refreshLayer(vadi, scene::kLavaTemperature, model.temperature, model.ncols, model.nrows);
        scene::refreshLayer(vadi, scene::kLavaThickness, model.thickness, model.ncols, model.nrows);
        scene::refreshLayer(vadi, scene::kSolidifiedLava, model.solidified, model.ncols, model.nrows);
        if (!vadi.getRenderManager()->is3DMode)
            scene::refreshRanges2d(vadi);
        window->Render();
        capture->Modified();
        capture->Update();
    }
};

MovieRecorder::MovieRecorder() = default;

MovieRecorder::~MovieRecorder()
{
    std::string ignored;
    finishMovie(ignored);
}

bool MovieRecorder::open(const CAModel &model, const PictureSettings &settings, std::string &error)
{
    Display *display = openDisplay(error);
    if (!display)
        return false;
    scene = std::make_unique<Scene>(display);
    VaDiManager &vadi = scene->vadi;
    RenderManager *render = vadi.getRenderManager();
    // The mode decides which camera the set-up resets.
    render->is3DMode = !settings.view2d;

    const bool withRealEvent = model.realEvent != nullptr;
    scene::setUpAfterLoad(vadi, model.altitude, withRealEvent, model.PTsol, model.PTvent, nullptr);
    for (const Vent &vent : model.vents)
        scene::addVentMarker(vadi, scene->vents, vent.id, vent.col, vent.row);
    const std::vector<int> &ids = scene->vents.getVentIds();
    for (std::size_t m = 0; m < ids.size(); ++m) {
        for (std::size_t i = 0; i < model.emissionRates.size(); ++i) {
            if (model.emissionRates[i].ventId != ids[m])
                continue;
            double rgb[3];
            curveColor(i, model.emissionRates.size() + 1, rgb);
            scene->vents.getCones()[m]->GetProperty()->SetColor(rgb);
            scene->vents.getTriangles()[m]->GetProperty()->SetColor(rgb);
            break;
        }
    }
    if (withRealEvent)
        scene::refreshLayer(vadi, scene::kRealEvent, model.realEvent, model.ncols, model.nrows);
    if (settings.view2d)
        scene::switchTo2d(vadi, nullptr);

    scene->window = vtkSmartPointer<vtkRenderWindow>::New();
    scene->window->SetDisplayId(display);
    scene->window->SetOffScreenRendering(1);
    scene->window->SetSize(settings.width, settings.height);
    scene->window->AddRenderer(settings.view2d ? render->getRenderer2d() : render->getRenderer3d());
    if (auto *gl = vtkOpenGLRenderWindow::SafeDownCast(scene->window)) {
        if (!gl->SupportsOpenGL()) {
            error = "cannot render offscreen: the display offers no usable OpenGL";
            scene.reset();
            return false;
        }
    }
    if (!settings.view2d) {
        // The colour bar's left edge, from its place in the picture (0 to 1).
        vtkScalarBarActor *bar = render->getScalarBar3d()->GetScalarBarActor();
        const double right = bar->GetVisibility() ? 2 * bar->GetPositionCoordinate()->GetValue()[0] - 1 : 1;
        lookFromTheSouth(render->getRenderer3d(), right);
    }
    scene->capture = vtkSmartPointer<vtkWindowToImageFilter>::New();
    scene->capture->SetInput(scene->window);
    scene->capture->ReadFrontBufferOff();
    return true;
}

bool MovieRecorder::addFrame(const CAModel &model, const std::string &path, std::string &error)
{
    if (!scene) {
        error = "no scene to record";
        return false;
    }
    scene->refresh(model);
    vtkOggVideoWriter *writer = scene->writer;
    if (!writer) {
        scene->writer = vtkSmartPointer<vtkOggVideoWriter>::New();
        writer = scene->writer;
    }
    writer->addFrame(scene->capture->GetOutput());
    if (!scene->movieStarted) {
        writer->SetFileName(path.c_str());
        writer->SetQuality(2);
        writer->SetRate(kMovieRate);
        writer->Start();
        scene->movieStarted = true;
    }
    // One frame at a time: the queue holds whole pictures.
    writer->writeBufferedFrames();
    if (writer->GetError()) {
        error = writerFailure(writer, path);
        return false;
    }
    return true;
}

bool MovieRecorder::finishMovie(std::string &error)
{
    if (!scene || !scene->movieStarted)
        return true;
    vtkOggVideoWriter *writer = scene->writer;
    scene->movieStarted = false;
    if (writer->hasPendingFrames())
        writer->writeBufferedFrames();
    writer->End();
    if (writer->GetError()) {
        error = writerFailure(writer, writer->GetFileName() ? writer->GetFileName() : "");
        return false;
    }
    return true;
}

bool MovieRecorder::snapshot(const CAModel &model, const std::string &path, std::string &error)
{
    if (!scene) {
        error = "no scene to draw";
        return false;
    }
    scene->refresh(model);
    vtkSmartPointer<vtkImageWriter> writer;
    if (endsWithNoCase(path, ".png"))
        writer = vtkSmartPointer<vtkPNGWriter>::New();
    else
        writer = vtkSmartPointer<vtkBMPWriter>::New();
    writer->SetInputConnection(scene->capture->GetOutputPort());
    writer->SetFileName(path.c_str());
    writer->Write();
    if (writer->GetErrorCode() != vtkErrorCode::NoError) {
        error = "cannot write the snapshot " + path;
        return false;
    }
    return true;
}
