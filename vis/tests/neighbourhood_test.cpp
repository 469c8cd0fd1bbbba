// Neighbourhood ids, the outlines of both views and the 3D pick report.

#include "vis/tests/VisTestSupport.h"

#include "vis/AbstractSubStateLayer.h"
#include "vis/LayerManager.h"
#include "vis/Neighbourhood.h"
#include "vis/NeighbourhoodHighlighter.h"
#include "vis/NeighbourhoodHighlighter2d.h"
#include "vis/PickCallback.h"
#include "vis/PickCallback2D.h"
#include "vis/RenderManager.h"
#include "vis/Scene.h"
#include "vis/SubStateData.h"
#include "vis/VaDiManager.h"

#include <gtest/gtest.h>
#include <vtkActor.h>
#include <vtkActor2D.h>
#include <vtkPoints.h>
#include <vtkProperty.h>
#include <vtkRenderer.h>
#include <vtkTextMapper.h>

#include <array>
#include <string>

using Ids = std::array<int, 9>;

// Cells are numbered row by row, id = row * ncols + col, and the nine ids run row by row from the
// row above the cell to the row below, so the centre is always index 4; for cell 5 of a 4 x 3 grid
// (row 1, column 1) that gives 0 1 2 / 4 5 6 / 8 9 10.
TEST(Neighbourhood, IdsOutsideTheGridAreMinusOne)
{
    struct Case {
        const char *what;
        int cell, ncols, nrows;
        Ids ids;
    };
    // The cases cover every corner, the edges, a wider grid and grids one cell wide or tall, where
    // the -1 entries fall on both sides at once.
    const Case cases[] = {
        {"top-left corner", 0, 4, 3, {-1, -1, -1, -1, 0, 1, -1, 4, 5}},
        {"top-right corner", 3, 4, 3, {-1, -1, -1, 2, 3, -1, 6, 7, -1}},
        {"bottom-left corner", 8, 4, 3, {-1, 4, 5, -1, 8, 9, -1, -1, -1}},
        {"bottom-right corner", 11, 4, 3, {6, 7, -1, 10, 11, -1, -1, -1, -1}},
        {"interior", 5, 4, 3, {0, 1, 2, 4, 5, 6, 8, 9, 10}},
        {"first row", 1, 4, 3, {-1, -1, -1, 0, 1, 2, 4, 5, 6}},
        {"left edge", 4, 4, 3, {-1, 0, 1, -1, 4, 5, -1, 8, 9}},
        {"last column", 7, 4, 3, {2, 3, -1, 6, 7, -1, 10, 11, -1}},
        {"last row of a wide grid", 13, 6, 3, {6, 7, 8, 12, 13, 14, -1, -1, -1}},
        {"one cell", 0, 1, 1, {-1, -1, -1, -1, 0, -1, -1, -1, -1}},
        {"one column", 1, 1, 3, {-1, 0, -1, -1, 1, -1, -1, 2, -1}},
        {"one row", 1, 3, 1, {-1, -1, -1, 0, 1, 2, -1, -1, -1}},
    };
    for (const Case &c : cases) {
        // got starts uninitialised, so the comparison also checks that all nine entries are
        // written, not just the ones inside the grid.
        Ids got;
        neighbourhoodIds(c.cell, c.ncols, c.nrows, got.data());
        EXPECT_EQ(got, c.ids) << c.what;
    }
}

// Each test starts from the same 4 x 3 terrain with a spacing of 10, so a cell's centre sits at x
// = 10 * col and z = 10 * row in 3D.
class Outlines : public ::testing::Test {
protected:
    void SetUp() override
    {
        useMorphology(terrain, 10);
        scene::setUpAfterLoad(vadi, terrain.get(), false, 1143, 1360, nullptr);
        render = vadi.getRenderManager();
        layers = vadi.getLayerManager();
    }
    AbstractSubStateLayer *layer(const char *name) { return layers->getLayer(name); }
    // k is the neighbourhood index 0..8, split into row k / 3 and column k % 3 of the
    // highlighter's 3 x 3 outlines; i is a point of that outline.
    void outlinePoint(int k, int i, double p[3])
    {
        render->getHighlighter3d()->getOutline(k / 3, k % 3).points->GetPoint(i, p);
    }

    // 4 x 3, flat at 100 except a no-data cell at row 1, column 2.
    TestGrid terrain{{100, 100, 100, 100}, {100, 100, kNodata, 100}, {100, 100, 100, 100}};
    VaDiManager vadi;
    RenderManager *render = nullptr;
    LayerManager *layers = nullptr;
};

TEST_F(Outlines, InteriorOutlineGoesRoundTheCellJustAboveTheSurface)
{
    NeighbourhoodHighlighter *h = render->getHighlighter3d();
    h->selectCell(layer("Altitude a.s.l."), 5); // row 1, column 1: x 10, z 10
    Ids ids;
    h->getCellIds(ids.data());
    EXPECT_EQ(ids, (Ids{0, 1, 2, 4, 5, 6, 8, 9, 10}));

    // Eight points go round the square at half a spacing from the centre (10, 10): corners and
    // edge midpoints in turn, listed as x and z.
    const double expected[8][2] = {{5, 15}, {10, 15}, {15, 15}, {15, 10}, {15, 5}, {10, 5}, {5, 5}, {5, 10}};
    for (int i = 0; i < 8; ++i) {
        double p[3];
        outlinePoint(4, i, p);
        EXPECT_DOUBLE_EQ(p[0], expected[i][0]) << i;
        // 100.1 is the flat terrain height plus the 0.1 lift that keeps the line from being hidden
        // by the surface.
        EXPECT_NEAR(p[1], 100.1, kTol) << i;
        EXPECT_DOUBLE_EQ(p[2], expected[i][1]) << i;
    }
    EXPECT_TRUE(h->getOutline(1, 1).actor->GetVisibility());
    // The no-data neighbour (cell 6) is outlined at the centre's height.
    double p[3];
    // Outline 5 is the right-hand neighbour, cell 6, which has no data, so it cannot take its own
    // height.
    outlinePoint(5, 0, p);
    EXPECT_NEAR(p[1], 100.1, kTol);
    // Outlines are not pickable, so a click on a line still reaches the surface underneath.
    EXPECT_FALSE(h->getOutline(1, 1).actor->GetPickable());
}

TEST_F(Outlines, CornerOutlineIsSynthesisedAndMissingNeighboursHidden)
{
    NeighbourhoodHighlighter *h = render->getHighlighter3d();
    h->selectCell(layer("Altitude a.s.l."), 0);
    double p[3];
    // For cell 0 with centre (0, 0), point 6 sits at half a spacing past both grid edges, at x -5
    // and z -5.
    outlinePoint(4, 6, p); // up-left corner, outside the grid
    EXPECT_DOUBLE_EQ(p[0], -5);
    EXPECT_DOUBLE_EQ(p[2], -5);
    EXPECT_NEAR(p[1], 100.1, kTol);
    // Neighbours 0, 1 and 2 lie in the row above row 0, and 3 and 6 lie left of column 0, so their
    // ids are -1 and their outlines are hidden.
    for (int k : {0, 1, 2, 3, 6})
        EXPECT_FALSE(h->getOutline(k / 3, k % 3).actor->GetVisibility()) << k;
    for (int k : {4, 5, 7, 8})
        EXPECT_TRUE(h->getOutline(k / 3, k % 3).actor->GetVisibility()) << k;

    // A centre without data hides its own outline.
    h->selectCell(layer("Altitude a.s.l."), 6);
    EXPECT_FALSE(h->getOutline(1, 1).actor->GetVisibility());
}

// By default the centre is drawn red and the neighbours green; the later colour check shows that
// setCentralColor recolours only the centre, while the line width also reaches the neighbours.
TEST_F(Outlines, HighlighterColours)
{
    NeighbourhoodHighlighter *h = render->getHighlighter3d();
    EXPECT_DOUBLE_EQ(h->getCentralColor()[0], 1);
    EXPECT_DOUBLE_EQ(h->getNeighbourColor()[1], 1);
    h->setCentralColor(0, 0, 1);
    h->setLineWidth(4);
    double rgb[3];
    h->getOutline(1, 1).actor->GetProperty()->GetColor(rgb);
    EXPECT_DOUBLE_EQ(rgb[2], 1);
    h->getOutline(0, 0).actor->GetProperty()->GetColor(rgb);
    EXPECT_DOUBLE_EQ(rgb[1], 1);
    EXPECT_FLOAT_EQ(h->getOutline(0, 0).actor->GetProperty()->GetLineWidth(), 4);
}

// In the map, cell (row, col) fills x col..col+1 and y (nrows - 1 - row)..(nrows - row); for cell
// 3 that is x 3..4 and y 2..3, so row 0 ends up at the top.
TEST_F(Outlines, MapOutlineIsTheCellSquareWithRowZeroAtTheTop)
{
    NeighbourhoodHighlighter2d *h = render->getHighlighter2d();
    h->selectCell(3, layer("Altitude a.s.l.")); // row 0, last column
    Ids ids;
    h->getCellIds(ids.data());
    EXPECT_EQ(ids, (Ids{-1, -1, -1, 2, 3, -1, 6, 7, -1}));
    double b[6];
    h->getOutline(4).polyData->GetBounds(b);
    EXPECT_DOUBLE_EQ(b[0], 3);
    EXPECT_DOUBLE_EQ(b[1], 4);
    EXPECT_DOUBLE_EQ(b[2], 2);
    EXPECT_DOUBLE_EQ(b[3], 3);
    // The centre sits at z 0.00101, just above the neighbours' 0.001, so its outline is drawn over
    // theirs where they share an edge.
    EXPECT_FLOAT_EQ(static_cast<float>(b[4]), 0.00101f);
    h->getOutline(7).polyData->GetBounds(b);
    EXPECT_DOUBLE_EQ(b[2], 1);
    EXPECT_FLOAT_EQ(static_cast<float>(b[4]), 0.001f);
    EXPECT_FALSE(h->getOutline(2).actor->GetVisibility());
    EXPECT_TRUE(h->getOutline(4).actor->GetVisibility());
}

// TestGrid::at takes column then row, so the 2.5 lands on cell 1, the cell picked below.
TEST_F(Outlines, ThreeDPickWritesEveryLayerValueAtTheClick)
{
    TestGrid thickness(4, 3, 0);
    thickness.at(1, 0) = 2.5;
    scene::refreshLayer(vadi, "Lava Thickness", thickness.get(), 4, 3);
    vtkSmartPointer<PickCallback> pick;
    pick.TakeReference(PickCallback::New(render, layers, nullptr));
    const double selection[3] = {120, 80, 0};
    const double position[3] = {10, 102.7, 0};

    // The pick fills the 3D text with one line per layer, name then value at that cell, and places
    // the text at the selection's x and y.
    pick->pickCell(1, selection, position);
    EXPECT_EQ(std::string(render->getTextMapper3d()->GetInput()),
              "Altitude a.s.l. 100\nLava Thickness 2.5\nSolidified Lava 0\nLava Temperature 0\n");
    EXPECT_DOUBLE_EQ(render->getTextActor3d()->GetPosition()[0], 120);
    EXPECT_DOUBLE_EQ(render->getTextActor3d()->GetPosition()[1], 80);
    // The lava surface is the highest: the outline follows it.
    double p[3];
    outlinePoint(4, 1, p);
    // Point 1 is an edge midpoint, and the expected height is the mean of 102.7 and the terrain's
    // 100 plus the same 0.1 lift.
    EXPECT_NEAR(p[1], (102.7 + 100) / 2 + 0.1, kTol);
    Ids ids;
    render->getHighlighter3d()->getCellIds(ids.data());
    EXPECT_EQ(ids[4], 1);
}

TEST_F(Outlines, PickWhereNoSurfaceIsAboveZeroStillReports)
{
    TestGrid low{{-5, -5, -5, -5}, {-5, -5, -5, -5}, {-5, -5, -5, -5}};
    useMorphology(low, 10);
    scene::clear(vadi, nullptr);
    scene::setUpAfterLoad(vadi, low.get(), false, 1143, 1360, nullptr);
    layers = vadi.getLayerManager();
    // With the whole terrain at -5, no layer is reported as the top one at cell 5.
    ASSERT_EQ(layers->getTopLayerAt(5), nullptr);

    vtkSmartPointer<PickCallback> pick;
    pick.TakeReference(PickCallback::New(render, layers, nullptr));
    const double at[3] = {1, 2, 0};
    pick->pickCell(5, at, at);
    EXPECT_EQ(std::string(render->getTextMapper3d()->GetInput()),
              "Altitude a.s.l. -5\nLava Thickness 0\nSolidified Lava 0\nLava Temperature 0\n");
    Ids ids;
    render->getHighlighter3d()->getCellIds(ids.data());
    EXPECT_EQ(ids, (Ids{0, 1, 2, 4, 5, 6, 8, 9, 10}));
    double p[3];
    outlinePoint(4, 0, p);
    // With no top layer, the outline falls back to the terrain: -5 plus the 0.1 lift.
    EXPECT_NEAR(p[1], -4.9, kTol); // on the terrain
}

// Loading a new model has to reset both selections to -1 and hide every outline, or the old cell
// 10 would point past the 4 cells of the 2 x 2 model.
TEST_F(Outlines, ANewModelForgetsThePickedCells)
{
    // Cell 10 of the 4 x 3 terrain is past the end of the 2 x 2 model loaded next.
    render->getHighlighter3d()->selectCell(layer("Altitude a.s.l."), 10);
    render->getHighlighter2d()->selectCell(10, layer("Altitude a.s.l."));
    TestGrid small{{100, 100}, {100, 100}};
    useMorphology(small, 10);
    scene::clear(vadi, nullptr);
    scene::setUpAfterLoad(vadi, small.get(), false, 1143, 1360, nullptr);

    const Ids none{-1, -1, -1, -1, -1, -1, -1, -1, -1};
    Ids ids;
    render->getHighlighter3d()->getCellIds(ids.data());
    EXPECT_EQ(ids, none);
    render->getHighlighter2d()->getCellIds(ids.data());
    EXPECT_EQ(ids, none);
    for (int k = 0; k < 9; ++k) {
        EXPECT_FALSE(render->getHighlighter3d()->getOutline(k / 3, k % 3).actor->GetVisibility()) << k;
        EXPECT_FALSE(render->getHighlighter2d()->getOutline(k).actor->GetVisibility()) << k;
    }
}

TEST_F(Outlines, MissedPicksChangeNothing)
{
    vtkSmartPointer<PickCallback> pick;
    pick.TakeReference(PickCallback::New(render, layers, nullptr));
    vtkSmartPointer<PickCallback2D> pick2d;
    pick2d.TakeReference(PickCallback2D::New(nullptr, layers, render, nullptr));
    const double at[3] = {0, 0, 0};
    // This first pick at cell 5 sets the text and 3D selection that the missed picks must leave
    // unchanged.
    pick->pickCell(5, at, at);
    const std::string before = render->getTextMapper3d()->GetInput();

    // Standard output is captured so the messages printed by both callbacks can be checked
    // exactly.
    testing::internal::CaptureStdout();
    pick->pickCell(-1, at, at);
    pick2d->pickCell(-1, at, at);
    // A 2D pick of cell 2 moves only the 2D selection, to row 0 column 2 of the 4 x 3 grid, and
    // leaves the 3D text and selection alone.
    pick2d->pickCell(2, at, at);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "NO PICKING\nNO PICKING\nCella selezionata 2\n");
    EXPECT_EQ(render->getTextMapper3d()->GetInput(), before);
    Ids ids;
    render->getHighlighter3d()->getCellIds(ids.data());
    EXPECT_EQ(ids[4], 5);
    render->getHighlighter2d()->getCellIds(ids.data());
    EXPECT_EQ(ids, (Ids{-1, -1, -1, 1, 2, 3, 5, 6, 7}));
}
