#pragma once

// 3D view: trackball camera with cursor feedback, a right-button pick and the
// key "t" that shows or hides the pick text.

#include <vtkInteractorStyleTrackballCamera.h>

class QWidget;
class vtkActor2D;
class vtkPointPicker;

class MouseInteractorStyle : public vtkInteractorStyleTrackballCamera {
public:
    static MouseInteractorStyle *New();
    vtkTypeMacro(MouseInteractorStyle, vtkInteractorStyleTrackballCamera)

    void OnChar() override;
    void OnMouseMove() override;
    void OnLeftButtonDown() override;
    void OnLeftButtonUp() override;
    void OnMiddleButtonDown() override;
    void OnMiddleButtonUp() override;
    void OnRightButtonDown() override;
    void OnMouseWheelForward() override;
    void OnMouseWheelBackward() override;

    vtkPointPicker *picker = nullptr;
    vtkActor2D *textActor = nullptr;
    QWidget *widget = nullptr;

protected:
    MouseInteractorStyle() = default;
    ~MouseInteractorStyle() override = default;

private:
    MouseInteractorStyle(const MouseInteractorStyle &) = delete;
    void operator=(const MouseInteractorStyle &) = delete;
};
