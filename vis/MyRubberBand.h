#pragma once

// 2D map: rubber-band zoom plus panning (middle button or Shift+left), wheel
// zoom, a right-button pick, the key "h" for the grid lines, and the label of
// the scale bar kept in step with the zoom.

#include <vtkInteractorStyleRubberBandZoom.h>

#include <ostream>

class QWidget;
class vtkActor;
class vtkCellPicker;
class vtkTextActor;

class MyRubberBand : public vtkInteractorStyleRubberBandZoom {
public:
    static MyRubberBand *New();
    vtkTypeMacro(MyRubberBand, vtkInteractorStyleRubberBandZoom)
    void CollectRevisions(std::ostream &os);

    void OnChar() override;
    void OnMouseMove() override;
    void OnLeftButtonDown() override;
    void OnLeftButtonUp() override;
    void OnMiddleButtonDown() override;
    void OnMiddleButtonUp() override;
    void OnRightButtonDown() override;
    void OnMouseWheelForward() override;
    void OnMouseWheelBackward() override;
    void Pan() override;
    using vtkInteractorStyleRubberBandZoom::Dolly;
    virtual void Dolly(float factor);

    // Length covered by the 100-pixel scale bar, from the camera height.
    void updateScaleLabel();
    const char *getLabelText() const { return labelBuffer; }

    vtkActor *gridActor = nullptr;
    QWidget *widget = nullptr;
    char labelBuffer[20] = {};
    vtkTextActor *scaleLabel = nullptr;
    int panning = 0;
    vtkCellPicker *picker = nullptr;

protected:
    MyRubberBand() = default;
    ~MyRubberBand() override = default;

private:
    MyRubberBand(const MyRubberBand &) = delete;
    void operator=(const MyRubberBand &) = delete;
    void wheelZoom(bool forward);
};
