#include "vis/RenderManager.h"

#include "vis/NeighbourhoodHighlighter.h"
#include "vis/NeighbourhoodHighlighter2d.h"

#include <QVTKInteractor.h>
#include <vtkActor2D.h>
#include <vtkCoordinate.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkLineSource.h>
#include <vtkNew.h>
#include <vtkPolyDataMapper2D.h>
#include <vtkProperty2D.h>
#include <vtkRenderer.h>
#include <vtkScalarBarActor.h>
#include <vtkScalarBarWidget.h>
#include <vtkTextActor.h>
#include <vtkTextMapper.h>
#include <vtkTextProperty.h>

namespace {

// Interactors that Qt drives (timers included); initialised here because the
// widget only initialises the interactors it creates itself.
vtkSmartPointer<vtkRenderWindowInteractor> newInteractor()
{
    return vtkSmartPointer<QVTKInteractor>::New();
}

void setUpScalarBar(vtkScalarBarWidget *bar, vtkRenderWindowInteractor *interactor, vtkRenderer *renderer)
{
    bar->SetInteractor(interactor);
    vtkScalarBarActor *actor = bar->GetScalarBarActor();
    actor->SetTitle("Default");
    actor->SetHeight(0.8);
    actor->SetWidth(0.1);
    // Readable on the white 2D map as on the black 3D view: light texts on a
    // dark, half-transparent plate.
    actor->DrawBackgroundOn();
    actor->GetBackgroundProperty()->SetColor(0.12, 0.12, 0.12);
    actor->GetBackgroundProperty()->SetOpacity(0.65);
    for (vtkTextProperty *text : {actor->GetTitleTextProperty(), actor->GetLabelTextProperty()}) {
        text->SetColor(1, 1, 1);
        text->ShadowOff();
        text->ItalicOff();
        text->SetFontFamilyToArial();
    }
    actor->GetTitleTextProperty()->BoldOff();
    actor->GetLabelTextProperty()->BoldOff();
    // Fixed sizes: fitted to the bar's width the title with its unit shrinks
    // to a few pixels.
    actor->UnconstrainedFontSizeOn();
    actor->GetTitleTextProperty()->SetFontSize(12);
    // The title stands above the plate: it carries a plate of its own.
    actor->GetTitleTextProperty()->SetBackgroundColor(0.12, 0.12, 0.12);
    actor->GetTitleTextProperty()->SetBackgroundOpacity(0.65);
    actor->GetLabelTextProperty()->SetFontSize(12);
    // Plain numbers: temperatures of four digits, thicknesses with decimals.
    actor->SetLabelFormat(kScalarBarLabelFormat);
    // A gap between the title and the top label.
    actor->SetVerticalTitleSeparation(8);
    actor->SetTextPad(4);
    renderer->AddActor(actor);
}

} // namespace

RenderManager::RenderManager()
{
    // 3D
    renderWindow3d = vtkSmartPointer<vtkGenericOpenGLRenderWindow>::New();
    renderer3d = vtkSmartPointer<vtkRenderer>::New();
    renderer3d->SetBackground(0, 0, 0);
    interactor3d = newInteractor();
    scalarBar3d = vtkSmartPointer<vtkScalarBarWidget>::New();
    scalarBar2d = vtkSmartPointer<vtkScalarBarWidget>::New();

    highlighter3d = std::make_unique<NeighbourhoodHighlighter>();
    highlighter3d->addToRenderer(renderer3d);

    setUpScalarBar(scalarBar3d, interactor3d, renderer3d);
    scalarBar3d->GetScalarBarActor()->VisibilityOff();

    textMapper3d = vtkSmartPointer<vtkTextMapper>::New();
    textProperty3d = textMapper3d->GetTextProperty();
    textProperty3d->SetFontFamilyToArial();
    textProperty3d->SetFontSize(25);
    textProperty3d->BoldOn();
    textProperty3d->ShadowOn();
    textProperty3d->SetColor(1, 1, 1);
    textActor3d = vtkSmartPointer<vtkActor2D>::New();
    textActor3d->SetMapper(textMapper3d);
    renderer3d->AddActor(textActor3d);

    // Not ready for rendering until a widget provides the OpenGL context:
    // a render before then is skipped instead of failing.
    renderWindow3d->SetReadyForRendering(false);
    renderWindow3d->AddRenderer(renderer3d);
    renderWindow3d->SetInteractor(interactor3d);
    interactor3d->Initialize();

    // 2D
    renderWindow2d = vtkSmartPointer<vtkGenericOpenGLRenderWindow>::New();
    renderer2d = vtkSmartPointer<vtkRenderer>::New();
    renderer2d->SetBackground(0, 0, 0);
    interactor2d = newInteractor();

    setUpScalarBar(scalarBar2d, interactor2d, renderer2d);
    renderWindow2d->SetReadyForRendering(false);
    renderWindow2d->SetInteractor(interactor2d);
    renderWindow2d->AddRenderer(renderer2d);
    interactor2d->Initialize();

    scaleLabel = vtkSmartPointer<vtkTextActor>::New();
    scaleLabel->SetPosition(50, 50);
    vtkTextProperty *labelText = scaleLabel->GetTextProperty();
    labelText->SetColor(1, 0, 0);
    labelText->SetFontFamilyToArial();
    labelText->SetFontSize(20);
    labelText->BoldOn();

    // 100 pixels of bar; the label says how many metres they cover.
    vtkNew<vtkLineSource> line;
    line->SetPoint1(50, 90, 0);
    line->SetPoint2(150, 90, 0);
    vtkNew<vtkPolyDataMapper2D> lineMapper;
    lineMapper->SetInputConnection(line->GetOutputPort());
    scaleBarActor = vtkSmartPointer<vtkActor2D>::New();
    scaleBarActor->SetMapper(lineMapper);
    scaleBarActor->GetProperty()->SetColor(1, 0, 0);
    scaleBarActor->GetProperty()->SetLineWidth(2);
    renderer2d->AddActor(scaleBarActor);
    renderer2d->AddActor(scaleLabel);

    highlighter2d = std::make_unique<NeighbourhoodHighlighter2d>();
    highlighter2d->addToRenderer(renderer2d);

    is3DMode = true;
}

double RenderManager::leftOfColourBar3d() const
{
    vtkScalarBarActor *bar = scalarBar3d->GetScalarBarActor();
    return bar->GetVisibility() ? 2 * bar->GetPositionCoordinate()->GetValue()[0] - 1 : 1;
}

RenderManager::~RenderManager()
{
    // The widgets keep plain pointers to the interactors, which may go first.
    scalarBar3d->SetInteractor(nullptr);
    scalarBar2d->SetInteractor(nullptr);
}
