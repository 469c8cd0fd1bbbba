// Layer values and 3D surfaces: copies of the grids, strips over holes,
// stacked heights, reference layers and the layer manager.

#include "vis/tests/VisTestSupport.h"

#include "vis/GridHeader.h"
#include "vis/LayerManager.h"
#include "vis/RenderManager.h"
#include "vis/SubStateData.h"
#include "vis/SubStateLayer2d.h"
#include "vis/SubStateLayer3d.h"
#include "vis/VaDiManager.h"

#include <gtest/gtest.h>
#include <vtkActor.h>
#include <vtkCellArray.h>
#include <vtkDataSetMapper.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPropCollection.h>
#include <vtkRenderer.h>
#include <vtkScalarBarActor.h>
#include <vtkScalarBarWidget.h>

#include <string>
#include <vector>

namespace {

// Tests check how SubStateData copies a grid into a float array, how SubStateLayer3d turns that
// array into points and triangle strips, how derived and 2D layers lean on a reference layer, and
// how LayerManager and VaDiManager keep layers and put them in the scene. Each test builds a
// TestGrid and wraps it in the header from headerFor, with origin 0,0, the given cell size and
// kNodata as nodata. Results are read back through valuesOf, stripsOf and heightAt. A 3D layer's
// geometry only moves after updateGeometry, so tests that change data call it, reference layer
// first.
GridHeader headerFor(const TestGrid &grid, float cellsize = 10)
{
    GridHeader header;
    header.set(static_cast<float>(grid.ncols), static_cast<float>(grid.nrows), 0, 0, cellsize,
               static_cast<float>(kNodata));
    return header;
}

// Copies every tuple of the scalar array so a whole grid can be compared in one expectation; the
// order is the array's, which the tests below show is cell id order, row by row from row 0.
std::vector<float> valuesOf(const SubStateData &data)
{
    std::vector<float> out;
    for (vtkIdType i = 0; i < data.getScalars()->GetNumberOfTuples(); ++i)
        out.push_back(data.getScalars()->GetValue(i));
    return out;
}

// Collects each triangle strip as its list of point ids; InitTraversal rewinds the strip array's
// cursor so every call starts from the first strip.
std::vector<std::vector<vtkIdType>> stripsOf(vtkPolyData *poly)
{
    std::vector<std::vector<vtkIdType>> strips;
    vtkCellArray *cells = poly->GetStrips();
    cells->InitTraversal();
    vtkIdType n;
    const vtkIdType *ids;
    while (cells->GetNextCell(n, ids))
        strips.emplace_back(ids, ids + n);
    return strips;
}

// Reads the y coordinate of the point with the cell's id, which in a 3D layer is the height, while
// x and z carry the column and row positions.
double heightAt(AbstractSubStateLayer *layer, int cellId)
{
    return layer->getPoints()->GetPoint(cellId)[1];
}

} // namespace

// In a 2 x 3 grid with two holes the values keep their cell order, nodata stays -9999, each row
// counts two valid cells, and the range is taken over 5, 7, 3 and 11 only, giving 3 and 11.
TEST(SubStateData, CopiesInCellIdOrderWithRangeOverValidValuesOnly)
{
    TestGrid grid{{kNodata, 5, 7}, {3, kNodata, 11}};
    SubStateData data(headerFor(grid), grid.get(), false);

    EXPECT_EQ(valuesOf(data), (std::vector<float>{-9999, 5, 7, 3, -9999, 11}));
    EXPECT_EQ(data.getValidPerRow(), (std::vector<int>{2, 2}));
    EXPECT_DOUBLE_EQ(data.getMinimum(), 3);
    EXPECT_DOUBLE_EQ(data.getMaximum(), 11);
    EXPECT_FLOAT_EQ(data.getHeader().getNodata(), -9999);
}

// With derived set, valid cells become 0 while nodata cells keep -9999, so the range collapses to
// 0..0.
TEST(SubStateData, DerivedKeepsOnlyTheShapeOfTheGrid)
{
    TestGrid grid{{kNodata, 5}, {3, 4}};
    SubStateData data(headerFor(grid), grid.get(), true);
    EXPECT_EQ(valuesOf(data), (std::vector<float>{-9999, 0, 0, 0}));
    EXPECT_DOUBLE_EQ(data.getMinimum(), 0);
    EXPECT_DOUBLE_EQ(data.getMaximum(), 0);
}

// The source's own nodata, -1 here, is rewritten to -9999 and left out of the range, which leaves
// a minimum of 2.
TEST(SubStateData, OtherNodataValueOfTheSourceBecomesTheVisNodata)
{
    TestGrid grid{{-1, 2}};
    GridHeader header;
    header.set(2, 1, 0, 0, 10, -1);
    SubStateData data(header, grid.get(), false);
    EXPECT_EQ(valuesOf(data), (std::vector<float>{-9999, 2}));
    EXPECT_DOUBLE_EQ(data.getMinimum(), 2);
}

// When no cell is valid, minimum and maximum both fall back to the first value read, here kNodata.
TEST(SubStateData, GridWithoutValidValuesKeepsItsFirstValue)
{
    TestGrid grid{{kNodata, kNodata}};
    SubStateData data(headerFor(grid), grid.get(), false);
    EXPECT_DOUBLE_EQ(data.getMinimum(), kNodata);
    EXPECT_DOUBLE_EQ(data.getMaximum(), kNodata);
}

// update must keep the same array object and the same storage, so mappers and layers that share
// the array see the new values without being rewired.
TEST(SubStateData, UpdateWritesInPlaceAndRecomputesTheRange)
{
    TestGrid shape{{1, 1, 1}, {1, 1, kNodata}};
    SubStateData data(headerFor(shape), shape.get(), true);
    vtkFloatArray *before = data.getScalars();
    float *storage = before->GetPointer(0);

    // Nodata cells of the new grid are written as 0, including cell 5, which was nodata in the
    // shape; the range then spans -1 to 7.
    TestGrid lava{{kNodata, 2.5, 0}, {7, -1, kNodata}};
    data.update(lava.get(), lava.ncols, lava.nrows);

    EXPECT_EQ(data.getScalars(), before);
    EXPECT_EQ(data.getScalars()->GetPointer(0), storage);
    EXPECT_EQ(valuesOf(data), (std::vector<float>{0, 2.5f, 0, 7, -1, 0}));
    EXPECT_DOUBLE_EQ(data.getMinimum(), -1);
    EXPECT_DOUBLE_EQ(data.getMaximum(), 7);
}

// A 3 x 3 grid written into a 2 x 2 array fills only the four existing entries and does not grow
// the array.
TEST(SubStateData, UpdateWithALargerGridStaysInsideTheArray)
{
    TestGrid shape(2, 2, 1);
    SubStateData data(headerFor(shape), shape.get(), true);
    TestGrid bigger(3, 3, 4);
    data.update(bigger.get(), 3, 3);
    EXPECT_EQ(valuesOf(data), (std::vector<float>{4, 4, 4, 4}));
}

// Point 5 is row 1, column 2 with cell size 10: x = 2 * 10 = 20, y is the value 112 and z = 1 * 10
// = 10.
TEST(SubStateLayer3d, PointsSitAtColumnHeightRowTimesSpacing)
{
    TestGrid grid{{100, 101, 102}, {110, 111, 112}};
    SubStateLayer3d layer(new SubStateData(headerFor(grid, 10), grid.get(), false));
    ASSERT_EQ(layer.getPoints()->GetNumberOfPoints(), 6);
    double p[3];
    layer.getPoints()->GetPoint(5, p); // row 1, column 2
    EXPECT_DOUBLE_EQ(p[0], 20);
    EXPECT_DOUBLE_EQ(p[1], 112);
    EXPECT_DOUBLE_EQ(p[2], 10);
    EXPECT_EQ(layer.getType(), AbstractSubStateLayer::kType3d);
    EXPECT_FALSE(layer.isAbsolute());
    EXPECT_FLOAT_EQ(layer.getThickness(), 0.2f);
}

// Cell sizes of at least 1 are truncated, so 2.5 gives 2, while 0.5 and 0.25 are kept, since
// truncating them would give a zero spacing; point 3 is row 1, column 1, so x and z both equal the
// spacing.
TEST(SubStateLayer3d, SpacingIsTheTruncatedCellSizeButNeverZero)
{
    struct Case {
        float cellsize;
        double spacing;
    };
    for (const Case &c : {Case{2.5f, 2}, Case{10, 10}, Case{1, 1}, Case{0.5f, 0.5}, Case{0.25f, 0.25}}) {
        TestGrid grid(2, 2, 1);
        SubStateLayer3d layer(new SubStateData(headerFor(grid, c.cellsize), grid.get(), false));
        double p[3];
        layer.getPoints()->GetPoint(3, p);
        EXPECT_DOUBLE_EQ(p[0], c.spacing) << "cell size " << c.cellsize;
        EXPECT_DOUBLE_EQ(p[2], c.spacing) << "cell size " << c.cellsize;
    }
}

TEST(SubStateLayer3d, StripsZigZagBetweenRowsAndBridgeHoles)
{
    // Row pair 0/1 is complete, pair 1/2 has a hole at row 2 column 1, pair 2/3
    // keeps only two points.
    TestGrid grid{{1, 1, 1}, {1, 1, 1}, {1, kNodata, 1}, {kNodata, kNodata, kNodata}};
    SubStateLayer3d layer(new SubStateData(headerFor(grid), grid.get(), false));
    const auto strips = stripsOf(layer.getPolyData());
    // Row 2/3 has only two valid points and produces no strip, so only the first two row pairs
    // yield strips.
    ASSERT_EQ(strips.size(), 2u);
    // Each strip alternates the lower row's point and the upper row's point per column: 3,0 then
    // 4,1 then 5,2.
    EXPECT_EQ(strips[0], (std::vector<vtkIdType>{3, 0, 4, 1, 5, 2}));
    // In rows 1/2, point 7 is missing, so after 6,3 the strip continues with 4 and then 8,5,
    // bridging the hole instead of breaking.
    EXPECT_EQ(strips[1], (std::vector<vtkIdType>{6, 3, 4, 8, 5}));
}

TEST(SubStateLayer3d, DerivedSurfaceStacksOnItsReferenceWithTheThicknessOffset)
{
    TestGrid terrain{{1000, 1001, kNodata}};
    // The ground is made with new and deleted at the end of the test, while lava only keeps a
    // pointer to it as its reference.
    auto *ground = new SubStateLayer3d(new SubStateData(headerFor(terrain), terrain.get(), false));
    ground->setAbsolute(true);
    SubStateLayer3d lava(new SubStateData(headerFor(terrain), terrain.get(), true));
    lava.setReferenceLayer(ground);
    ASSERT_EQ(lava.getReferenceLayer(), ground);

    TestGrid thickness{{0, 0.001, 3}};
    lava.getData()->update(thickness.get(), 3, 1);
    // The ground is updated before lava because lava's heights are built on the ground's points.
    ground->updateGeometry();
    lava.updateGeometry();
    // A cell with zero thickness sits exactly on the terrain at 1000, without the thickness
    // offset.
    EXPECT_DOUBLE_EQ(heightAt(&lava, 0), 1000);
    EXPECT_NEAR(heightAt(&lava, 1), 1001 + 0.001 + 0.2, kTol);
    // No terrain under cell 2: the point stays far below and out of the strips.
    EXPECT_NEAR(heightAt(&lava, 2), -9999 + 3 + 0.2, 10 * kTol); // floats near 1e4

    // The thickness offset is applied again on the next updateGeometry; covered cells rise from
    // 0.2 to 1 above their value, and the uncovered cell 0 stays on the terrain.
    lava.setThickness(1);
    lava.updateGeometry();
    EXPECT_NEAR(heightAt(&lava, 1), 1001 + 0.001 + 1, kTol);
    EXPECT_DOUBLE_EQ(heightAt(&lava, 0), 1000);
    delete ground;
}

// An absolute layer needs no reference; after update and updateGeometry the new values 8 and 9
// become the heights directly.
TEST(SubStateLayer3d, AbsoluteSurfaceTakesItsValuesAsHeights)
{
    TestGrid grid{{5, 6}};
    SubStateLayer3d layer(new SubStateData(headerFor(grid), grid.get(), false));
    layer.setAbsolute(true);
    TestGrid next{{8, 9}};
    layer.getData()->update(next.get(), 2, 1);
    layer.updateGeometry();
    EXPECT_DOUBLE_EQ(heightAt(&layer, 0), 8);
    EXPECT_DOUBLE_EQ(heightAt(&layer, 1), 9);
}

TEST(SubStateLayer2d, ColoursItsReferenceSurfaceThroughSharedScalars)
{
    TestGrid grid{{1, 2}};
    SubStateLayer3d surface(new SubStateData(headerFor(grid), grid.get(), false));
    SubStateLayer2d colours(new SubStateData(headerFor(grid), grid.get(), true));
    SubStateLayer2d other(new SubStateData(headerFor(grid), grid.get(), true));

    // Only a 3D layer is taken as reference; otherwise the reference stays null and the 2D layer
    // has no actor of its own.
    colours.setReferenceLayer(&other); // a type 2 reference is ignored
    EXPECT_EQ(colours.getReferenceLayer(), nullptr);
    EXPECT_EQ(colours.getActor(), nullptr);

    // With a 3D reference, the 2D layer borrows the surface's actor, and the surface's point
    // scalars become the very array of the 2D data, coloured through the 2D layer's lookup table
    // and that table's range.
    colours.setReferenceLayer(&surface);
    EXPECT_EQ(colours.getActor(), surface.getActor());
    EXPECT_EQ(surface.getPolyData()->GetPointData()->GetScalars(), colours.getData()->getScalars());
    EXPECT_EQ(surface.getMapper()->GetLookupTable(), colours.getLookupTable());
    EXPECT_TRUE(surface.getMapper()->GetUseLookupTableScalarRange());
    EXPECT_FALSE(colours.isAbsolute());

    // Hiding the 2D layer turns off scalar colouring on the surface's mapper, while the surface
    // itself stays in place.
    colours.setVisible(false);
    EXPECT_FALSE(colours.isVisible());
    EXPECT_FALSE(surface.getMapper()->GetScalarVisibility());
    colours.setVisible(true);
    EXPECT_TRUE(colours.isVisible());

    // Because the scalars are shared, updating the 2D data changes the surface's colours at once,
    // with no call on the surface.
    TestGrid temperature{{1200, 1300}};
    colours.getData()->update(temperature.get(), 2, 1);
    EXPECT_FLOAT_EQ(static_cast<float>(surface.getPolyData()->GetPointData()->GetScalars()->GetTuple1(1)),
                    1300);
}

// A 3D layer also ignores a 2D reference, and keeps its absolute setting.
TEST(SubStateLayer3d, ReferenceOfType2IsIgnored)
{
    TestGrid grid{{1, 2}};
    SubStateLayer3d surface(new SubStateData(headerFor(grid), grid.get(), true));
    SubStateLayer2d values(new SubStateData(headerFor(grid), grid.get(), true));
    surface.setAbsolute(true);
    surface.setReferenceLayer(&values);
    EXPECT_EQ(surface.getReferenceLayer(), nullptr);
    EXPECT_TRUE(surface.isAbsolute());
}

// Each test starts with the terrain set as morphology, its header copied into the manager, and
// three layers added in order: an absolute altitude surface, a derived thickness surface on it,
// and a 2D temperature layer (first argument true).
class LayerManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        useMorphology(terrain);
        manager.getMorphologyHeader().set(morphologyHeader);
        manager.addLayer(false, "Altitude a.s.l.", terrain.get(), false);
        manager.addLayer(false, "Lava Thickness", terrain.get(), true);
        manager.addLayer(true, "Lava Temperature", terrain.get(), true);
        altitude = manager.getLayer("Altitude a.s.l.");
        lava = manager.getLayer("Lava Thickness");
        // The reference is set only after both layers exist, through getLayer on their names.
        altitude->setAbsolute(true);
        lava->setReferenceLayer(altitude);
    }

    TestGrid terrain{{100, 0, -50}, {kNodata, 20, 30}};
    LayerManager manager;
    AbstractSubStateLayer *altitude = nullptr;
    AbstractSubStateLayer *lava = nullptr;
};

TEST_F(LayerManagerTest, NamesAreUnique)
{
    // A duplicate name is refused with false and adds nothing, and the lookup by name is case
    // sensitive.
    EXPECT_FALSE(manager.addLayer(false, "Lava Thickness", terrain.get(), true));
    EXPECT_EQ(manager.getLayers().size(), 3u);
    EXPECT_EQ(manager.getLayer("lava thickness"), nullptr);
    EXPECT_TRUE(manager.hasLayer("Lava Temperature"));
    EXPECT_EQ(manager.getLayer("Lava Temperature")->getType(), AbstractSubStateLayer::kType2d);
}

TEST_F(LayerManagerTest, TopLayerIsTheHighestSurfaceAboveZero)
{
    TestGrid thickness{{0, 5, 0}, {0, 1, 0}};
    // Thickness 5 on cell 1 and 1 on cell 4; every other cell has thickness 0 and so lies on the
    // terrain. Cell 4 is at 20 + 1 + 0.2, above the terrain's 20.
    lava->getData()->update(thickness.get(), 3, 2);
    altitude->updateGeometry();
    lava->updateGeometry();

    EXPECT_EQ(manager.getTopLayerAt(0), altitude); // lava lies on the terrain: earlier wins
    EXPECT_EQ(manager.getTopLayerAt(4), lava);
    EXPECT_EQ(manager.getTopLayerAt(1), lava);    // terrain at 0, lava above it
    EXPECT_EQ(manager.getTopLayerAt(2), nullptr); // everything below 0
    EXPECT_EQ(manager.getTopLayerAt(3), nullptr); // no data
    // An id beyond the grid gives null, as a cell with no surface does.
    EXPECT_EQ(manager.getTopLayerAt(99), nullptr);
}

TEST(VaDiManager, AddsLayersToTheSceneAndSignalsOnce)
{
    TestGrid terrain{{1, 2}, {3, 4}};
    useMorphology(terrain);
    VaDiManager vadi;
    vadi.getLayerManager()->getMorphologyHeader().set(morphologyHeader);
    std::vector<std::string> added;
    // qOverload picks the signal that carries a const char * name; the lambda records each name
    // emitted.
    QObject::connect(&vadi, qOverload<const char *>(&VaDiManager::addSubState),
                     [&](const char *name) { added.emplace_back(name); });
    vtkRenderer *renderer = vadi.getRenderManager()->getRenderer3d();
    vtkScalarBarActor *bar = vadi.getRenderManager()->getScalarBar3d()->GetScalarBarActor();
    const int propsBefore = renderer->GetViewProps()->GetNumberOfItems();
    // The scalar bar stays hidden while only 3D layers exist.
    EXPECT_FALSE(bar->GetVisibility());

    ASSERT_TRUE(vadi.addSubState(false, "Altitude a.s.l.", terrain.get(), false));
    // A second add with the same name returns false, emits nothing and adds no prop.
    EXPECT_FALSE(vadi.addSubState(false, "Altitude a.s.l.", terrain.get(), false));
    vtkActor *surface = vadi.getLayerManager()->getLayer("Altitude a.s.l.")->getActor();
    EXPECT_EQ(renderer->GetViewProps()->GetNumberOfItems(), propsBefore + 1);
    // The surface actor becomes one more prop of the 3D renderer, at index 1 among its view props.
    EXPECT_EQ(renderer->GetViewProps()->GetItemAsObject(1), surface);
    EXPECT_STREQ(bar->GetTitle(), "Default");
    EXPECT_FALSE(bar->GetVisibility());

    // Adding a 2D layer gives the bar that layer's name, a "(K)" component title and makes it
    // visible.
    ASSERT_TRUE(vadi.addSubState(true, "Lava Temperature", terrain.get(), true));
    EXPECT_STREQ(bar->GetTitle(), "Lava Temperature");
    EXPECT_STREQ(bar->GetComponentTitle(), "(K)");
    EXPECT_TRUE(bar->GetVisibility());
    // The signal fired once per accepted layer, in order, and not for the refused duplicate.
    EXPECT_EQ(added, (std::vector<std::string>{"Altitude a.s.l.", "Lava Temperature"}));

    // Removing all substates empties the manager and takes the surface actor back out of the
    // renderer, leaving the props as before.
    vadi.removeAllSubStates();
    EXPECT_TRUE(vadi.getLayerManager()->getLayers().empty());
    EXPECT_EQ(renderer->GetViewProps()->GetNumberOfItems(), propsBefore);
    EXPECT_FALSE(renderer->HasViewProp(surface));
}
