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
#include <vtkPointPicker.h>
#include <vtkRenderWindowInteractor.h>
#include <vtkRenderer.h>
#include <vtkTextActor.h>

#include <cmath>
#include <sstream>
#include <string>

class Styles : public ::testing::Test {
protected:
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
        rubberBand->gridActor = gridActor;
        rubberBand->scaleLabel = render->getScaleLabel();
        rubberBand->SetDefaultRenderer(render->getRenderer2d());
        render->getInteractor2d()->SetInteractorStyle(rubberBand);

        camera2d()->SetFocalPoint(0, 0, 0);
        camera2d()->SetPosition(0, 0, 140);
    }
    vtkCamera *camera2d() { return render->getRenderer2d()->GetActiveCamera(); }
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

TEST_F(Styles, RubberBandIsMadeThroughTheObjectFactory)
{
    EXPECT_STREQ(rubberBand->GetClassName(), "MyRubberBand");
    EXPECT_TRUE(rubberBand->IsA("vtkInteractorStyleRubberBandZoom"));
    std::ostringstream revisions;
    rubberBand->CollectRevisions(revisions);
    EXPECT_EQ(revisions.str(), "MyRubberBand $Revision: 1.1 $\n");
    EXPECT_EQ(rubberBand->panning, 0);
}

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

TEST_F(Styles, ScaleLabelTellsTheMetresOfTheBar)
{
    rubberBand->updateScaleLabel();
    EXPECT_STREQ(rubberBand->getLabelText(), "100 m");
    EXPECT_STREQ(render->getScaleLabel()->GetInput(), "100 m");
}

TEST_F(Styles, WheelNotchZoomsBy1Point21AndUpdatesTheLabel)
{
    render->getInteractor2d()->SetEventPosition(5, 5);
    rubberBand->OnMouseWheelForward();
    EXPECT_NEAR(camera2d()->GetDistance(), 140 / 1.21, kTol);
    EXPECT_STREQ(rubberBand->getLabelText(), "82.6446 m");

    rubberBand->OnMouseWheelBackward();
    EXPECT_NEAR(camera2d()->GetDistance(), 140, kTol);
    EXPECT_STREQ(rubberBand->getLabelText(), "100 m");

    camera2d()->ParallelProjectionOn();
    camera2d()->SetParallelScale(10);
    rubberBand->OnMouseWheelForward();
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
    EXPECT_EQ(rubberBand->GetState(), VTKIS_PAN);
    rubberBand->OnMiddleButtonUp();
}

TEST_F(Styles, RightClickOnEmptySpaceReportsNothingPicked)
{
    vtkSmartPointer<PickCallback> pick;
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
    testing::internal::CaptureStdout();
    style3d->OnRightButtonDown();
    style3d->OnRightButtonUp();
    rubberBand->OnRightButtonDown();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "NO PICKING\nNO PICKING\n");
}
