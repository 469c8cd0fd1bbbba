// Decimated views: the step chosen for a grid, which grid cells a view cell
// shows, and the grid cell a picked world position names.

#include "vis/tests/VisTestSupport.h"

#include "vis/AbstractSubStateLayer.h"
#include "vis/GridView2d.h"
#include "vis/LayerManager.h"
#include "vis/NeighbourhoodHighlighter.h"
#include "vis/RenderManager.h"
#include "vis/Scene.h"
#include "vis/SubStateData.h"
#include "vis/SubStateLayer3d.h"
#include "vis/VaDiManager.h"
#include "vis/ViewSampling.h"

#include <gtest/gtest.h>
#include <vtkCellData.h>
#include <vtkPolyData.h>

#include <functional>
#include <string>
#include <vector>

TEST(ViewSampling, StepKeepsTheViewsWithinTheirBudgetAndTheMemoryLeft)
{
    struct Case {
        long long ncols, nrows;
        double available; // bytes, -1 unknown
        int step;
    };
    const long long budget = 1000000;
    const double perCell = 400;
    for (const Case &c : {
             Case{1, 1, -1, 1},
             Case{1000, 1000, -1, 1}, // at the budget: every cell
             Case{1001, 1000, -1, 2}, // one column over
             Case{2000, 2000, -1, 2}, // 1000 x 1000
             Case{4000, 4000, -1, 4}, // 1000 x 1000; 3 would give 1334 x 1334
             Case{7000, 7000, -1, 7},
             Case{12000, 9000, -1, 11},  // 1091 x 819
             Case{100000, 20, -1, 2},    // 2 M cells in a strip
             Case{2000, 2000, 100e6, 4}, // 250 000 view cells fit in 100 MB
             Case{2000, 2000, 0, 2000},  // no memory at all: one cell
             Case{46000, 46000, -1, 46},
         }) {
        EXPECT_EQ(chooseSamplingStep(c.ncols, c.nrows, budget, c.available, perCell), c.step)
            << c.ncols << " x " << c.nrows << ", " << c.available << " bytes";
    }
}

TEST(ViewSampling, BlocksCoverTheGridAndShowTheirMiddleCell)
{
    // 10 columns in steps of 3: blocks [0,3) [3,6) [6,9) [9,10).
    const ViewSampling s{10, 7, 3};
    EXPECT_EQ(s.cols(), 4);
    EXPECT_EQ(s.rows(), 3);
    const int samples[4] = {1, 4, 7, 9};
    const int edges[5] = {0, 3, 6, 9, 10};
    for (int v = 0; v < 4; ++v)
        EXPECT_EQ(s.sampleCol(v), samples[v]) << v;
    for (int v = 0; v <= 4; ++v)
        EXPECT_EQ(s.blockStartCol(v), edges[v]) << v;
    EXPECT_EQ(s.sampleRow(2), 6); // the last block holds row 6 only
    EXPECT_EQ(s.blockStartRow(3), 7);
    for (int id = 0; id < 70; ++id) {
        const int view = s.viewIdOf(id);
        const int vc = view % s.cols(), vr = view / s.cols();
        EXPECT_GE(id % 10, s.blockStartCol(vc)) << id;
        EXPECT_LT(id % 10, s.blockStartCol(vc + 1)) << id;
        EXPECT_GE(id / 10, s.blockStartRow(vr)) << id;
        EXPECT_LT(id / 10, s.blockStartRow(vr + 1)) << id;
    }
    EXPECT_EQ(s.sampleIdOf(5), 4 * 10 + 4); // view (1, 1)
    // Step 1 is the grid itself.
    const ViewSampling full = ViewSampling::full(10, 7);
    for (int id : {0, 9, 35, 69}) {
        EXPECT_EQ(full.viewIdOf(id), id);
        EXPECT_EQ(full.sampleIdOf(id), id);
    }
    EXPECT_EQ(samplingNote(full), "");
    EXPECT_EQ(samplingNote(ViewSampling{12000, 9000, 8}), "Shown at 1 cell in 8 (grid 12000 x 9000)");
}

TEST(ViewSampling, PickedPositionsNameTheTrueCell)
{
    // 10 x 7 grid, step 3, 10 m spacing in 3D.
    const ViewSampling s{10, 7, 3};
    struct Case {
        double x, y; // 2D: east from the west edge, north from the south edge
        int viewId, col, row;
    };
    for (const Case &c : {
             Case{0.2, 6.9, 0, 0, 0},  // north-west corner
             Case{2.5, 4.1, 0, 2, 2},  // south-east cell of the first block
             Case{3.0, 4.0, 1, 3, 2},  // on the corner shared by four blocks
             Case{9.7, 0.3, 11, 9, 6}, // south-east corner, a block of one cell
             Case{5.99, 3.5, 5, 5, 3}, // just west of a block edge
             Case{6.0, 3.5, 5, 5, 3},  // on that edge: the picked pixel decides
             Case{6.0, 3.5, 6, 6, 3},
         }) {
        const double at[3] = {c.x, c.y, 0};
        EXPECT_EQ(gridCellAt2d(s, at, c.viewId), c.row * 10 + c.col) << c.x << ", " << c.y;
    }
    const double anywhere[3] = {1, 1, 0};
    EXPECT_EQ(gridCellAt2d(s, anywhere, -1), -1);
    EXPECT_EQ(gridCellAt2d(s, anywhere, 12), -1);

    struct Case3d {
        double x, z;
        int col, row;
    };
    for (const Case3d &c : {
             Case3d{0, 0, 0, 0},
             Case3d{24, 36, 2, 4}, // nearest centre
             Case3d{25.1, 34.9, 3, 3},
             Case3d{-30, 500, 0, 6}, // off the grid: kept inside
             Case3d{95, 60, 9, 6},
         }) {
        const double at[3] = {c.x, 1234, c.z};
        EXPECT_EQ(gridCellAt3d(s, 10, at), c.row * 10 + c.col) << c.x << ", " << c.z;
    }
}

namespace {

// A 10 x 7 terrain whose altitude names its cell (1000 + 10 * row + col),
// shown at one cell in three.
class DecimatedScene : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (int c = 0; c < 10; ++c)
            for (int r = 0; r < 7; ++r)
                terrain.at(c, r) = 1000 + 10 * r + c;
        terrain.at(9, 6) = kNodata;
        useMorphology(terrain, 10);
        scene::buildLayers(vadi, terrain.get(), false, ViewSampling{10, 7, 3});
        scene::setUpColorsAndReferences(vadi);
        scene::setUpColorTables(vadi, 1143, 1360);
        scene::setUpMap(vadi, nullptr);
        layers = vadi.getLayerManager();
    }
    AbstractSubStateLayer *layer(const char *name) { return layers->getLayer(name); }

    TestGrid terrain{10, 7, 0};
    VaDiManager vadi;
    LayerManager *layers = nullptr;
};

} // namespace

TEST_F(DecimatedScene, ViewsHoldTheSampledCellsAtTheirGridPositions)
{
    SubStateData *altitude = layer("Altitude a.s.l.")->getData();
    ASSERT_EQ(altitude->getScalars()->GetNumberOfTuples(), 4 * 3);
    // View cell (1, 2) shows grid cell (4, 6).
    EXPECT_FLOAT_EQ(altitude->getValue(2 * 4 + 1), 1064);
    EXPECT_FLOAT_EQ(altitude->getValue(2 * 4 + 3), kVisNodata); // cell (9, 6)
    double p[3];
    layer("Altitude a.s.l.")->getPoints()->GetPoint(2 * 4 + 1, p);
    EXPECT_DOUBLE_EQ(p[0], 40);
    EXPECT_DOUBLE_EQ(p[2], 60);

    // Between view points a grid cell's height is interpolated.
    surfacePoint(*layer("Altitude a.s.l."), 2 * 10 + 2, p); // between samples (1, 1) and (4, 4)
    EXPECT_DOUBLE_EQ(p[0], 20);
    EXPECT_DOUBLE_EQ(p[2], 20);
    EXPECT_NEAR(p[1], 1022, kTol);

    GridView2d *map = vadi.getGridView2d();
    ASSERT_EQ(map->getCellPolyData()->GetNumberOfCells(), 12);
    double b[6];
    map->getCellPolyData()->GetCell(2 * 4 + 3)->GetBounds(b); // the one-cell block
    EXPECT_DOUBLE_EQ(b[0], 9);
    EXPECT_DOUBLE_EQ(b[1], 10);
    EXPECT_DOUBLE_EQ(b[2], 0);
    EXPECT_DOUBLE_EQ(b[3], 1);
    map->getCellPolyData()->GetCell(0)->GetBounds(b);
    EXPECT_DOUBLE_EQ(b[1], 3);
    EXPECT_DOUBLE_EQ(b[2], 4);
    EXPECT_DOUBLE_EQ(b[3], 7);
    EXPECT_EQ(scene::viewNote(vadi), "Shown at 1 cell in 3 (grid 10 x 7)");
}

TEST_F(DecimatedScene, RefreshesSampleAndPicksReadTheTrueCells)
{
    TestGrid thickness(10, 7, 0);
    thickness.at(4, 4) = 2.5; // sampled by view cell (1, 1)
    thickness.at(5, 4) = 7;   // not sampled
    scene::refreshLayer(vadi, "Lava Thickness", thickness.get(), 10, 7);
    EXPECT_FLOAT_EQ(layer("Lava Thickness")->getData()->getValue(1 * 4 + 1), 2.5f);
    EXPECT_DOUBLE_EQ(layer("Lava Thickness")->getData()->getMaximum(), 2.5);

    // Values of the true cells: (5, 4), unsampled, and (9, 6), no data in the
    // terrain while the thickness grid has a value there.
    const int ids[3] = {4 * 10 + 5, 69, -1};
    std::vector<float> values;
    layers->cellValues(ids, 3, values);
    const std::vector<float> fromGrids{1045, 7, 0, 0, kVisNodata, 0, kVisNodata, kVisNodata, 0, 0, 0, 0};
    EXPECT_EQ(values, fromGrids);

    // Grids that are gone: the view cells holding the cells answer.
    int calls = 0;
    layers->setGridAccess([&](const std::function<void()> &) {
        ++calls;
        return false;
    });
    layers->cellValues(ids, 3, values);
    EXPECT_EQ(calls, 1);
    const std::vector<float> fromViews{1044, 2.5f, 0, 0, kVisNodata, 0, kVisNodata, kVisNodata, 0, 0, 0, 0};
    EXPECT_EQ(values, fromViews);
}
