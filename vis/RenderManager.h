#pragma once

// The two VTK pipelines: the 3D scene (surfaces, scalar bar, pick text,
// neighbourhood outlines) and the 2D map (scalar bar, scale bar and its
// label, outlines). The main window's widget shows one render window at a time.

#include <vtkActor2D.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkRenderWindowInteractor.h>
#include <vtkRenderer.h>
#include <vtkScalarBarWidget.h>
#include <vtkSmartPointer.h>
#include <vtkTextActor.h>
#include <vtkTextMapper.h>
#include <vtkTextProperty.h>

#include <memory>

// Tick labels of the colour bars: plain numbers (1360, 0.25), no exponents.
inline constexpr char kScalarBarLabelFormat[] = "%.5g";

class NeighbourhoodHighlighter;
class NeighbourhoodHighlighter2d;

class RenderManager {
public:
    RenderManager();
    ~RenderManager();
    RenderManager(const RenderManager &) = delete;
    RenderManager &operator=(const RenderManager &) = delete;

    bool is3DMode = true;

    // The 3D colour bar's left edge in view coordinates (-1 to 1), from its
    // place in the picture (0 to 1); the right edge of the picture when it is
    // hidden.
    double leftOfColourBar3d() const;

    vtkGenericOpenGLRenderWindow *getRenderWindow3d() const { return renderWindow3d; }
    vtkRenderer *getRenderer3d() const { return renderer3d; }
    vtkRenderWindowInteractor *getInteractor3d() const { return interactor3d; }
    vtkScalarBarWidget *getScalarBar3d() const { return scalarBar3d; }
    vtkScalarBarWidget *getScalarBar2d() const { return scalarBar2d; }
    vtkActor2D *getTextActor3d() const { return textActor3d; }
    vtkTextMapper *getTextMapper3d() const { return textMapper3d; }
    vtkTextProperty *getTextProperty3d() const { return textProperty3d; }
    NeighbourhoodHighlighter *getHighlighter3d() const { return highlighter3d.get(); }
    vtkGenericOpenGLRenderWindow *getRenderWindow2d() const { return renderWindow2d; }
    vtkRenderer *getRenderer2d() const { return renderer2d; }
    vtkRenderWindowInteractor *getInteractor2d() const { return interactor2d; }
    vtkTextActor *getScaleLabel() const { return scaleLabel; }
    NeighbourhoodHighlighter2d *getHighlighter2d() const { return highlighter2d.get(); }
    vtkActor2D *getScaleBarActor() const { return scaleBarActor; }

private:
    vtkSmartPointer<vtkGenericOpenGLRenderWindow> renderWindow3d;
    vtkSmartPointer<vtkRenderer> renderer3d;
    vtkSmartPointer<vtkRenderWindowInteractor> interactor3d;
    vtkSmartPointer<vtkScalarBarWidget> scalarBar3d;
    vtkSmartPointer<vtkScalarBarWidget> scalarBar2d;
    vtkSmartPointer<vtkActor2D> textActor3d;
    vtkSmartPointer<vtkTextMapper> textMapper3d;
    vtkSmartPointer<vtkTextProperty> textProperty3d;
    std::unique_ptr<NeighbourhoodHighlighter> highlighter3d;
    vtkSmartPointer<vtkGenericOpenGLRenderWindow> renderWindow2d;
    vtkSmartPointer<vtkRenderer> renderer2d;
    vtkSmartPointer<vtkRenderWindowInteractor> interactor2d;
    vtkSmartPointer<vtkTextActor> scaleLabel;
    std::unique_ptr<NeighbourhoodHighlighter2d> highlighter2d;
    vtkSmartPointer<vtkActor2D> scaleBarActor;
};
