// Keys, wheel zoom and the scale label of the two interaction styles, and the
// right-click picks they start.

#include "vis/tests/VisTestSupport.h"

#include "vis/LayerManager.h"
#include "vis/MouseInteractorStyle.h"
#include "vis/MyRubberBand.h"
#include "vis/PickCallback.h"
#include "vis/PickCallback2D.h"
#include "vis/RenderManager.h"
#include "vis/VaDiManager.h"

#include <gtest/gtest.h>
#include <vtkActor.h>
#include <vtkActor2D.h>
#include <vtkCamera.h>
#include <vtkCellPicker.h>
#include <vtkCommand.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkPointPicker.h>
#include <vtkRenderWindowInteractor.h>
#include <vtkRenderer.h>
#include <vtkTextActor.h>

#include <cmath>
#include <sstream>
#include <string>

class Styles : public ::testing::Test {
protected:
    // Loads a test grid into the shared VaDiManager before reading its render manager, then gives
    // the 3D interactor a MouseInteractorStyle and the 2D interactor a MyRubberBand, each tied to
    // its own renderer so the handlers act on that view.
    void SetUp() override
    {
        TestGrid grid(4, 4, 100);
        useMorphology(grid, 10);
        render = vadi.getRenderManager();

        style3d = vtkSmartPointer<MouseInteractorStyle>::New();
        style3d->textActor = render->getTextActor3d();
        style3d->SetDefaultRenderer(render->getRenderer3d());
        render->getInteractor3d()->SetInteractorStyle(style3d);

        rubberBand = vtkSmartPointer<MyRubberBand>::New();
        // The rubber band gets the fixture's own actor, so the 'h' key test can check that actor's
        // visibility directly.
        rubberBand->gridActor = gridActor;
        rubberBand->scaleLabel = render->getScaleLabel();
        rubberBand->SetDefaultRenderer(render->getRenderer2d());
        render->getInteractor2d()->SetInteractorStyle(rubberBand);

        // The 2D camera starts 140 units above the origin, looking at it; the wheel test's
        // expected distances of 140 / 1.21 and 140 are derived from this start.
        camera2d()->SetFocalPoint(0, 0, 0);
        camera2d()->SetPosition(0, 0, 140);
    }
    vtkCamera *camera2d() { return render->getRenderer2d()->GetActiveCamera(); }
    // Sets the key on the interactor and then calls OnChar directly, without an event loop; VTK
    // styles read the key back from their interactor, so the style must already be installed on
    // that interactor.
    void typeKey(vtkRenderWindowInteractor *interactor, vtkInteractorStyle *style, char key)
    {
        interactor->SetKeyCode(key);
        style->OnChar();
    }

    VaDiManager vadi;
    RenderManager *render = nullptr;
    vtkSmartPointer<MouseInteractorStyle> style3d;
    vtkSmartPointer<MyRubberBand> rubberBand;
    vtkNew<vtkActor> gridActor;
};

// Checks that the object factory really produced the subclass, its revision text and that panning
// starts at 0.
TEST_F(Styles, RubberBandIsMadeThroughTheObjectFactory)
{
    EXPECT_STREQ(rubberBand->GetClassName(), "MyRubberBand");
    EXPECT_TRUE(rubberBand->IsA("vtkInteractorStyleRubberBandZoom"));
    std::ostringstream revisions;
    rubberBand->CollectRevisions(revisions);
    EXPECT_EQ(revisions.str(), "MyRubberBand $Revision: 1.1 $\n");
    EXPECT_EQ(rubberBand->panning, 0);
}

// The upper-case 'T' and 'H' leave visibility as it was; each lower-case press flips it, so two
// 't' presses return the text to visible.
TEST_F(Styles, OnlyLowerCaseKeysToggle)
{
    vtkActor2D *text = render->getTextActor3d();
    ASSERT_TRUE(text->GetVisibility());
    typeKey(render->getInteractor3d(), style3d, 'T');
    EXPECT_TRUE(text->GetVisibility());
    typeKey(render->getInteractor3d(), style3d, 't');
    EXPECT_FALSE(text->GetVisibility());
    typeKey(render->getInteractor3d(), style3d, 't');
    EXPECT_TRUE(text->GetVisibility());

    ASSERT_TRUE(gridActor->GetVisibility());
    typeKey(render->getInteractor2d(), rubberBand, 'H');
    EXPECT_TRUE(gridActor->GetVisibility());
    typeKey(render->getInteractor2d(), rubberBand, 'h');
    EXPECT_FALSE(gridActor->GetVisibility());
}

// Metres the label gives, read back from its text.
double labelMetres(const char *text)
{
    // std::stod parses the leading number and stops at the first character it can't read, so a
    // text such as "250 m" would give 250; it throws if the text does not start with a number.
    return std::stod(std::string(text));
}

// Pixels between two map points `cells` apart along x, as the renderer draws them.
double pixelsBetween(vtkRenderer *renderer, double cells)
{
    // Projects world points (0,0,0) and (cells,0,0) to display pixels and returns their
    // straight-line distance, which holds for both perspective and parallel cameras.
    double ends[2][3];
    for (int k = 0; k < 2; ++k) {
        renderer->SetWorldPoint(k * cells, 0, 0, 1);
        renderer->WorldToDisplay();
        renderer->GetDisplayPoint(ends[k]);
    }
    return std::hypot(ends[1][0] - ends[0][0], ends[1][1] - ends[0][1]);
}

TEST_F(Styles, ScaleLabelMeasuresTheBarInAnyWindowAndProjection)
{
    vtkRenderer *renderer = render->getRenderer2d();
    struct Case {
        int width, height;
        bool parallel;
    };
    // Two perspective windows with different aspect ratios, then one parallel one; the parallel
    // scale of 37 only affects the third case.
    for (const Case c : {Case{1280, 800, false}, Case{640, 1000, false}, Case{900, 500, true}}) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        render->getRenderWindow2d()->SetSize(c.width, c.height);
        camera2d()->SetParallelProjection(c.parallel);
        camera2d()->SetParallelScale(37);
        rubberBand->updateScaleLabel();
        EXPECT_STREQ(render->getScaleLabel()->GetInput(), rubberBand->getLabelText());
        // The label's metres, drawn on the map, are as long as the bar.
        const double metres = labelMetres(rubberBand->getLabelText());
        ASSERT_GT(metres, 0);
        // Converts the label's metres to x units by dividing by 10, then requires their projected
        // length to equal kScaleBarPixels within a hundredth of a pixel.
        EXPECT_NEAR(pixelsBetween(renderer, metres / 10), kScaleBarPixels, 0.01);
    }
}

TEST_F(Styles, ScaleLabelFollowsEveryFrameOnceFollowing)
{
    render->getRenderWindow2d()->SetSize(400, 300);
    // After this, every StartEvent on the 2D renderer recomputes the label, even when the camera
    // was moved without going through the style.
    rubberBand->followRenderer(render->getRenderer2d());
    render->getRenderer2d()->InvokeEvent(vtkCommand::StartEvent);
    const double before = labelMetres(rubberBand->getLabelText());
    // A camera reset or a new terrain moves the camera without the style.
    camera2d()->SetPosition(0, 0, 280);
    render->getRenderer2d()->InvokeEvent(vtkCommand::StartEvent);
    // With a perspective camera, doubling the distance from 140 to 280 doubles what a fixed number
    // of pixels covers, so the metres double.
    EXPECT_NEAR(labelMetres(rubberBand->getLabelText()), 2 * before, 1e-3 * before);
    // Once it stops following, moving the camera back no longer changes the label, which keeps the
    // doubled value.
    rubberBand->followRenderer(nullptr);
    camera2d()->SetPosition(0, 0, 140);
    render->getRenderer2d()->InvokeEvent(vtkCommand::StartEvent);
    EXPECT_NEAR(labelMetres(rubberBand->getLabelText()), 2 * before, 1e-3 * before);
}

TEST_F(Styles, WheelNotchZoomsBy1Point21AndUpdatesTheLabel)
{
    render->getRenderWindow2d()->SetSize(400, 300);
    rubberBand->updateScaleLabel();
    const double start = labelMetres(rubberBand->getLabelText());
    // The style finds its renderer from the event position, so a position inside the window is set
    // first.
    render->getInteractor2d()->SetEventPosition(5, 5);
    rubberBand->OnMouseWheelForward();
    // One forward notch divides the distance by 1.21: 140 becomes about 115.70, and the label's
    // metres shrink by the same factor.
    EXPECT_NEAR(camera2d()->GetDistance(), 140 / 1.21, kTol);
    EXPECT_NEAR(labelMetres(rubberBand->getLabelText()), start / 1.21, 1e-4 * start);

    rubberBand->OnMouseWheelBackward();
    EXPECT_NEAR(camera2d()->GetDistance(), 140, kTol);
    EXPECT_NEAR(labelMetres(rubberBand->getLabelText()), start, 1e-4 * start);

    camera2d()->ParallelProjectionOn();
    camera2d()->SetParallelScale(10);
    rubberBand->OnMouseWheelForward();
    // With a parallel camera the notch divides the parallel scale instead: 10 becomes about 8.264.
    EXPECT_NEAR(camera2d()->GetParallelScale(), 10 / 1.21, kTol);
}

TEST_F(Styles, MiddleButtonPansUntilReleased)
{
    render->getInteractor2d()->SetEventPosition(5, 5);
    rubberBand->OnMiddleButtonDown();
    EXPECT_EQ(rubberBand->panning, 1);
    rubberBand->OnMiddleButtonUp();
    EXPECT_EQ(rubberBand->panning, 0);
    // A later pan can start again.
    rubberBand->OnMiddleButtonDown();
    EXPECT_EQ(rubberBand->panning, 1);
    // While the middle button is held, the style is in VTK's pan state as well as having its
    // panning flag set.
    EXPECT_EQ(rubberBand->GetState(), VTKIS_PAN);
    rubberBand->OnMiddleButtonUp();
}

TEST_F(Styles, RightClickOnEmptySpaceReportsNothingPicked)
{
    vtkSmartPointer<PickCallback> pick;
    // TakeReference adopts the reference that New returned, so the callback is freed together with
    // this smart pointer.
    pick.TakeReference(PickCallback::New(render, vadi.getLayerManager(), nullptr));
    vtkNew<vtkPointPicker> pointPicker;
    pointPicker->AddObserver(vtkCommand::EndPickEvent, pick, 1.0);
    style3d->picker = pointPicker;

    vtkSmartPointer<PickCallback2D> pick2d;
    pick2d.TakeReference(PickCallback2D::New(nullptr, vadi.getLayerManager(), render, nullptr));
    vtkNew<vtkCellPicker> cellPicker;
    cellPicker->AddObserver(vtkCommand::EndPickEvent, pick2d, 1.0);
    rubberBand->picker = cellPicker;

    render->getInteractor3d()->SetEventPosition(5, 5);
    render->getInteractor2d()->SetEventPosition(5, 5);
    // Pixel (5, 5) holds no prop, so each pick that is started reports "NO PICKING"; the three
    // calls give exactly two such lines.
    testing::internal::CaptureStdout();
    style3d->OnRightButtonDown();
    style3d->OnRightButtonUp();
    rubberBand->OnRightButtonDown();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "NO PICKING\nNO PICKING\n");
}
