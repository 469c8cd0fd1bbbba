// The 2D map, the contour values, the vent markers and the scene set-up after
// a configuration load.

#include "vis/tests/VisTestSupport.h"

#include "vis/AbstractSubStateLayer.h"
#include "vis/GridView2d.h"
#include "vis/LayerManager.h"
#include "vis/MyRubberBand.h"
#include "vis/RenderManager.h"
#include "vis/Scene.h"
#include "vis/SceneLook.h"
#include "vis/SubStateData.h"
#include "vis/SubStateLayer3d.h"
#include "vis/VaDiManager.h"
#include "vis/VentMarkers.h"
#include "vis/ViewSetUp.h"

#include <gtest/gtest.h>
#include <vtkActor.h>
#include <vtkCamera.h>
#include <vtkCellData.h>
#include <vtkCommand.h>
#include <vtkConeSource.h>
#include <vtkContourFilter.h>
#include <vtkDataSetMapper.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkLegendBoxActor.h>
#include <vtkLookupTable.h>
#include <vtkMatrix4x4.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>
#include <vtkScalarBarActor.h>
#include <vtkScalarBarWidget.h>

namespace {

// Tests cover the 2D map's geometry and memory, the choice of contour levels, the vent markers'
// shape and on-screen size, and the scene that scene::setUpAfterLoad builds after a load: five or
// four layers with their references, colour tables, scalar bars, cameras and nodata marks.
// setUpAfterLoad takes the terrain, whether a real event comes with the configuration, and the
// temperature range that bounds the temperature colour table. expectColor and expectMapped check
// lookup tables by raw entry or by mapped value, and drawnPixels measures an actor's size on
// screen. The SceneSetUp tests share a 3 x 3 terrain with one nodata cell in the middle, loaded
// with a real event and a rubber-band style for the 2D view.
void expectColor(vtkLookupTable *table, vtkIdType index, double r, double g, double b)
{
    double rgba[4];
    table->GetTableValue(index, rgba);
    EXPECT_DOUBLE_EQ(rgba[0], r) << "entry " << index;
    EXPECT_DOUBLE_EQ(rgba[1], g) << "entry " << index;
    EXPECT_DOUBLE_EQ(rgba[2], b) << "entry " << index;
    EXPECT_DOUBLE_EQ(rgba[3], 1) << "entry " << index;
}

// Unlike expectColor, this maps a value through the table's range, the way a mapper or scalar bar
// colours it; alpha is not checked.
void expectMapped(vtkLookupTable *table, double value, double r, double g, double b)
{
    double rgb[3];
    table->GetColor(value, rgb);
    EXPECT_DOUBLE_EQ(rgb[0], r) << "value " << value;
    EXPECT_DOUBLE_EQ(rgb[1], g) << "value " << value;
    EXPECT_DOUBLE_EQ(rgb[2], b) << "value " << value;
}

} // namespace

TEST(GridView2d, CellIdsRunRowByRowFromTheTop)
{
    // The map works in cell units, so the cell size of 10 does not appear in any of the bounds
    // below.
    GridView2d map;
    map.getHeader().set(3, 2, 0, 0, 10, -9999);
    map.build("Altitude a.s.l.");
    const int ncols = 3, nrows = 2;

    // Corners form a (ncols+1) x (nrows+1) lattice, 12 here. The contour mesh joins the centre
    // points, so it has (ncols-1) x (nrows-1) cells, 2 here.
    EXPECT_EQ(map.getCornerPoints()->GetNumberOfPoints(), (ncols + 1) * (nrows + 1));
    EXPECT_EQ(map.getCentrePoints()->GetNumberOfPoints(), ncols * nrows);
    ASSERT_EQ(map.getCellPolyData()->GetNumberOfCells(), ncols * nrows);
    ASSERT_EQ(map.getGridPolyData()->GetNumberOfCells(), ncols * nrows);
    EXPECT_EQ(map.getContourPolyData()->GetNumberOfCells(), (ncols - 1) * (nrows - 1));

    for (int r = 0; r < nrows; ++r) {
        for (int c = 0; c < ncols; ++c) {
            const int id = r * ncols + c;
            // Row r covers y in [nrows-1-r, nrows-r].
            double b[6];
            map.getCellPolyData()->GetCell(id)->GetBounds(b);
            EXPECT_DOUBLE_EQ(b[0], c) << id;
            EXPECT_DOUBLE_EQ(b[1], c + 1) << id;
            EXPECT_DOUBLE_EQ(b[2], nrows - 1 - r) << id;
            EXPECT_DOUBLE_EQ(b[3], nrows - r) << id;
            // VTK stores pixels of a polydata as quads.
            EXPECT_EQ(map.getCellPolyData()->GetCell(id)->GetNumberOfPoints(), 4);

            // A grid outline is a closed polyline, so it has five points, with the first one
            // repeated.
            map.getGridPolyData()->GetCell(id)->GetBounds(b);
            EXPECT_DOUBLE_EQ(b[0], c) << id;
            EXPECT_DOUBLE_EQ(b[2], nrows - 1 - r) << id;
            EXPECT_EQ(map.getGridPolyData()->GetCell(id)->GetNumberOfPoints(), 5);

            double centre[3];
            map.getCentrePoints()->GetPoint(id, centre);
            EXPECT_DOUBLE_EQ(centre[0], c + 0.5) << id;
            EXPECT_DOUBLE_EQ(centre[1], nrows - 1 - r + 0.5) << id;
            // The centres sit at z 0.01, just above the cell squares at z 0.
            EXPECT_NEAR(centre[2], 0.01, kTol) << id;
        }
    }
    // The outline actor starts hidden, faint and not pickable, so picks on the map reach the cell
    // actor.
    EXPECT_FALSE(map.getGridActor()->GetVisibility());
    EXPECT_FALSE(map.getGridActor()->GetPickable());
    EXPECT_DOUBLE_EQ(map.getGridActor()->GetProperty()->GetOpacity(), 0.3);
    EXPECT_TRUE(map.getCellActor()->GetPickable());
}

// The geometry of a grid costs a few dozen bytes per cell. Reserving far more
// (a cell size mistaken for a growth increment) made a 4000 x 4000 map ask
// for 128 GB and abort the load.
TEST(GridView2d, GeometryReservesNoMoreThanItHolds)
{
    const int ncols = 60, nrows = 40;
    const double cells = ncols * nrows;
    GridView2d map;
    map.getHeader().set(static_cast<float>(ncols), static_cast<float>(nrows), 0, 0, 10, -9999);
    map.build("Altitude a.s.l.");
    // GetActualMemorySize is in kilobytes, so multiplying by 1024 and dividing by the cell count
    // gives bytes per grid cell.
    for (vtkPolyData *data : {map.getCellPolyData(), map.getGridPolyData(), map.getContourPolyData()})
        EXPECT_LT(static_cast<double>(data->GetActualMemorySize()) * 1024.0 / static_cast<double>(cells),
                  200);

    TestGrid grid(ncols, nrows, 1);
    GridHeader header;
    header.set(static_cast<float>(ncols), static_cast<float>(nrows), 0, 0, 10, static_cast<float>(kNodata));
    // The 3D surface built from the same grid is held to the same 200 bytes per cell.
    SubStateLayer3d layer(new SubStateData(header, grid.get(), false));
    EXPECT_LT(static_cast<double>(layer.getPolyData()->GetActualMemorySize()) * 1024.0 /
                  static_cast<double>(cells),
              200);

    // Shown at one cell in four, the same geometry costs a sixteenth per grid
    // cell: the views of a large grid stay within their budget.
    const ViewSampling quarter{ncols, nrows, 4};
    GridView2d decimated;
    decimated.getHeader().set(ncols, nrows, 0, 0, 10, -9999);
    // Sampling is set before build so the geometry is made at that density; the 3D data takes the
    // same sampling as its fourth argument.
    decimated.setSampling(quarter);
    decimated.build("Altitude a.s.l.");
    SubStateLayer3d sparse(new SubStateData(header, grid.get(), false, quarter));
    for (vtkPolyData *data : {decimated.getCellPolyData(), decimated.getGridPolyData(),
                              decimated.getContourPolyData(), sparse.getPolyData()})
        EXPECT_LT(static_cast<double>(data->GetActualMemorySize()) * 1024.0 / cells, 200.0 / 16);
}

TEST(GridView2d, OneCellGridAndClearing)
{
    GridView2d map;
    // clear is allowed before any build and leaves the accessors returning null.
    map.clear(); // before any build: nothing to release
    EXPECT_EQ(map.getCellPolyData(), nullptr);
    map.getHeader().set(1, 1, 0, 0, 10, -9999);
    map.build("Altitude a.s.l.");
    EXPECT_EQ(map.getCellPolyData()->GetNumberOfCells(), 1);
    EXPECT_EQ(map.getGridPolyData()->GetNumberOfCells(), 1);
    // One cell gives no contour cells, since (1-1) x (1-1) is 0.
    EXPECT_EQ(map.getContourPolyData()->GetNumberOfCells(), 0);
    map.clear();
    EXPECT_EQ(map.getCellPolyData(), nullptr);
    EXPECT_EQ(map.getContourFilter(), nullptr);
    // clear releases the geometry and the contour filter but keeps the texture coordinates.
    EXPECT_NE(map.getTextureCoordinates(), nullptr);

    map.getHeader().set(2, 2, 0, 0, 10, -9999);
    map.build("Altitude a.s.l.");
    map.build("Altitude a.s.l."); // a rebuild does not pile up cells
    EXPECT_EQ(map.getCellPolyData()->GetNumberOfCells(), 4);
    // 2 x 2 cells give 3 x 3 corner points.
    EXPECT_EQ(map.getCornerPoints()->GetNumberOfPoints(), 9);
}

TEST(Scene, ContourValuesOnePer20Metres)
{
    struct Case {
        double minimum, maximum;
        int count;
    };
    // A relief of just under 20 m, 1000 to 1019.9, gives no line, while about 100 m, 1000.7 to
    // 1100.2, gives five.
    for (const Case &c :
         {Case{1000.7, 1100.2, 5}, Case{1000, 1019.9, 0}, Case{5, 44, 1}, Case{-30.5, 30.5, 3}}) {
        EXPECT_EQ(scene::contourCount(c.minimum, c.maximum), c.count) << c.minimum << " .. " << c.maximum;
    }
}

// Up to 25 lines the map keeps one per 20 m of relief; beyond, the smallest
// round interval that keeps to 25 lines, on round altitudes.
TEST(Scene, ContourLevelsCoarsenToARoundIntervalForLargeRelief)
{
    struct Case {
        double minimum, maximum;
        bool coarsened;
        double interval, first;
        int count;
    };
    // 0..500 still fits 25 lines at 20 m, while 0..520 would need 26 and so coarsens to 50 m: 0,
    // 50, ..., 500 is 11 lines. From 180 to 1020 the first line is 200 and the last is 1000, which
    // gives 17.
    for (const Case &c : {Case{1000.7, 1100.2, false, 20, 1000, 5}, Case{0, 500, false, 20, 0, 25},
                          Case{0, 520, true, 50, 0, 11}, Case{180, 1020, true, 50, 200, 17},
                          Case{-30, 4800, true, 200, 0, 25}, Case{0, 40000, true, 2000, 0, 21}}) {
        SCOPED_TRACE(std::to_string(c.minimum) + " .. " + std::to_string(c.maximum));
        const scene::ContourLevels levels = scene::contourLevels(c.minimum, c.maximum);
        EXPECT_EQ(levels.coarsened, c.coarsened);
        EXPECT_EQ(levels.count, c.count);
        EXPECT_LE(levels.count, scene::kMaxContourLines);
        if (!c.coarsened)
            continue;
        EXPECT_DOUBLE_EQ(levels.interval, c.interval);
        EXPECT_DOUBLE_EQ(levels.first, c.first);
        // The levels are evenly spaced from first to last, and both stay inside the data's range.
        EXPECT_DOUBLE_EQ(levels.last, c.first + (c.count - 1) * c.interval);
        EXPECT_GE(levels.first, c.minimum);
        EXPECT_LE(levels.last, c.maximum);
    }

    // The map draws them and the status bar's note says which.
    TestGrid steep{{0, 300}, {600, 1000}};
    useMorphology(steep, 10);
    VaDiManager vadi;
    // This terrain spans 0 to 1000 m, so it coarsens to 50 m: 0, 50, ..., 1000 is 21 levels.
    scene::setUpAfterLoad(vadi, steep.get(), false, 1143, 1360, nullptr);
    vtkContourFilter *filter = vadi.getGridView2d()->getContourFilter();
    ASSERT_EQ(filter->GetNumberOfContours(), 21);
    EXPECT_DOUBLE_EQ(filter->GetValue(1), 50);
    EXPECT_EQ(scene::viewNote(vadi), "Contours every 50 m");

    // An interval chosen in the settings holds, kept across loads, unless it
    // would draw hundreds of lines; automatic again gives the round one.
    vadi.getGridView2d()->setChosenContourInterval(10);
    // A chosen 10 m over 0..1000 gives 101 levels, more than the automatic cap of 25 but kept
    // because it was chosen.
    scene::applyContourLevels(vadi);
    EXPECT_EQ(filter->GetNumberOfContours(), 101);
    EXPECT_EQ(scene::viewNote(vadi), "Contours every 10 m");
    scene::setUpAfterLoad(vadi, steep.get(), false, 1143, 1360, nullptr);
    EXPECT_EQ(filter->GetNumberOfContours(), 101);
    // 1 m would ask for 1001 lines, so the chosen-interval cap applies.
    vadi.getGridView2d()->setChosenContourInterval(1);
    scene::applyContourLevels(vadi);
    EXPECT_LE(filter->GetNumberOfContours(), scene::kMaxChosenContourLines);
    // A chosen 20 m, the standard spacing, leaves the note empty; 0 returns to automatic and to
    // the 50 m note.
    vadi.getGridView2d()->setChosenContourInterval(20);
    scene::applyContourLevels(vadi);
    EXPECT_EQ(scene::viewNote(vadi), "");
    vadi.getGridView2d()->setChosenContourInterval(0);
    scene::applyContourLevels(vadi);
    EXPECT_EQ(scene::viewNote(vadi), "Contours every 50 m");
}

TEST(VentMarkers, ConeAndTriangleForEachVent)
{
    vtkNew<vtkRenderer> renderer3d;
    vtkNew<vtkRenderer> renderer2d;
    VentMarkers vents;
    // Vent id 7 at x 100, height 1200, z 50 with radius 50; 10 and 4 place the 2D triangle on the
    // map.
    vents.addVent(7, 100, 1200, 50, 50, renderer3d, 10, 4, renderer2d);
    ASSERT_EQ(vents.getCones().size(), 1u);
    EXPECT_EQ(vents.getVentIds(), std::vector<int>{7});

    vtkActor *cone = vents.getCones()[0];
    auto *coneMapper = vtkPolyDataMapper::SafeDownCast(cone->GetMapper());
    auto *source = vtkConeSource::SafeDownCast(coneMapper->GetInputAlgorithm());
    ASSERT_NE(source, nullptr);
    EXPECT_DOUBLE_EQ(source->GetHeight(), 200);
    // The cone points down (direction y -1) and is centred at the given height; it cannot be
    // picked, so picks reach the surfaces.
    EXPECT_DOUBLE_EQ(source->GetDirection()[1], -1);
    EXPECT_DOUBLE_EQ(source->GetCenter()[1], 1200);
    EXPECT_FALSE(cone->GetPickable());
    EXPECT_TRUE(renderer3d->HasViewProp(cone));

    vtkActor *triangle = vents.getTriangles()[0];
    auto *shape = vtkPolyData::SafeDownCast(triangle->GetMapper()->GetInputDataObject(0, 0));
    ASSERT_NE(shape, nullptr);
    double tip[3];
    // Point 2 of the triangle is its tip: with map position 10, 4 it lies at 10.5, 3.5, raised to
    // z 0.1 above the cells.
    shape->GetPoint(2, tip);
    EXPECT_DOUBLE_EQ(tip[0], 10.5);
    EXPECT_DOUBLE_EQ(tip[1], 3.5);
    EXPECT_NEAR(tip[2], 0.1, kTol);
    EXPECT_TRUE(renderer2d->HasViewProp(triangle));

    // Hiding sets both markers' opacity to 0 but leaves them in their renderers.
    vents.setVisible(false);
    EXPECT_FALSE(vents.isVisible());
    EXPECT_DOUBLE_EQ(cone->GetProperty()->GetOpacity(), 0);
    EXPECT_DOUBLE_EQ(triangle->GetProperty()->GetOpacity(), 0);
    EXPECT_TRUE(renderer3d->HasViewProp(cone));

    // removeAll takes the markers out of both renderers and forgets the vent ids.
    vents.removeAll(renderer3d, renderer2d);
    EXPECT_TRUE(vents.getCones().empty());
    EXPECT_TRUE(vents.getVentIds().empty());
    EXPECT_FALSE(renderer3d->HasViewProp(cone));
    EXPECT_FALSE(renderer2d->HasViewProp(triangle));
}

class SceneSetUp : public ::testing::Test {
protected:
    void SetUp() override
    {
        useMorphology(terrain, 10);
        // The style is given to setUpAfterLoad through views, which hands it the map's grid actor.
        views.style2d = vtkSmartPointer<MyRubberBand>::New();
        scene::setUpAfterLoad(vadi, terrain.get(), true, 1143, 1360, &views);
    }
    AbstractSubStateLayer *layer(const char *name) { return vadi.getLayerManager()->getLayer(name); }

    // Row 1, column 1 is the nodata cell, and the range runs from 1000.7 to 1100.2.
    TestGrid terrain{{1000.7, 1040, 1060}, {1020, kNodata, 1100.2}, {1010, 1030, 1050}};
    VaDiManager vadi;
    scene::Views views;
};

TEST_F(SceneSetUp, LayersReferencesAndFlatColours)
{
    const auto &layers = vadi.getLayerManager()->getLayers();
    ASSERT_EQ(layers.size(), 5u);
    // With a real event in the configuration the load makes five layers, in this order.
    const char *order[] = {"Altitude a.s.l.", "Lava Thickness", "Solidified Lava", "Lava Temperature",
                           "Real Event"};
    for (size_t i = 0; i < 5; ++i)
        EXPECT_EQ(layers[i]->getName(), order[i]);
    EXPECT_EQ(vadi.getModelName(), "Qorvel");
    EXPECT_TRUE(layer("Altitude a.s.l.")->isAbsolute());
    EXPECT_EQ(layer("Lava Thickness")->getReferenceLayer(), layer("Altitude a.s.l."));
    EXPECT_EQ(layer("Solidified Lava")->getReferenceLayer(), layer("Altitude a.s.l."));
    EXPECT_EQ(layer("Real Event")->getReferenceLayer(), layer("Altitude a.s.l."));
    // Temperature is coloured on the thickness surface, while the other three surfaces stand on
    // the altitude.
    EXPECT_EQ(layer("Lava Temperature")->getReferenceLayer(), layer("Lava Thickness"));

    double rgb[3];
    // Solidified lava is drawn in a flat grey of 0.5 and the terrain in 0.8, with scalar colouring
    // off on the terrain.
    layer("Solidified Lava")->getActor()->GetProperty()->GetColor(rgb);
    EXPECT_DOUBLE_EQ(rgb[0], 0.5);
    layer("Altitude a.s.l.")->getActor()->GetProperty()->GetColor(rgb);
    EXPECT_DOUBLE_EQ(rgb[0], 0.8);
    EXPECT_FALSE(layer("Altitude a.s.l.")->getActor()->GetMapper()->GetScalarVisibility());
    // Derived surfaces start on the terrain.
    EXPECT_DOUBLE_EQ(layer("Lava Thickness")->getPoints()->GetPoint(5)[1], 1100.2f);
}

TEST_F(SceneSetUp, ColourTablesAndScalarBars)
{
    // The temperature table spans the two temperatures passed to setUpAfterLoad, 1143 to 1360,
    // from white at entry 0.
    vtkLookupTable *temperature = layer("Lava Temperature")->getLookupTable();
    EXPECT_DOUBLE_EQ(temperature->GetTableRange()[0], 1143);
    EXPECT_DOUBLE_EQ(temperature->GetTableRange()[1], 1360);
    expectColor(temperature, 0, 1, 1, 1);
    double top[4];
    temperature->GetTableValue(255, top); // hue 0.17: just past yellow
    EXPECT_GT(top[0], 0.95);
    EXPECT_DOUBLE_EQ(top[1], 1);
    EXPECT_DOUBLE_EQ(top[2], 0);
    // The real event table gives green to entry 1, and the solidified lava table runs from white
    // to black.
    expectColor(layer("Real Event")->getLookupTable(), 1, 0, 1, 0);
    vtkLookupTable *solid = layer("Solidified Lava")->getLookupTable();
    expectColor(solid, 0, 1, 1, 1);
    expectColor(solid, 255, 0, 0, 0);

    RenderManager *render = vadi.getRenderManager();
    // Both scalar bars show the temperature table after a load.
    EXPECT_EQ(render->getScalarBar3d()->GetScalarBarActor()->GetLookupTable(), temperature);
    EXPECT_EQ(render->getScalarBar2d()->GetScalarBarActor()->GetLookupTable(), temperature);
    EXPECT_STREQ(render->getScalarBar2d()->GetScalarBarActor()->GetTitle(), "Lava Temperature");

    // A new range replaces the table's bounds while entry 0 stays white.
    scene::setTemperatureRange(vadi, 1000, 1400);
    EXPECT_DOUBLE_EQ(temperature->GetTableRange()[0], 1000);
    expectColor(temperature, 0, 1, 1, 1);
    // Solidification above the vent temperature (both editable): the scale
    // still spans the two instead of keeping the old range.
    scene::setTemperatureRange(vadi, 2000, 1360);
    EXPECT_DOUBLE_EQ(temperature->GetTableRange()[0], 1360);
    EXPECT_DOUBLE_EQ(temperature->GetTableRange()[1], 2000);
}

// A real event loaded after the configuration looks as one loaded with it,
// and a second load keeps its layer.
TEST(RealEventLayer, AddedLaterLooksAsOneLoadedWithTheConfiguration)
{
    TestGrid terrain{{1000, 1010}, {1020, 1030}};
    useMorphology(terrain, 10);
    VaDiManager vadi;
    // Loaded without a real event, the scene has four layers.
    scene::setUpAfterLoad(vadi, terrain.get(), false, 1143, 1360, nullptr);
    LayerManager *layers = vadi.getLayerManager();
    ASSERT_FALSE(layers->hasLayer("Real Event"));

    scene::addRealEventLayer(vadi, terrain.get());
    AbstractSubStateLayer *real = layers->getLayer("Real Event");
    ASSERT_NE(real, nullptr);
    EXPECT_EQ(real->getReferenceLayer(), layers->getLayer("Altitude a.s.l."));
    double rgb[3];
    real->getActor()->GetProperty()->GetColor(rgb);
    EXPECT_DOUBLE_EQ(rgb[0], 0);
    EXPECT_DOUBLE_EQ(rgb[1], 1);
    EXPECT_DOUBLE_EQ(rgb[2], 0);

    // A second call returns the layer already made, so the count stays at four loaded layers plus
    // one.
    scene::addRealEventLayer(vadi, terrain.get());
    EXPECT_EQ(layers->getLayer("Real Event"), real);
    EXPECT_EQ(layers->getLayers().size(), 5u);
}

// Whether the real event came with the configuration or after it, and whatever
// its file holds, the map and the 2D bar show it with its own two colours.
TEST(RealEventLayer, ChosenIn2dTheBarShowsItsOwnTwoColourTable)
{
    struct Case {
        const char *name;
        bool withConfiguration;
        double covered;
    };
    // The last case leaves every cell at 0, so the data's own range would be 0..0; the table must
    // still span 0..1.
    const Case cases[] = {
        {"loaded after", false, 1},
        {"loaded with", true, 1},
        {"no covered cell", false, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TestGrid terrain{{1000, 1010}, {1020, 1030}};
        useMorphology(terrain, 10);
        VaDiManager vadi;
        scene::setUpAfterLoad(vadi, terrain.get(), c.withConfiguration, 1143, 1360, nullptr);
        scene::addRealEventLayer(vadi, terrain.get());
        TestGrid real{{0, c.covered}, {c.covered, 0}};
        // copyIntoLayer writes the 2 x 2 event grid into the layer's data by name.
        scene::copyIntoLayer(vadi, "Real Event", real.get(), 2, 2);

        scene::showSubstateIn2d(vadi, "Real Event");
        vtkLookupTable *table = vadi.getLayerManager()->getLayer("Real Event")->getLookupTable();
        vtkScalarBarActor *bar = vadi.getRenderManager()->getScalarBar2d()->GetScalarBarActor();
        EXPECT_EQ(bar->GetLookupTable(), table);
        EXPECT_EQ(vadi.getGridView2d()->getCellMapper()->GetLookupTable(), table);
        EXPECT_DOUBLE_EQ(table->GetTableRange()[0], 0);
        EXPECT_DOUBLE_EQ(table->GetTableRange()[1], 1);
        // The colours the map and the bar give the two values.
        expectMapped(table, 0, 1, 1, 1);
        expectMapped(table, 1, 0, 1, 0);
        // The table holds exactly two entries, one per value.
        EXPECT_EQ(table->GetNumberOfTableValues(), 2);

        // A colour chosen in the settings is the one the bar shows next.
        look::setLayerColor(vadi, "Real Event", {0, 0, 1});
        // Switching away and back re-applies the table, which picks up the chosen colour for value
        // 1.
        scene::showSubstateIn2d(vadi, "Lava Thickness");
        scene::showSubstateIn2d(vadi, "Real Event");
        expectMapped(table, 1, 0, 0, 1);
    }
}

// Pixels between two points of an actor's own coordinates, as drawn.
double drawnPixels(vtkRenderer *renderer, vtkActor *actor, const double a[3], const double b[3])
{
    // Each point is moved by the actor's matrix, which carries any marker scaling, and then
    // projected to display pixels; only x and y of the display points are used.
    double ends[2][3];
    const double *points[2] = {a, b};
    for (int k = 0; k < 2; ++k) {
        double in[4] = {points[k][0], points[k][1], points[k][2], 1}, out[4];
        actor->GetMatrix()->MultiplyPoint(in, out);
        renderer->SetWorldPoint(out);
        renderer->WorldToDisplay();
        renderer->GetDisplayPoint(ends[k]);
    }
    return std::hypot(ends[1][0] - ends[0][0], ends[1][1] - ends[0][1]);
}

// A whole map of n x n cells in an 800 x 600 view, in 2D from above and in
// 3D from the south-east: the markers of a small grid keep their size in
// cells, those of a large one are blown up to a size that can be seen.
TEST(VentMarkers, KeepAMinimumSizeOnScreen)
{
    // Map widths of 24, 403 and 4000 cells; the first keeps its markers at scale 1, the last must
    // have its cone scaled up.
    for (const int n : {24, 403, 4000}) {
        SCOPED_TRACE(n);
        vtkNew<vtkRenderWindow> window;
        window->SetSize(800, 600);
        vtkNew<vtkRenderer> renderer3d;
        vtkNew<vtkRenderer> renderer2d;
        window->AddRenderer(renderer2d);
        vtkNew<vtkRenderWindow> window3d;
        window3d->SetSize(800, 600);
        window3d->AddRenderer(renderer3d);
        const double cellsize = 10;
        VentMarkers vents;
        const double x = n / 2.0 * cellsize, y = 1000, z = n / 2.0 * cellsize;
        vents.addVent(1, x, y + 10 * cellsize, z, 5 * cellsize, renderer3d, n / 2.0, n / 2.0, renderer2d);

        vtkCamera *camera2d = renderer2d->GetActiveCamera();
        camera2d->SetFocalPoint(n / 2.0, n / 2.0, 0);
        // VTK's default view angle is 30 degrees, so a height of (n/2) / tan(15 degrees) fits n
        // cells across the view's height.
        camera2d->SetPosition(n / 2.0, n / 2.0, n / 2.0 / std::tan(15 * 3.14159265358979 / 180));
        // The markers take their screen size on the renderer's start event, which is fired by hand
        // since nothing is rendered.
        renderer2d->InvokeEvent(vtkCommand::StartEvent);
        vtkActor *triangle = vents.getTriangles()[0];
        const double left[3] = {n / 2.0 - 4, n / 2.0 + 10, 0.1}, right[3] = {n / 2.0 + 5, n / 2.0 + 10, 0.1};
        const double width = drawnPixels(renderer2d, triangle, left, right);
        EXPECT_GE(width, VentMarkers::kMinTrianglePixels - 0.01);
        if (n == 24) {
            EXPECT_DOUBLE_EQ(triangle->GetScale()[0], 1);
        }
        // The tip stays on the vent's cell.
        const double tip[3] = {n / 2.0 + 0.5, n / 2.0 - 0.5, 0.1};
        double moved[4];
        const double tipIn[4] = {tip[0], tip[1], tip[2], 1};
        // Scaling must keep the tip fixed: the matrix maps the tip onto itself.
        triangle->GetMatrix()->MultiplyPoint(tipIn, moved);
        EXPECT_NEAR(moved[0], tip[0], 1e-9);
        EXPECT_NEAR(moved[1], tip[1], 1e-9);

        vtkCamera *camera3d = renderer3d->GetActiveCamera();
        camera3d->SetFocalPoint(x, y, z);
        // The 3D camera stands 1.2 map widths away, up and to one side of the vent.
        const double away = n * cellsize * 1.2;
        camera3d->SetPosition(x + away * 0.5, y + away * 0.6, z + away * 0.6);
        renderer3d->InvokeEvent(vtkCommand::StartEvent);
        vtkActor *cone = vents.getCones()[0];
        const double r = 5 * cellsize;
        const double across[2][3] = {{x - r, y + 10 * cellsize, z}, {x + r, y + 10 * cellsize, z}};
        const double diameter = drawnPixels(renderer3d, cone, across[0], across[1]);
        // Perspective makes the drawn diameter depend on direction, so only 0.7 of the minimum is
        // required.
        EXPECT_GE(diameter, VentMarkers::kMinConePixels * 0.7);
        if (n == 24) {
            EXPECT_DOUBLE_EQ(cone->GetScale()[0], 1);
        } else if (n == 4000) {
            EXPECT_GT(cone->GetScale()[0], 1);
        }
    }
}

// A load frames the new terrain in both views, whichever is shown; a terrain
// far wider than high is looked at from above, a hill from the level camera.
TEST(Scene, NewTerrainIsFramedInBothViews)
{
    struct Case {
        const char *name;
        double cellsize, relief;
        bool fromAbove;
    };
    for (const Case &c : {Case{"hill 200 m wide, 100 m high", 10, 100, false},
                          Case{"volcano 40 km wide, 2 km high", 2000, 2000, true}}) {
        SCOPED_TRACE(c.name);
        // A 20 x 20 pyramid peaks at column 10, row 10 with the full relief and falls off with the
        // Manhattan distance from there.
        TestGrid terrain(20, 20, 0);
        for (int col = 0; col < 20; ++col)
            for (int row = 0; row < 20; ++row)
                terrain.at(col, row) = c.relief * (1 - (std::abs(col - 10) + std::abs(row - 10)) / 20.0);
        useMorphology(terrain, c.cellsize);
        VaDiManager vadi;
        RenderManager *render = vadi.getRenderManager();
        render->getRenderWindow3d()->SetSize(800, 600);
        render->getRenderWindow2d()->SetSize(800, 600);
        // Shown in 2D, with the 3D camera left in a close-up elsewhere.
        scene::switchTo2d(vadi, nullptr);
        vtkCamera *camera3d = render->getRenderer3d()->GetActiveCamera();
        camera3d->SetFocalPoint(-5000, 0, -5000);
        camera3d->SetPosition(-5000, 0, -4999);
        scene::setUpAfterLoad(vadi, terrain.get(), false, 1143, 1360, nullptr);

        // The terrain's middle is 10 cells along x and z, at half the relief.
        const double centre[3] = {10 * c.cellsize, c.relief / 2, 10 * c.cellsize};
        const double *focus = camera3d->GetFocalPoint();
        EXPECT_NEAR(focus[0], centre[0], c.cellsize);
        EXPECT_NEAR(focus[2], centre[2], c.cellsize);
        const double *direction = camera3d->GetDirectionOfProjection();
        if (c.fromAbove) {
            EXPECT_LT(direction[1], -0.5);
        } else {
            // The hill is seen from the level camera, with no vertical component in its view
            // direction.
            EXPECT_NEAR(direction[1], 0, 1e-9);
        }
        // The 2D camera is over the map's middle, the whole map in view.
        const double *over = render->getRenderer2d()->GetActiveCamera()->GetFocalPoint();
        // The 2D camera works in cell units, so the middle of 20 cells is 10.
        EXPECT_NEAR(over[0], 10, 1e-6);
        EXPECT_NEAR(over[1], 10, 1e-6);
    }
}

// The fixture's terrain has one cell without data (column 1, row 1): the map
// marks it in its own colour, with the legend; a full terrain has neither.
TEST_F(SceneSetUp, NoDataCellsHaveTheirOwnColourAndLegend)
{
    GridView2d *map = vadi.getGridView2d();
    vtkRenderer *renderer2d = vadi.getRenderManager()->getRenderer2d();
    vtkActor *marks = map->getNoDataActor();
    ASSERT_NE(marks, nullptr);
    EXPECT_TRUE(marks->GetVisibility());
    EXPECT_TRUE(renderer2d->HasViewProp(marks));
    EXPECT_TRUE(renderer2d->HasViewProp(map->getNoDataLegend()));
    EXPECT_TRUE(map->getNoDataLegend()->GetVisibility());
    EXPECT_STREQ(map->getNoDataLegend()->GetEntryString(0), "No data");
    auto *shape = vtkPolyData::SafeDownCast(marks->GetMapper()->GetInputDataObject(0, 0));
    // Only the one nodata cell is marked.
    ASSERT_EQ(shape->GetNumberOfCells(), 1);
    // The square of cell id 1 * 3 + 1, the middle one.
    double bounds[6];
    shape->GetCellBounds(0, bounds);
    // Row 1 of 3 rows covers y 1..2, since rows run from the top; column 1 covers x 1..2.
    EXPECT_DOUBLE_EQ(bounds[0], 1);
    EXPECT_DOUBLE_EQ(bounds[1], 2);
    EXPECT_DOUBLE_EQ(bounds[2], 1);
    EXPECT_DOUBLE_EQ(bounds[3], 2);
    const double *rgb = marks->GetProperty()->GetColor();
    // Neither white (no lava) nor any colour of the temperature scale.
    EXPECT_LT(rgb[0], 0.5);
    EXPECT_LT(std::abs(rgb[0] - rgb[1]), 0.1);

    TestGrid full{{1000, 1010}, {1020, 1030}};
    useMorphology(full, 10);
    VaDiManager other;
    scene::setUpAfterLoad(other, full.get(), false, 1143, 1360, nullptr);
    // With every cell valid, the nodata marks and their legend still exist but are hidden.
    EXPECT_FALSE(other.getGridView2d()->getNoDataActor()->GetVisibility());
    EXPECT_FALSE(other.getGridView2d()->getNoDataLegend()->GetVisibility());
}

TEST_F(SceneSetUp, MapScalarsContoursAndStyle)
{
    GridView2d *map = vadi.getGridView2d();
    // The map's cell colours come straight from the temperature layer's array, while the contours
    // run over the altitude array.
    EXPECT_EQ(map->getCellPolyData()->GetCellData()->GetScalars(),
              layer("Lava Temperature")->getData()->getScalars());
    EXPECT_EQ(map->getCellMapper()->GetLookupTable(), layer("Lava Temperature")->getLookupTable());
    EXPECT_EQ(map->getContourPolyData()->GetPointData()->GetScalars(),
              layer("Altitude a.s.l.")->getData()->getScalars());
    vtkContourFilter *filter = map->getContourFilter();
    // 1000.7..1100.2 gives five contour levels, from 1000 to 1100.
    ASSERT_EQ(filter->GetNumberOfContours(), 5);
    EXPECT_DOUBLE_EQ(filter->GetValue(0), 1000);
    EXPECT_DOUBLE_EQ(filter->GetValue(4), 1100);
    EXPECT_FALSE(map->getContourActor()->GetPickable());
    EXPECT_TRUE(vadi.getRenderManager()->getRenderer2d()->HasViewProp(map->getContourActor()));
    EXPECT_TRUE(vadi.getRenderManager()->getRenderer2d()->HasViewProp(map->getCellActor()));
    // setUpAfterLoad gives the rubber-band style the map's grid actor.
    EXPECT_EQ(views.style2d->gridActor, map->getGridActor());

    // Showing another substate swaps the map's cell scalars and the 2D bar's title.
    scene::showSubstateIn2d(vadi, "Solidified Lava");
    EXPECT_EQ(map->getCellPolyData()->GetCellData()->GetScalars(),
              layer("Solidified Lava")->getData()->getScalars());
    EXPECT_STREQ(vadi.getRenderManager()->getScalarBar2d()->GetScalarBarActor()->GetTitle(),
                 "Solidified Lava");

    // Back to the temperature: its scale is still solidification to vent.
    TestGrid hot{{0, 1300, 0}, {0, 0, 0}, {0, 0, 1200}};
    // Hot data reaches only 1300, yet the scale keeps the 1143..1360 set at load instead of
    // following the data.
    scene::refreshLayer(vadi, "Lava Temperature", hot.get(), 3, 3);
    scene::showSubstateIn2d(vadi, "Lava Temperature");
    const double *range = layer("Lava Temperature")->getLookupTable()->GetTableRange();
    EXPECT_DOUBLE_EQ(range[0], 1143);
    EXPECT_DOUBLE_EQ(range[1], 1360);
}

TEST_F(SceneSetUp, RefreshMovesSurfacesIn3dAndRangesIn2d)
{
    TestGrid thickness{{0, 2, 0}, {0, 0, 0}, {0, 0, 4}};
    scene::refreshLayer(vadi, "Lava Thickness", thickness.get(), 3, 3);
    // In 3D a refresh moves the surface at once: cell 1 rises to 1040 + 2 + 0.2.
    EXPECT_NEAR(layer("Lava Thickness")->getPoints()->GetPoint(1)[1], 1040 + 2 + 0.2, kTol);

    scene::switchTo2d(vadi, nullptr);
    EXPECT_FALSE(vadi.getRenderManager()->is3DMode);
    TestGrid thicker{{0, 3, 0}, {0, 0, 0}, {0, 0, 6}};
    scene::refreshLayer(vadi, "Lava Thickness", thicker.get(), 3, 3);
    // In 2D the surface waits for the switch back.
    EXPECT_NEAR(layer("Lava Thickness")->getPoints()->GetPoint(1)[1], 1040 + 2 + 0.2, kTol);
    // In 2D, refreshRanges2d sets the thickness table's maximum to the data's maximum, 6, unlike
    // the fixed temperature scale.
    scene::refreshRanges2d(vadi);
    EXPECT_DOUBLE_EQ(layer("Lava Thickness")->getLookupTable()->GetTableRange()[1], 6);

    // Switching back to 3D applies the pending data: 1040 + 3 + 0.2.
    scene::switchTo3d(vadi, nullptr);
    EXPECT_TRUE(vadi.getRenderManager()->is3DMode);
    EXPECT_NEAR(layer("Lava Thickness")->getPoints()->GetPoint(1)[1], 1040 + 3 + 0.2, kTol);
}

TEST_F(SceneSetUp, VentMarkerStandsOnTheTerrain)
{
    VentMarkers vents;
    scene::addVentMarker(vadi, vents, 3, 2, 1); // column 2, row 1: altitude 1100.2
    auto *mapper = vtkPolyDataMapper::SafeDownCast(vents.getCones()[0]->GetMapper());
    auto *cone = vtkConeSource::SafeDownCast(mapper->GetInputAlgorithm());
    // Column 2 and row 1 with cell size 10 give x 20 and z 10; the cone is centred 100 above the
    // terrain, with a radius of 50.
    EXPECT_NEAR(cone->GetCenter()[0], 20, kTol);
    EXPECT_NEAR(cone->GetCenter()[1], 1100.2 + 100, kTol);
    EXPECT_NEAR(cone->GetCenter()[2], 10, kTol);
    EXPECT_DOUBLE_EQ(cone->GetRadius(), 50);

    // scene::clear removes the vent markers, every layer and the map's cell actor.
    scene::clear(vadi, &vents);
    EXPECT_TRUE(vents.getCones().empty());
    EXPECT_TRUE(vadi.getLayerManager()->getLayers().empty());
    EXPECT_EQ(vadi.getGridView2d()->getCellActor(), nullptr);
}
