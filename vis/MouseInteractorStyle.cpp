/*
 * Each override sets the widget's cursor and then hands the event to the trackball camera style,
 * which keeps the camera handling. The cursor is an open hand while a button drags, a cross
 * afterwards, and a lens around zooms.
 */
#include "vis/MouseInteractorStyle.h"

#include "vis/LensCursors.h"

#include <vtkActor2D.h>
#include <vtkObjectFactory.h>
#include <vtkPointPicker.h>
#include <vtkRenderWindowInteractor.h>

vtkStandardNewMacro(MouseInteractorStyle);

void MouseInteractorStyle::OnLeftButtonDown()
{
    setViewCursor(widget, ViewCursor::OpenHand);
    vtkInteractorStyleTrackballCamera::OnLeftButtonDown();
}

void MouseInteractorStyle::OnMiddleButtonDown()
{
    setViewCursor(widget, ViewCursor::OpenHand);
    vtkInteractorStyleTrackballCamera::OnMiddleButtonDown();
}

void MouseInteractorStyle::OnLeftButtonUp()
{
    setViewCursor(widget, ViewCursor::Cross);
    vtkInteractorStyleTrackballCamera::OnLeftButtonUp();
}

void MouseInteractorStyle::OnMiddleButtonUp()
{
    setViewCursor(widget, ViewCursor::Cross);
    vtkInteractorStyleTrackballCamera::OnMiddleButtonUp();
}

void MouseInteractorStyle::OnRightButtonDown()
{
    // The pick runs before the base class starts its dolly, at the event position, in the default
    // renderer or else in the one FindPokedRenderer finds under the pointer.
    vtkRenderWindowInteractor *rwi = Interactor;
    if (picker && rwi) {
        const int *position = rwi->GetEventPosition();
        if (!DefaultRenderer)
            FindPokedRenderer(position[0], position[1]);
        picker->Pick(position[0], position[1], 0, DefaultRenderer ? DefaultRenderer : CurrentRenderer);
    }
    vtkInteractorStyleTrackballCamera::OnRightButtonDown();
}

void MouseInteractorStyle::OnMouseMove()
{
    if (State == VTKIS_DOLLY && Interactor) {
        // Display y grows upwards, so a smaller y than at the last event means the pointer moved
        // down, which shows zoom out.
        const bool down = Interactor->GetEventPosition()[1] < Interactor->GetLastEventPosition()[1];
        setViewCursor(widget, down ? ViewCursor::ZoomOut : ViewCursor::ZoomIn);
    }
    vtkInteractorStyleTrackballCamera::OnMouseMove();
    if (State == VTKIS_DOLLY)
        setViewCursor(widget, ViewCursor::Cross);
}

void MouseInteractorStyle::OnMouseWheelForward()
{
    // The lens is set only around the base zoom, and the cross is restored right after it.
    setViewCursor(widget, ViewCursor::ZoomIn);
    vtkInteractorStyleTrackballCamera::OnMouseWheelForward();
    setViewCursor(widget, ViewCursor::Cross);
}

void MouseInteractorStyle::OnMouseWheelBackward()
{
    setViewCursor(widget, ViewCursor::ZoomOut);
    vtkInteractorStyleTrackballCamera::OnMouseWheelBackward();
    setViewCursor(widget, ViewCursor::Cross);
}

void MouseInteractorStyle::OnChar()
{
    // The key still reaches the base class after the toggle, so its own key handling runs too.
    if (Interactor && Interactor->GetKeyCode() == 't' && textActor) {
        textActor->SetVisibility(!textActor->GetVisibility());
        Interactor->Render();
    }
    vtkInteractorStyleTrackballCamera::OnChar();
}
