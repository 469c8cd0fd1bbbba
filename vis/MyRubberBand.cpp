/*
 * Drives the 2D map: a left drag zooms by rubber band, a shift-left or middle drag pans, the wheel
 * zooms through Dolly, the right button picks and 'h' toggles the grid actor. A scale label in
 * metres is refreshed after zooms and by an observer on each frame of the followed renderer. The
 * destructor detaches that observer. The panning flag sends mouse moves to Pan instead of the
 * rubber band.
 */
#include "vis/MyRubberBand.h"

#include "vis/LensCursors.h"

#include "core/AsciiGrid.h"

#include <vtkActor.h>
#include <vtkCallbackCommand.h>
#include <vtkCamera.h>
#include <vtkCellPicker.h>
#include <vtkCommand.h>
#include <vtkNew.h>
#include <vtkObjectFactory.h>
#include <vtkRenderWindow.h>
#include <vtkRenderWindowInteractor.h>
#include <vtkRenderer.h>
#include <vtkRendererCollection.h>
#include <vtkTextActor.h>

#include <charconv>
#include <cmath>
#include <cstring>

vtkObjectFactoryNewMacro(MyRubberBand);

void MyRubberBand::CollectRevisions(std::ostream &os)
{
    os << "MyRubberBand $Revision: 1.1 $\n";
}

double scaleBarMetres(vtkRenderer *renderer, double cellsize)
{
    if (!renderer || !renderer->GetVTKWindow())
        return 0;
    // Returns 0 without a renderer, a window or a viewport height, and the label then shows 0 m.
    const int heightPixels = renderer->GetSize()[1];
    if (heightPixels <= 0)
        return 0;
    // The map lies in the plane z = 0, one unit per cell; what the view shows
    // of it from top to bottom depends on the projection and the height of
    // the viewport, so the bar is measured there rather than from a rule of
    // thumb that holds for one window size only.
    vtkCamera *camera = renderer->GetActiveCamera();
    double visibleHeight = 0;
    if (camera->GetParallelProjection()) {
        // The parallel scale is half the visible height in world units. E.g. scale 50 in a
        // 500-pixel viewport gives 0.2 units a pixel, so with cellsize 10 the bar measures
        // kScaleBarPixels * 2 metres.
        visibleHeight = 2 * camera->GetParallelScale();
    } else {
        const double pi = 3.14159265358979323846;
        // The view angle is in degrees, so pi/360 turns it into half the angle in radians; the
        // camera's z is its height over the plane z = 0.
        const double height = std::abs(camera->GetPosition()[2]);
        visibleHeight = 2 * height * std::tan(camera->GetViewAngle() * pi / 360);
    }
    return kScaleBarPixels * visibleHeight / heightPixels * cellsize;
}

void MyRubberBand::updateScaleLabel()
{
    if (!Interactor || !Interactor->GetRenderWindow())
        return;
    vtkRenderer *first = Interactor->GetRenderWindow()->GetRenderers()->GetFirstRenderer();
    if (!first)
        return;
    const double length = scaleBarMetres(first, morphologyHeader.cellsize);
    // Same text as "%g" in any locale.
    char *end = labelBuffer + sizeof(labelBuffer) - 3;
    // Three bytes are kept for " m" and its terminator, and the memcpy copies all three. If
    // to_chars fails, the number is left out and the label is the unit alone. The general format
    // keeps 6 significant digits, e.g. 123.456789 gives 123.457.
    const auto result = std::to_chars(labelBuffer, end, length, std::chars_format::general, 6);
    char *tail = result.ec == std::errc() ? result.ptr : labelBuffer;
    std::memcpy(tail, " m", 3);
    if (scaleLabel)
        scaleLabel->SetInput(labelBuffer);
}

void MyRubberBand::followRenderer(vtkRenderer *renderer)
{
    // The previous renderer's observer is removed first, so only one renderer updates the label.
    if (followedRenderer)
        followedRenderer->RemoveObserver(followTag);
    followedRenderer = renderer;
    followTag = 0;
    if (!renderer)
        return;
    // Every frame brings the label up to date: a reset camera ("r"), a new
    // terrain or a resized window change the metres of the bar as much as a
    // zoom does.
    vtkNew<vtkCallbackCommand> command;
    command->SetClientData(this);
    command->SetCallback([](vtkObject *, unsigned long, void *self, void *) {
        static_cast<MyRubberBand *>(self)->updateScaleLabel();
    });
    // AddObserver keeps a reference to the command, so it outlives the vtkNew here; the tag is
    // kept for the removal.
    followTag = renderer->AddObserver(vtkCommand::StartEvent, command);
}

MyRubberBand::~MyRubberBand()
{
    // Detaching stops the callback from reaching this object after it is destroyed.
    followRenderer(nullptr);
}

void MyRubberBand::OnLeftButtonDown()
{
    if (!Interactor)
        return;
    // Shift grabs focus and starts a pan; the event still goes to the rubber-band base class
    // afterwards.
    if (Interactor->GetShiftKey()) {
        setViewCursor(widget, ViewCursor::OpenHand);
        GrabFocus(EventCallbackCommand);
        StartPan();
        panning = 1;
    } else {
        setViewCursor(widget, ViewCursor::ZoomIn);
    }
    vtkInteractorStyleRubberBandZoom::OnLeftButtonDown();
    updateScaleLabel();
    Interactor->Render();
}

void MyRubberBand::OnLeftButtonUp()
{
    panning = 0;
    // Leave the pan state too, so that later pans and dollies can start.
    if (State == VTKIS_PAN)
        StopState();
    InvokeEvent(vtkCommand::EndInteractionEvent, nullptr);
    if (!Interactor)
        return;
    const int *position = Interactor->GetEventPosition();
    // FindPokedRenderer sets CurrentRenderer, and the base zoom runs only when a renderer lies
    // under the pointer.
    FindPokedRenderer(position[0], position[1]);
    setViewCursor(widget, ViewCursor::Cross);
    if (CurrentRenderer) {
        setViewCursor(widget, ViewCursor::Cross);
        vtkInteractorStyleRubberBandZoom::OnLeftButtonUp();
        updateScaleLabel();
        Interactor->Render();
    }
}

void MyRubberBand::OnMiddleButtonDown()
{
    setViewCursor(widget, ViewCursor::OpenHand);
    if (!Interactor)
        return;
    const int *position = Interactor->GetEventPosition();
    FindPokedRenderer(position[0], position[1]);
    // The pan starts only over a renderer, so that Pan has a CurrentRenderer to move.
    if (CurrentRenderer) {
        GrabFocus(EventCallbackCommand);
        StartPan();
        panning = 1;
    }
}

void MyRubberBand::OnMiddleButtonUp()
{
    setViewCursor(widget, ViewCursor::Cross);
    panning = 0;
    if (State == VTKIS_PAN)
        StopState();
    InvokeEvent(vtkCommand::EndInteractionEvent, nullptr);
}

void MyRubberBand::OnMouseMove()
{
    // While panning, the move drives Pan; otherwise the base class draws the band.
    if (panning == 1)
        Pan();
    else
        vtkInteractorStyleRubberBandZoom::OnMouseMove();
    if (Interactor)
        ReleaseFocus();
}

void MyRubberBand::OnRightButtonDown()
{
    if (!Interactor)
        return;
    // Picks in the default renderer or in the one under the pointer. The base class is not called,
    // so the right button does nothing else.
    if (picker) {
        const int *position = Interactor->GetEventPosition();
        if (!DefaultRenderer)
            FindPokedRenderer(position[0], position[1]);
        picker->Pick(position[0], position[1], 0, DefaultRenderer ? DefaultRenderer : CurrentRenderer);
    }
    Interactor->Render();
}

void MyRubberBand::wheelZoom(bool forward)
{
    setViewCursor(widget, forward ? ViewCursor::ZoomIn : ViewCursor::ZoomOut);
    if (!Interactor)
        return;
    const int *position = Interactor->GetEventPosition();
    FindPokedRenderer(position[0], position[1]);
    if (CurrentRenderer) {
        StartDolly();
        const double m = MouseWheelMotionFactor;
        // E.g. with MouseWheelMotionFactor 1, forward gives 1.1^2 = 1.21 and backward 1/1.21,
        // about 0.83, so one step each way cancels out.
        const double factor = std::pow(1.1, forward ? 2 * m : -2 * m);
        Dolly(static_cast<float>(factor));
        updateScaleLabel();
        Interactor->Render();
        EndDolly();
    }
    setViewCursor(widget, ViewCursor::Cross);
}

void MyRubberBand::OnMouseWheelForward()
{
    wheelZoom(true);
}

void MyRubberBand::OnMouseWheelBackward()
{
    wheelZoom(false);
}

void MyRubberBand::Dolly(float factor)
{
    if (!CurrentRenderer)
        return;
    vtkCamera *camera = CurrentRenderer->GetActiveCamera();
    // In parallel projection the scale is divided, so a factor above 1 shows less of the map: 50 /
    // 1.21 is about 41.3. In perspective the camera moves towards the focal point and the clipping
    // range is reset.
    if (camera->GetParallelProjection()) {
        camera->SetParallelScale(camera->GetParallelScale() / factor);
    } else {
        camera->Dolly(factor);
        if (AutoAdjustCameraClippingRange)
            CurrentRenderer->ResetCameraClippingRange();
    }
    if (Interactor) {
        if (Interactor->GetLightFollowCamera())
            CurrentRenderer->UpdateLightsGeometryToFollowCamera();
        Interactor->Render();
    }
}

void MyRubberBand::Pan()
{
    if (!CurrentRenderer || !Interactor)
        return;
    vtkRenderWindowInteractor *rwi = Interactor;
    vtkCamera *camera = CurrentRenderer->GetActiveCamera();
    double viewFocus[4], viewPoint[3], newPickPoint[4], oldPickPoint[4], motion[3];

    // Move the camera so that the world point under the pointer follows it,
    // at the depth of the focal point.
    camera->GetFocalPoint(viewFocus);
    // Projecting the focal point gives the display depth at which both pointer positions are then
    // unprojected.
    ComputeWorldToDisplay(viewFocus[0], viewFocus[1], viewFocus[2], viewFocus);
    const double focalDepth = viewFocus[2];
    ComputeDisplayToWorld(rwi->GetEventPosition()[0], rwi->GetEventPosition()[1], focalDepth, newPickPoint);
    ComputeDisplayToWorld(rwi->GetLastEventPosition()[0], rwi->GetLastEventPosition()[1], focalDepth,
                          oldPickPoint);
    // Old minus new moves the camera against the pointer, so the map follows the pointer.
    for (int k = 0; k < 3; ++k)
        motion[k] = oldPickPoint[k] - newPickPoint[k];

    camera->GetFocalPoint(viewFocus);
    camera->GetPosition(viewPoint);
    // The focal point and the position move by the same vector, so the view direction stays the
    // same.
    camera->SetFocalPoint(motion[0] + viewFocus[0], motion[1] + viewFocus[1], motion[2] + viewFocus[2]);
    camera->SetPosition(motion[0] + viewPoint[0], motion[1] + viewPoint[1], motion[2] + viewPoint[2]);
    if (rwi->GetLightFollowCamera())
        CurrentRenderer->UpdateLightsGeometryToFollowCamera();
    rwi->Render();
}

void MyRubberBand::OnChar()
{
    // 'h' toggles the grid lines, and the key is then passed on to the base class.
    if (Interactor && Interactor->GetKeyCode() == 'h' && gridActor) {
        gridActor->SetVisibility(!gridActor->GetVisibility());
        Interactor->Render();
    }
    vtkInteractorStyleRubberBandZoom::OnChar();
}
