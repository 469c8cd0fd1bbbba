// Tests that need a display (run under Xvfb): the Cell Inspector window, the
// rendered 3D and 2D scenes against baseline images, and picks made through
// the real pickers on a rendered view.
//
// QORVEL_UPDATE_BASELINES=1 rewrites the baseline images instead of comparing;
// the tests that would compare then report themselves skipped.

#include "vis/tests/BaselineImage.h"
#include "vis/tests/VisTestSupport.h"

#include "vis/AbstractSubStateLayer.h"
#include "vis/CellInspector.h"
#include "vis/GridView2d.h"
#include "vis/LayerManager.h"
#include "vis/LensCursors.h"
#include "vis/MouseInteractorStyle.h"
#include "vis/MyRubberBand.h"
#include "vis/NeighbourhoodHighlighter.h"
#include "vis/NeighbourhoodHighlighter2d.h"
#include "vis/PickCallback.h"
#include "vis/PickCallback2D.h"
#include "vis/RenderManager.h"
#include "vis/Scene.h"
#include "vis/SubStateLayer3d.h"
#include "vis/TerrainTexture.h"
#include "vis/VaDiManager.h"
#include "vis/VentMarkers.h"
#include "vis/ViewSetUp.h"

#include <QApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QSurfaceFormat>
#include <QVTKOpenGLNativeWidget.h>
#include <gtest/gtest.h>
#include <vtkCamera.h>
#include <vtkCellPicker.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkImageData.h>
#include <vtkPointPicker.h>
#include <vtkProperty2D.h>
#include <vtkRenderWindowInteractor.h>
#include <vtkRenderer.h>
#include <vtkScalarBarActor.h>
#include <vtkScalarBarWidget.h>
#include <vtkTIFFWriter.h>
#include <vtkTextProperty.h>
#include <vtkWindowToImageFilter.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#ifndef QORVEL_BASELINE_DIR
// Without these build definitions, baselines are read from the working directory, and pictures and
// the test texture are written there too.
#define QORVEL_BASELINE_DIR "."
#endif
#ifndef QORVEL_ACTUAL_DIR
#define QORVEL_ACTUAL_DIR "."
#endif

namespace {

// A small volcano: a cone with a crater-free top, a no-data corner, lava
// flowing down the south flank.
struct Volcano {
    // Four 24 x 16 grids filled with zeros and then shaped below. Column c and row r index them as
    // TestGrid::at does, with row 0 to the north.
    Volcano() : altitude(24, 16, 0), thickness(24, 16, 0), temperature(24, 16, 0), solid(24, 16, 0)
    {
        for (int c = 0; c < 24; ++c) {
            for (int r = 0; r < 16; ++r) {
                // The cone is centred between columns 11 and 12 and between rows 7 and 8. It rises
                // from about 1001 m at a corner to about 1118.5 m at the four middle cells.
                const double dx = c - 11.5, dy = r - 7.5;
                altitude.at(c, r) = 1000 + 120 * std::exp(-(dx * dx + dy * dy) / 40);
                // The no-data corner is columns 0 to 2 and rows 0 to 2, at the north-west.
                if (c < 3 && r < 3)
                    altitude.at(c, r) = kNodata;
                // Lava lies on columns 10 to 13 from row 7 southward. It is 8 m thick at 1360 on
                // row 7, falling to 4.8 m at 1200 on row 15.
                if (std::abs(dx) < 2.5 && r >= 7) {
                    thickness.at(c, r) = 8 - 0.4 * (r - 7);
                    temperature.at(c, r) = 1360 - 20 * (r - 7);
                }
                // Solidified lava, 3 m thick, borders the flow on columns 8, 9, 14 and 15 from row
                // 9.
                if (std::abs(dx) < 4 && std::abs(dx) >= 2.5 && r >= 9)
                    solid.at(c, r) = 3;
            }
        }
    }
    TestGrid altitude, thickness, temperature, solid;
};

// VTK's picture as a QImage: the rows turned top-down, the channels kept.
QImage toQImage(vtkImageData *image)
{
    int size[3];
    image->GetDimensions(size);
    const int channels = image->GetNumberOfScalarComponents();
    // Four components become RGBA; any other count is taken as three.
    QImage picture(size[0], size[1], channels == 4 ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    const auto *pixels = static_cast<const unsigned char *>(image->GetScalarPointer());
    const size_t rowBytes = static_cast<size_t>(size[0]) * static_cast<size_t>(channels);
    // VTK stores rows bottom-up and QImage top-down, so row i goes to scanline height - 1 - i.
    // Copying row by row also respects QImage's 32-bit scanline padding: a 401-pixel RGB row is
    // 1203 bytes, padded to 1204.
    for (int row = 0; row < size[1]; ++row)
        std::memcpy(picture.scanLine(size[1] - 1 - row), pixels + static_cast<size_t>(row) * rowBytes,
                    rowBytes);
    return picture;
}

// Compares what the window shows with the named baseline; on failure the
// actual image is kept beside the build for review.
void expectMatchesBaseline(vtkRenderWindow *window, const std::string &name)
{
    vtkNew<vtkWindowToImageFilter> capture;
    capture->SetInput(window);
    // Reads the back buffer, where the last Render drew.
    capture->ReadFrontBufferOff();
    capture->Update();

    // 0.2 % of a 400 x 300 view is 240 pixels: fewer than one missing set of
    // outlines or contour circle, more than anti-aliasing noise.
    const double threshold = 0.002;
    const BaselineCheck check = checkBaseline(
        toQImage(capture->GetOutput()), QString::fromStdString(QORVEL_BASELINE_DIR "/" + name + ".png"),
        QString::fromStdString(QORVEL_ACTUAL_DIR "/" + name + "_actual.png"), threshold);
    // A rewrite marks the calling test skipped, since nothing was compared. A failure is
    // non-fatal, so the rest of the test still runs.
    if (check.outcome == BaselineCheck::Outcome::Rewritten)
        GTEST_SKIP() << check.message.toStdString();
    if (check.outcome == BaselineCheck::Outcome::Fails)
        ADD_FAILURE() << check.message.toStdString();
}

const std::vector<std::string> kFourLayers = {"Altitude a.s.l.", "Lava Thickness", "Solidified Lava",
                                              "Lava Temperature"};

} // namespace

TEST(CellInspector, BuildsNineBoxesInAGrid)
{
    CellInspector inspector;
    // Nine boxes, one per cell of a 3 x 3 neighbourhood, each holding a names label and a values
    // label.
    ASSERT_EQ(inspector.getGroupBoxes().size(), 9u);
    ASSERT_EQ(inspector.getLabels().size(), 18u);
    auto *grid = qobject_cast<QGridLayout *>(inspector.centralWidget()->layout());
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->objectName(), "gridLayout");
    for (int k = 0; k < 9; ++k) {
        QGroupBox *box = inspector.getGroupBoxes()[k];
        EXPECT_EQ(box->title(), QString("CELL %1").arg(k));
        // Box k sits at layout row k / 3 and column k % 3. It owns label 2k (the names,
        // left-aligned) and label 2k + 1 (the values, right-aligned).
        EXPECT_EQ(grid->itemAtPosition(k / 3, k % 3)->widget(), box);
        EXPECT_EQ(inspector.getLabels()[2 * k]->alignment(), Qt::AlignLeft);
        EXPECT_EQ(inspector.getLabels()[2 * k + 1]->alignment(), Qt::AlignRight);
        EXPECT_EQ(inspector.getLabels()[2 * k]->parentWidget(), box);
    }
    EXPECT_EQ(inspector.getGroupBoxes()[0]->styleSheet(),
              "QGroupBox {background-color: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1,stop: 0 "
              "#E0E0E0, stop: 1 #FFFFFF); border: 2px solid gray; border-radius: 5px; margin-top: "
              "1ex;  } QGroupBox::title {subcontrol-origin: margin; subcontrol-position: top "
              "center; /* position at the top center */ padding: 0 3px; background-color: "
              "qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1,stop: 0 #FFOECE, stop: 1 #FFFFFF);}");
    // The id stays -1 until a cell is picked.
    EXPECT_EQ(inspector.getPickedCellId(), -1);
}

TEST(CellInspector, BorderColoursFollowTheHighlighter)
{
    CellInspector inspector;
    const double centre[3] = {1, 0, 0};
    const double neighbour[3] = {0, 0.5, 1};
    // Colours run from 0 to 1 and are scaled to 255 without rounding, so the neighbour's 0.5 green
    // appears as 127.5. Box 4 is the centre; the others are neighbours.
    inspector.setBoxColors(centre, neighbour);
    EXPECT_TRUE(inspector.getGroupBoxes()[4]->styleSheet().contains("border: 2px solid rgb(255,0,0);"));
    EXPECT_TRUE(inspector.getGroupBoxes()[0]->styleSheet().contains(
        "border: 2px solid rgb(0,127.5,255); border-radius: 5px; margin-top: 1ex; } "));
}

class InspectorFill : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The morphology header is set to this 3 x 3 grid, with cell size 10, before the layers
        // are built from it.
        useMorphology(terrain, 10);
        scene::setUpAfterLoad(vadi, terrain.get(), false, 1143, 1360, nullptr);
        pick.TakeReference(PickCallback::New(vadi.getRenderManager(), vadi.getLayerManager(), &inspector));
    }
    // Box k's title names its cell. Labels 2k and 2k + 1 hold the layer names and their values,
    // one per line.
    QString title(int k) { return inspector.getGroupBoxes()[k]->title(); }
    QString names(int k) { return inspector.getLabels()[2 * k]->text(); }
    QString values(int k) { return inspector.getLabels()[2 * k + 1]->text(); }
    void pickAt(int id)
    {
        const double at[3] = {0, 0, 0};
        pick->pickCell(id, at, at);
    }

    // Row 0, the north row, is listed first. Its first cell, 1234.5678, tests the rounding of
    // shown values.
    TestGrid terrain{{1234.5678, 1001, 1002}, {1010, 1011, 1012}, {1020, 1021, 1022}};
    VaDiManager vadi;
    CellInspector inspector;
    vtkSmartPointer<PickCallback> pick;
};

TEST_F(InspectorFill, TopLeftCellLeavesTheOuterBoxesNd)
{
    // Cell 0 is column 0, row 0, so the boxes above it (0, 1, 2) and to its left (3, 6) fall
    // outside the grid.
    pickAt(0);
    EXPECT_EQ(inspector.getPickedCellId(), 0);
    for (int k : {0, 1, 2, 3, 6}) {
        EXPECT_EQ(title(k), "Col= ND Row = ND") << k;
        EXPECT_EQ(names(k), "Altitude a.s.l.\nLava Thickness\nSolidified Lava\nLava Temperature");
        EXPECT_EQ(values(k), "ND\nND\nND\nND") << k;
    }
    EXPECT_EQ(title(4), "Col= 0 Row = 0");
    EXPECT_EQ(values(4), "1234.57\n0\n0\n0"); // six significant digits
    EXPECT_EQ(title(5), "Col= 1 Row = 0");
    EXPECT_EQ(title(7), "Col= 0 Row = 1");
    // Box 8 is the south-east neighbour: column 1, row 1 of the terrain.
    EXPECT_EQ(values(8), "1011\n0\n0\n0");

    // The per-step refresh shows the same cells with the new values.
    TestGrid thickness(3, 3, 0);
    thickness.at(0, 0) = 1.25;
    // The inspector keeps the picked cell through refreshLayer and refresh; only the values
    // change.
    scene::refreshLayer(vadi, "Lava Thickness", thickness.get(), 3, 3);
    inspector.refresh(vadi.getRenderManager(), vadi.getLayerManager());
    EXPECT_EQ(title(4), "Col= 0 Row = 0");
    EXPECT_EQ(values(4), "1234.57\n1.25\n0\n0");
}

TEST_F(InspectorFill, LastColumnLeavesTheRightBoxesNd)
{
    // Column 2 is the last one, so boxes 2, 5 and 8, one column further east, lie outside. Box 0
    // is the north-west neighbour (1, 0) and box 6 the south-west one (1, 2).
    pickAt(5); // row 1, column 2
    for (int k : {2, 5, 8})
        EXPECT_EQ(title(k), "Col= ND Row = ND") << k;
    EXPECT_EQ(title(0), "Col= 1 Row = 0");
    EXPECT_EQ(title(4), "Col= 2 Row = 1");
    EXPECT_EQ(title(6), "Col= 1 Row = 2");
}

TEST_F(InspectorFill, RefreshBeforeAnyPickShowsNd)
{
    // With no cell picked, refresh shows no data everywhere, first in the 3D mode and then in the
    // 2D mode.
    inspector.refresh(vadi.getRenderManager(), vadi.getLayerManager());
    for (int k = 0; k < 9; ++k)
        EXPECT_EQ(title(k), "Col= ND Row = ND") << k;
    vadi.getRenderManager()->is3DMode = false;
    inspector.refresh(vadi.getRenderManager(), vadi.getLayerManager());
    EXPECT_EQ(values(4), "ND\nND\nND\nND");
}

class RenderedScene : public ::testing::Test {
protected:
    void SetUp() override
    {
        useMorphology(volcano.altitude, 10);
        // Counts the reads of the grids; the grids stay readable.
        views = scene::setUpViews(vadi, &widget, nullptr, [this](const std::function<void()> &read) {
            ++gridReads;
            read();
            return true;
        });
        // The fixture takes ownership of the parentless inspector, which the views leave to their
        // owner.
        inspector.reset(views.cellInspector);
        style3d = views.style3d;
        style2d = views.style2d;
        pick3d = views.pickCallback3d;
        scene::setUpAfterLoad(vadi, volcano.altitude.get(), false, 1143, 1360, &views);
        scene::addVentMarker(vadi, vents, 1, 11, 7);
        scene::refreshLayer(vadi, "Lava Temperature", volcano.temperature.get(), 24, 16);
        scene::refreshLayer(vadi, "Lava Thickness", volcano.thickness.get(), 24, 16);
        scene::refreshLayer(vadi, "Solidified Lava", volcano.solid.get(), 24, 16);
        render = vadi.getRenderManager();

        // 400 x 300 is the picture size the baseline threshold is reckoned for.
        widget.resize(400, 300);
        widget.show();
        settle();
    }
    void settle()
    {
        // Pending Qt events are handled before and after an explicit Render. Whatever is captured
        // or picked next is then a frame drawn at the widget's current size and state.
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
        widget.renderWindow()->Render();
        QApplication::processEvents();
    }
    void view3d()
    {
        vtkCamera *camera = render->getRenderer3d()->GetActiveCamera();
        // With x = column x 10, z = row x 10 and y the altitude, the camera looks at the cone's
        // middle (column 11.5, row 7.5). It looks from above and south of the grid, facing the
        // lava on the south flank.
        camera->SetFocalPoint(115, 1040, 75);
        camera->SetPosition(115, 1300, 420);
        camera->SetViewUp(0, 1, 0);
        render->getRenderer3d()->ResetCameraClippingRange();
    }
    // Display position of a world point in the renderer.
    void toDisplay(vtkRenderer *renderer, double x, double y, double z, int out[2])
    {
        // w = 1 makes this an ordinary point. Display coordinates are rounded to whole pixels,
        // with the origin at the bottom left.
        renderer->SetWorldPoint(x, y, z, 1);
        renderer->WorldToDisplay();
        const double *d = renderer->GetDisplayPoint();
        out[0] = static_cast<int>(std::lround(d[0]));
        out[1] = static_cast<int>(std::lround(d[1]));
    }

    Volcano volcano;
    VaDiManager vadi;
    VentMarkers vents;
    QVTKOpenGLNativeWidget widget;
    scene::Views views;
    std::unique_ptr<CellInspector> inspector;
    RenderManager *render = nullptr;
    MouseInteractorStyle *style3d = nullptr;
    MyRubberBand *style2d = nullptr;
    PickCallback *pick3d = nullptr;
    int gridReads = 0;
};

TEST_F(RenderedScene, ViewSetUpWiresStylesPickersAndTheInspector)
{
    EXPECT_EQ(widget.renderWindow(), render->getRenderWindow3d());
    EXPECT_EQ(render->getInteractor3d()->GetInteractorStyle(), style3d);
    EXPECT_EQ(render->getInteractor2d()->GetInteractorStyle(), style2d);
    EXPECT_EQ(render->getInteractor3d()->GetPicker(), views.pointPicker);
    EXPECT_EQ(render->getInteractor2d()->GetPicker(), views.cellPicker);
    EXPECT_EQ(style2d->gridActor, vadi.getGridView2d()->getGridActor());
    // Above the main window only, never above the dialogs it opens.
    EXPECT_TRUE(inspector->windowFlags() & Qt::Tool);
    EXPECT_FALSE(inspector->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(inspector->parent(), nullptr);
    // The border colours come from the 3D highlighter: red for the centre, green for the
    // neighbours.
    EXPECT_TRUE(inspector->getGroupBoxes()[4]->styleSheet().contains("solid rgb(255,0,0)"));
    EXPECT_TRUE(inspector->getGroupBoxes()[0]->styleSheet().contains("solid rgb(0,255,0)"));

    // The key "p" picks at the pointer through the interactor's picker.
    int at[2];
    render->getRenderer3d()->ResetCamera();
    settle();
    // x 110 and z 40 are column 11 and row 4 at cell size 10, and y is the altitude there. The
    // pointer therefore lies over cell 4 x 24 + 11 = 107.
    render->getRenderer3d()->SetWorldPoint(110, volcano.altitude.at(11, 4), 40, 1);
    render->getRenderer3d()->WorldToDisplay();
    at[0] = static_cast<int>(std::lround(render->getRenderer3d()->GetDisplayPoint()[0]));
    at[1] = static_cast<int>(std::lround(render->getRenderer3d()->GetDisplayPoint()[1]));
    style3d->SetCurrentRenderer(render->getRenderer3d()); // as after any click in the view
    render->getInteractor3d()->SetEventInformation(at[0], at[1], 0, 0, 'p');
    // OnChar with key p picks through the interactor's picker, the point picker, whose callback
    // fills the inspector.
    style3d->OnChar();
    EXPECT_EQ(inspector->getPickedCellId(), 4 * 24 + 11);
}

TEST_F(RenderedScene, TearDownLeavesTheInteractorsBare)
{
    scene::tearDownViews(vadi, views);
    EXPECT_EQ(render->getInteractor3d()->GetInteractorStyle(), nullptr);
    EXPECT_EQ(render->getInteractor2d()->GetInteractorStyle(), nullptr);
    EXPECT_EQ(render->getInteractor3d()->GetPicker(), nullptr);
    EXPECT_EQ(render->getInteractor2d()->GetPicker(), nullptr);
    EXPECT_EQ(views.style3d, nullptr);
    EXPECT_EQ(views.cellPicker, nullptr);
    // The inspector is its owner's to delete.
    EXPECT_EQ(views.cellInspector, inspector.get());
}

TEST_F(RenderedScene, CursorsFollowTheButtons)
{
    render->getInteractor2d()->SetEventInformation(200, 150);
    // Pressing the middle button shows the open hand and releasing it brings back the cross. The
    // wheel zooms without changing the cursor.
    style2d->OnMiddleButtonDown();
    EXPECT_EQ(widget.cursor().shape(), Qt::OpenHandCursor);
    style2d->OnMiddleButtonUp();
    EXPECT_EQ(widget.cursor().shape(), Qt::CrossCursor);
    style2d->OnMouseWheelForward();
    EXPECT_EQ(widget.cursor().shape(), Qt::CrossCursor);
    // Without the application's lens images a drawn lens stands in.
    setViewCursor(&widget, ViewCursor::ZoomOut);
    EXPECT_EQ(widget.cursor().shape(), Qt::BitmapCursor);
    EXPECT_EQ(widget.cursor().hotSpot(), QPoint(16, 16));
}

TEST_F(RenderedScene, ThreeDViewMatchesItsBaseline)
{
    view3d();
    // A pick writes its text at the click and outlines the cell on the lava.
    const double click[3] = {10, 100, 0};
    // Cell 9 x 24 + 11 is column 11, row 9, inside the lava. The click position is where the
    // pick's text goes.
    pick3d->pickCell(9 * 24 + 11, click, click);
    settle();
    expectMatchesBaseline(widget.renderWindow(), "scene3d");
}

TEST_F(RenderedScene, TwoDViewMatchesItsBaseline)
{
    scene::switchTo2d(vadi, &widget);
    render->getRenderer2d()->ResetCamera();
    // The scale label is recomputed for the reset camera before the picture is taken.
    style2d->updateScaleLabel();
    render->getHighlighter2d()->selectCell(9 * 24 + 11, vadi.getLayerManager()->getLayer("Altitude a.s.l."));
    settle();
    // switchTo2d put the 2D view's window on the widget.
    EXPECT_EQ(widget.renderWindow(), render->getRenderWindow2d());
    expectMatchesBaseline(widget.renderWindow(), "scene2d");
}

// Lava and cells without it over a blue image: the lava keeps the colours of
// the bar, the rest shows the image.
TEST_F(RenderedScene, LavaIsDrawnOverATexturedMap)
{
    // A 4 x 4 pure blue RGB image, saved as TIFF for the texture loader.
    vtkNew<vtkImageData> blue;
    blue->SetDimensions(4, 4, 1);
    blue->AllocateScalars(VTK_UNSIGNED_CHAR, 3);
    auto *rgb = static_cast<unsigned char *>(blue->GetScalarPointer());
    for (int i = 0; i < 16; ++i) {
        rgb[3 * i] = 0;
        rgb[3 * i + 1] = 0;
        rgb[3 * i + 2] = 255;
    }
    const std::string file = QORVEL_ACTUAL_DIR "/blue_texture.tif";
    vtkNew<vtkTIFFWriter> writer;
    writer->SetInputData(blue);
    writer->SetFileName(file.c_str());
    writer->Write();

    scene::switchTo2d(vadi, &widget);
    render->getRenderer2d()->ResetCamera();
    std::string reason;
    ASSERT_TRUE(texture::apply(texture::mapTarget(vadi), file, &reason)) << reason;
    settle();
    vtkNew<vtkWindowToImageFilter> capture;
    capture->SetInput(widget.renderWindow());
    capture->ReadFrontBufferOff();
    capture->Update();
    const QImage picture = toQImage(capture->GetOutput());
    // Map cells to pixels: the map has one unit per cell, row 0 at the top.
    auto pixelOf = [&](int col, int row) {
        int at[2];
        // The map's y runs north from the south edge, so row r's centre is at 16 - r - 0.5.
        // Display y is then flipped again to index the top-down QImage.
        toDisplay(render->getRenderer2d(), col + 0.5, 16 - row - 0.5, 0, at);
        return picture.pixelColor(at[0], picture.height() - 1 - at[1]);
    };
    // Column 11, row 12 lies in the lava and must come out reddish. Column 20, row 12 has no lava
    // and must show the blue texture.
    const QColor lava = pixelOf(11, 12);
    EXPECT_TRUE(lava.red() > 200 && lava.blue() < 80) << lava.name().toStdString();
    const QColor bare = pixelOf(20, 12);
    EXPECT_TRUE(bare.blue() > 200 && bare.red() < 80) << bare.name().toStdString();

    // Without the texture the bare cell is white again.
    texture::remove(texture::mapTarget(vadi));
    settle();
    // Modified makes the filter read the window again; Update alone would hand back the earlier
    // capture.
    capture->Modified();
    capture->Update();
    const QImage plain = toQImage(capture->GetOutput());
    int at[2];
    // 20.5, 3.5 is the centre of the same bare cell: column 20, row 12.
    toDisplay(render->getRenderer2d(), 20.5, 3.5, 0, at);
    const QColor white = plain.pixelColor(at[0], plain.height() - 1 - at[1]);
    EXPECT_TRUE(white.red() > 200 && white.green() > 200 && white.blue() > 200) << white.name().toStdString();
}

// Both colour bars: the layer's unit beside its name, numbers without
// exponents, light texts on a dark plate whatever lies behind.
TEST_F(RenderedScene, ScalarBarsAreReadableWithUnitsAndPlainNumbers)
{
    // Rec. 709 weights on colours running from 0 to 1. Each text must be more than 0.6 brighter
    // than the plate.
    auto luminance = [](const double *rgb) { return 0.2126 * rgb[0] + 0.7152 * rgb[1] + 0.0722 * rgb[2]; };
    // Formats a value the way the bar formats its own labels, using the bar's printf format.
    auto label = [](vtkScalarBarActor *bar, double value) {
        char text[64];
        std::snprintf(text, sizeof text, bar->GetLabelFormat(), value);
        return std::string(text);
    };
    scene::switchTo2d(vadi, &widget);
    for (vtkScalarBarActor *bar :
         {render->getScalarBar3d()->GetScalarBarActor(), render->getScalarBar2d()->GetScalarBarActor()}) {
        EXPECT_STREQ(bar->GetTitle(), "Lava Temperature");
        EXPECT_STREQ(bar->GetComponentTitle(), "(K)");
        // The format must show 1360 and 12000 without exponents, and keep 1143.5 and 0.25 in full.
        EXPECT_EQ(label(bar, 1360), "1360");
        EXPECT_EQ(label(bar, 1143.5), "1143.5");
        EXPECT_EQ(label(bar, 0.25), "0.25");
        EXPECT_EQ(label(bar, 12000), "12000");
        EXPECT_TRUE(bar->GetDrawBackground());
        const double plate = luminance(bar->GetBackgroundProperty()->GetColor());
        for (vtkTextProperty *text : {bar->GetTitleTextProperty(), bar->GetLabelTextProperty()})
            EXPECT_GT(luminance(text->GetColor()) - plate, 0.6);
    }
    vtkScalarBarActor *bar2d = render->getScalarBar2d()->GetScalarBarActor();
    // The 2D bar follows the substate shown; thickness and solidified lava are both in metres.
    scene::showSubstateIn2d(vadi, "Lava Thickness");
    EXPECT_STREQ(bar2d->GetComponentTitle(), "(m)");
    scene::showSubstateIn2d(vadi, "Solidified Lava");
    EXPECT_STREQ(bar2d->GetComponentTitle(), "(m)");
}

TEST_F(RenderedScene, RightClickPicksTheCellUnderThePointerInBothViews)
{
    view3d();
    settle();
    // Cell (column 11, row 4) on the terrain, above any lava.
    int at[2];
    toDisplay(render->getRenderer3d(), 110, volcano.altitude.at(11, 4), 40, at);
    render->getInteractor3d()->SetEventInformation(at[0], at[1]);
    // Down then up makes a right click in 3D, while the 2D style below picks on the press alone.
    style3d->OnRightButtonDown();
    style3d->OnRightButtonUp();
    EXPECT_EQ(inspector->getPickedCellId(), 4 * 24 + 11);
    EXPECT_EQ(inspector->getGroupBoxes()[4]->title(), "Col= 11 Row = 4");

    scene::switchTo2d(vadi, &widget);
    render->getRenderer2d()->ResetCamera();
    settle();
    // Centre of cell (column 5, row 12): row 0 is at the top.
    toDisplay(render->getRenderer2d(), 5.5, 16 - 12 - 0.5, 0, at);
    render->getInteractor2d()->SetEventInformation(at[0], at[1]);
    style2d->OnRightButtonDown();
    EXPECT_EQ(inspector->getPickedCellId(), 12 * 24 + 5);
    EXPECT_EQ(inspector->getGroupBoxes()[4]->title(), "Col= 5 Row = 12");
}

// The same volcano shown at one cell in three (8 x 6 view cells): a right
// click names the grid cell under the pointer, not the view cell's sample.
class DecimatedRenderedScene : public RenderedScene {
protected:
    void SetUp() override
    {
        RenderedScene::SetUp();
        // The layers are rebuilt from the same altitude at step 3, so the last view row covers
        // grid row 15 alone. clear is given the vent markers too, and only the thickness layer is
        // refreshed again.
        scene::clear(vadi, &vents);
        scene::buildLayers(vadi, volcano.altitude.get(), false, ViewSampling{24, 16, 3});
        scene::setUpColorsAndReferences(vadi);
        scene::setUpColorTables(vadi, 1143, 1360);
        scene::setUpMap(vadi, style2d);
        scene::refreshLayer(vadi, "Lava Thickness", volcano.thickness.get(), 24, 16);
        settle();
    }
};

TEST_F(DecimatedRenderedScene, RightClickPicksTheTrueCellInBothViews)
{
    struct Cell {
        int col, row;
    };
    // On the flanks facing the camera, off the lava; none is a sampled cell
    // (columns 1 + 3i, rows 1 + 3j).
    const Cell cells[] = {{5, 10}, {19, 12}, {6, 13}, {17, 9}, {3, 8}};

    view3d();
    settle();
    for (const Cell &cell : cells) {
        const int id = cell.row * 24 + cell.col;
        double p[3];
        // The pointer is placed at the display position of the point that surfacePoint returns for
        // this cell on the altitude layer.
        surfacePoint(*vadi.getLayerManager()->getLayer("Altitude a.s.l."), id, p);
        int at[2];
        toDisplay(render->getRenderer3d(), p[0], p[1], p[2], at);
        render->getInteractor3d()->SetEventInformation(at[0], at[1]);
        style3d->OnRightButtonDown();
        style3d->OnRightButtonUp();
        // The picked id must be the true cell, not the sample of its view cell. For (5, 10) that
        // sample would be (4, 10), id 244. Label 9 holds box 4's values; its first line is the
        // cell's own altitude at float precision with six significant digits.
        EXPECT_EQ(inspector->getPickedCellId(), id) << cell.col << ", " << cell.row;
        EXPECT_EQ(inspector->getGroupBoxes()[4]->title(),
                  QString("Col= %1 Row = %2").arg(cell.col).arg(cell.row));
        // The terrain's value there, not the sample's, read through the grid
        // access the view set-up was given.
        EXPECT_EQ(inspector->getLabels()[9]->text().section('\n', 0, 0),
                  QString::number(static_cast<float>(volcano.altitude.at(cell.col, cell.row)), 'g', 6));
    }
    // A count above 0 shows the inspector's values were read through the access given to
    // setUpViews.
    EXPECT_GT(gridReads, 0);

    scene::switchTo2d(vadi, &widget);
    render->getRenderer2d()->ResetCamera();
    settle();
    for (const Cell &cell : cells) {
        int at[2];
        toDisplay(render->getRenderer2d(), cell.col + 0.5, 16 - cell.row - 0.5, 0, at);
        render->getInteractor2d()->SetEventInformation(at[0], at[1]);
        // One press picks. The highlighter's first id is box 0's cell, the north-west neighbour of
        // the true cell, so the neighbourhood is built around that cell and not around the sample.
        style2d->OnRightButtonDown();
        EXPECT_EQ(inspector->getPickedCellId(), cell.row * 24 + cell.col) << cell.col << ", " << cell.row;
        int ids[9];
        render->getHighlighter2d()->getCellIds(ids);
        EXPECT_EQ(ids[0], (cell.row - 1) * 24 + cell.col - 1);
    }
}

int main(int argc, char **argv)
{
    // The default surface format is set before the QApplication exists, so the VTK widget's OpenGL
    // contexts are made with it.
    QSurfaceFormat::setDefaultFormat(QVTKOpenGLNativeWidget::defaultFormat());
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
