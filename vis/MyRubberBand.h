#pragma once

// 2D map: rubber-band zoom plus panning (middle button or Shift+left), wheel
// zoom, a right-button pick, the key "h" for the grid lines, and the label of
// the scale bar kept in step with the zoom.

#include <vtkInteractorStyleRubberBandZoom.h>
#include <vtkRenderer.h>
#include <vtkWeakPointer.h>

#include <ostream>

class QWidget;
class vtkActor;
class vtkCellPicker;
class vtkRenderer;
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

    // Length covered by the 100-pixel scale bar, measured in the view.
    void updateScaleLabel();
    // Keeps the label up to date on every frame of this renderer (the 2D
    // one); nullptr stops.
    void followRenderer(vtkRenderer *renderer);
    const char *getLabelText() const { return labelBuffer; }

    vtkActor *gridActor = nullptr;
    QWidget *widget = nullptr;
    char labelBuffer[20] = {};
    vtkTextActor *scaleLabel = nullptr;
    int panning = 0;
    vtkCellPicker *picker = nullptr;

protected:
    MyRubberBand() = default;
    ~MyRubberBand() override;

private:
    MyRubberBand(const MyRubberBand &) = delete;
    void operator=(const MyRubberBand &) = delete;
    void wheelZoom(bool forward);
    vtkWeakPointer<vtkRenderer> followedRenderer;
    unsigned long followTag = 0;
};

constexpr double kScaleBarPixels = 100;

// Metres of map that kScaleBarPixels cover in the renderer's view, for a map
// of square cells `cellsize` metres wide drawn one unit per cell in z = 0;
// 0 before the renderer has a window with a size.
double scaleBarMetres(vtkRenderer *renderer, double cellsize);
