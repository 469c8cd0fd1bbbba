// The report map: its numbers and names, the terrain it derives, and the
// picture (deposit colours only where the layer has values, the legend, no
// data), drawn without a display.

#include "core/AsciiGrid.h"
#include "core/Grid.h"
#include "core/tests/TestSupport.h"
#include "maps/ColourRamp.h"
#include "maps/MapPainter.h"
#include "maps/MapText.h"
#include "maps/MapWindow.h"
#include "maps/Terrain.h"
#include "maps/tests/RampPixels.h"

#include <gtest/gtest.h>

#include <QImage>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

TEST(MapText, RoundSteps)
{
    struct Case {
        double value, atLeast, atMost;
    };
    for (const Case &c : std::vector<Case>{{1, 1, 1},
                                           {1.2, 2, 1},
                                           {3, 5, 2},
                                           {7, 10, 5},
                                           {145, 200, 100},
                                           {0.03, 0.05, 0.02},
                                           {5000, 5000, 5000}}) {
        EXPECT_TRUE(nearlyEqual(maps::roundStepAtLeast(c.value), c.atLeast)) << c.value;
        EXPECT_TRUE(nearlyEqual(maps::roundStepAtMost(c.value), c.atMost)) << c.value;
    }
    EXPECT_TRUE(nearlyEqual(maps::nextRoundStep(0.5), 1));
    EXPECT_TRUE(nearlyEqual(maps::nextRoundStep(20), 50));
}

TEST(MapText, ContourIntervalGivesFiveToTenLines)
{
    struct Case {
        double minimum, maximum, interval;
    };
    // The bundled example's relief; a plain; a 3 km volcano; a 40 cm mound.
    for (const Case &c :
         std::vector<Case>{{94, 195, 10}, {0, 100, 20}, {120, 3300, 500}, {10.01, 10.42, 0.05}}) {
        const double interval = maps::contourInterval(c.minimum, c.maximum);
        EXPECT_TRUE(nearlyEqual(interval, c.interval)) << c.minimum << ".." << c.maximum << ": " << interval;
        const double lines = std::floor(c.maximum / interval) - std::ceil(c.minimum / interval) + 1;
        EXPECT_GE(lines, 5);
        EXPECT_LE(lines, 10);
    }
    EXPECT_GT(maps::contourInterval(50, 50), 0); // flat: finite, and no line to draw
}

TEST(MapText, NumbersVolumesDurations)
{
    const QString narrow(QChar(0x202F));
    EXPECT_EQ(maps::groupedNumber(2667350.46, 1), "2" + narrow + "667" + narrow + "350.5");
    EXPECT_EQ(maps::groupedNumber(-3000), QChar(0x2212) + ("3" + narrow + "000"));
    EXPECT_EQ(maps::groupedNumber(870), "870");

    EXPECT_EQ(maps::volumeText(46800), "46" + narrow + "800 m\u00B3");
    EXPECT_EQ(maps::volumeText(38149.7), "38" + narrow + "100 m\u00B3");
    EXPECT_EQ(maps::volumeText(3.456), "3.46 m\u00B3");
    EXPECT_EQ(maps::volumeText(1234567), QString::fromUtf8("1.23 × 10⁶ m³"));
    EXPECT_EQ(maps::volumeText(0), "0 m\u00B3");

    struct Case {
        double seconds;
        const char *text;
    };
    for (const Case &c : std::vector<Case>{{0, "0 s"},
                                           {45, "45 s"},
                                           {300, "5 min"},
                                           {330, "5 min 30 s"},
                                           {10800, "3 h"},
                                           {5400, "1 h 30 min"},
                                           {7199.8, "2 h"},
                                           {187200, "2 d 4 h"}})
        EXPECT_EQ(maps::durationText(c.seconds), c.text) << c.seconds;
}

TEST(MapText, CoordinateSystemNameFromWkt)
{
    struct Case {
        std::string wkt, name;
    };
    const std::vector<Case> cases = {
        {kUtm33Prj, "WGS_1984_UTM_Zone_33N"},
        // WKT2: the projected system, not its base.
        {"PROJCRS[\"NZGD2000 / New Zealand Transverse Mercator 2000\",BASEGEOGCRS[\"NZGD2000\","
         "DATUM[\"New Zealand Geodetic Datum 2000\",ELLIPSOID[\"GRS 1980\",6378137,298.257222101]]],"
         "CONVERSION[\"New Zealand Transverse Mercator 2000\",METHOD[\"Transverse Mercator\"]]]",
         "NZGD2000 / New Zealand Transverse Mercator 2000"},
        // Geographic only, lower-case keyword, a doubled quote, spaces before the bracket.
        {"geogcs (\"My \"\"local\"\" datum\",DATUM[\"D\",SPHEROID[\"S\",6378137,298.25]]]",
         "My \"local\" datum"},
        {"COMPOUNDCRS[\"ETRS89 + height\",PROJCRS[\"ETRS89 / UTM zone 32N\",BASEGEOGCRS[\"ETRS89\"]],"
         "VERTCRS[\"EVRF2000\"]]",
         "ETRS89 / UTM zone 32N"},
        {"", ""},
        {"not a coordinate system", ""},
        {"PROJCS[\"unterminated", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(maps::coordinateSystemName(c.wkt), c.name) << c.wkt;
}

// A grid [col][row] filled by f(col, row), freed with the object.
class TestGrid {
public:
    TestGrid(int cols, int rows, const std::function<double(int, int)> &f)
        : cells(allocDoubleGrid(cols, rows)), ncols(cols)
    {
        for (int c = 0; c < cols; ++c)
            for (int r = 0; r < rows; ++r)
                cells[c][r] = f(c, r);
    }
    ~TestGrid() { freeGrid(cells, ncols); }
    TestGrid(const TestGrid &) = delete;
    TestGrid &operator=(const TestGrid &) = delete;
    double **cells;

private:
    int ncols;
};

TEST(Terrain, HillshadeLitFromTheNorthWest)
{
    const double cellsize = 10;
    // Flat ground; ground rising to the south-east (facing the light), and to the north-west.
    TestGrid flat(5, 5, [](int, int) { return 100.0; });
    TestGrid facingLight(5, 5, [](int c, int r) { return 100.0 + 5 * c + 5 * r; });
    TestGrid facingAway(5, 5, [](int c, int r) { return 200.0 - 5 * c - 5 * r; });
    TestGrid withHole(5, 5, [](int c, int r) { return c == 2 && r == 2 ? -9999.0 : 100.0; });
    const std::size_t centre = 2 * 5 + 2;
    EXPECT_NEAR(maps::hillshade(flat.cells, 5, 5, cellsize)[centre], std::sqrt(0.5), 1e-6);
    EXPECT_GT(maps::hillshade(facingLight.cells, 5, 5, cellsize)[centre], 0.95);
    EXPECT_LT(maps::hillshade(facingAway.cells, 5, 5, cellsize)[centre], 0.3);
    const std::vector<float> hole = maps::hillshade(withHole.cells, 5, 5, cellsize);
    EXPECT_EQ(hole[centre], -1.0f);
    EXPECT_NEAR(hole[centre - 1], std::sqrt(0.5), 1e-6);
    // The edge shades as the inside: the slope goes on past it.
    const std::vector<float> lit = maps::hillshade(facingLight.cells, 5, 5, cellsize);
    EXPECT_NEAR(lit[0], lit[centre], 1e-6);
    EXPECT_NEAR(lit[24], lit[centre], 1e-6);
}

TEST(Terrain, ContourLinesJoinIntoWholeLines)
{
    // A cone: one closed ring per level, at its radius.
    TestGrid cone(41, 41, [](int c, int r) { return 100 - std::hypot(c - 20.0, r - 20.0); });
    const std::vector<maps::ContourLine> rings = maps::contourLines(cone.cells, 41, 41, {85, 95});
    ASSERT_EQ(rings.size(), 2u);
    for (const maps::ContourLine &ring : rings) {
        EXPECT_TRUE(ring.closed);
        for (const maps::ContourPoint &p : ring.points)
            EXPECT_NEAR(std::hypot(p.x - 20, p.y - 20), 100 - ring.level, 0.3);
    }

    // A slope falling east, cut by a no-data row: each level is two open lines, north and south of it.
    TestGrid slope(12, 9, [](int c, int r) { return r == 4 ? -9999.0 : 50.0 - c; });
    const std::vector<maps::ContourLine> cut = maps::contourLines(slope.cells, 12, 9, {44.5});
    ASSERT_EQ(cut.size(), 2u);
    for (const maps::ContourLine &line : cut) {
        EXPECT_FALSE(line.closed);
        EXPECT_EQ(line.points.size(), 4u);
        for (const maps::ContourPoint &p : line.points)
            EXPECT_NEAR(p.x, 5.5, 1e-9);
    }
}

class MapPicture : public ::testing::Test {
protected:
    static constexpr int kCols = 40, kRows = 30;
    static void SetUpTestSuite() { maps::ensureGuiApplication(); }

    MapPicture()
        // A cone with a no-data corner (north-west, cols and rows 0..4) and a
        // 3 m deposit on cols 24..28, rows 18..22.
        : altitude(kCols, kRows,
                   [](int c, int r) {
                       return c < 5 && r < 5 ? -9999.0 : 300 - 4 * std::hypot(c - 20.0, r - 15.0);
                   }),
          deposit(kCols, kRows,
                  [](int c, int r) { return c >= 24 && c <= 28 && r >= 18 && r <= 22 ? 3.0 : 0.0; })
    {
        scene.grid.ncols = kCols;
        scene.grid.nrows = kRows;
        scene.grid.xllcorner = 500000;
        scene.grid.yllcorner = 4180000;
        scene.grid.cellsize = 25;
        scene.altitude = altitude.cells;
        scene.projection = kUtm33Prj;
        scene.vents = {{20, 15}};
        scene.title = "Test map";
        scene.subtitle = "100 m\u00B3 in 1 h";
        scene.layer.title = "Deposit thickness";
        scene.layer.unit = "m";
        scene.layer.value = [this](int c, int r) { return deposit.cells[c][r]; };
        scene.layer.maximum = 4;
    }

    // The pixels of cells c0..c1, r0..r1 of the frame.
    static QRect cellsRect(const maps::MapLayout &layout, int c0, int c1, int r0, int r1)
    {
        const double s = layout.pixelsPerCell;
        return QRectF(layout.frame.left() + c0 * s, layout.frame.top() + r0 * s, (c1 - c0 + 1) * s,
                      (r1 - r0 + 1) * s)
            .toAlignedRect();
    }

    TestGrid altitude, deposit;
    maps::MapScene scene;
};

TEST_F(MapPicture, DepositColoursOnlyWhereTheLayerHasValues)
{
    const QImage image = maps::paintMap(scene, 800, 600);
    ASSERT_EQ(image.size(), QSize(800, 600));
    const maps::MapLayout layout = maps::layoutMap(scene, 800, 600);
    const QRect frame = layout.frame.toAlignedRect().adjusted(1, 1, -1, -1);
    const QRect patch = cellsRect(layout, 24, 28, 18, 22);

    EXPECT_GT(rampPixelsIn(image, patch), patch.width() * patch.height() / 2);
    EXPECT_EQ(rampPixelsIn(image, frame), rampPixelsIn(image, patch.adjusted(-1, -1, 1, 1)))
        << "deposit colours outside the deposit's cells";
    EXPECT_GT(rampPixelsIn(image, layout.legend.toAlignedRect()), 1000) << "the legend's colour bar";
    EXPECT_FALSE(layout.legend.intersects(layout.frame));

    // Nothing deposited: the legend stays, the map shows none of its colours.
    scene.layer.value = [](int, int) { return 0.0; };
    const QImage empty = maps::paintMap(scene, 800, 600);
    EXPECT_EQ(rampPixelsIn(empty, frame), 0);
    EXPECT_GT(rampPixelsIn(empty, layout.legend.toAlignedRect()), 1000);
}

TEST_F(MapPicture, NoDataCellsAreFlatLightBlue)
{
    const QImage image = maps::paintMap(scene, 800, 600);
    const maps::MapLayout layout = maps::layoutMap(scene, 800, 600);
    // Inside the no-data corner, clear of its edges (the shade is smoothed up to them).
    const QRect corner = cellsRect(layout, 1, 3, 1, 3);
    const QRgb first = image.pixel(corner.topLeft());
    EXPECT_GT(qBlue(first), qRed(first) + 15);
    EXPECT_GT(qRed(first), 180);
    int different = 0;
    for (int y = corner.top(); y <= corner.bottom(); ++y)
        for (int x = corner.left(); x <= corner.right(); ++x)
            different += image.pixel(x, y) != first;
    EXPECT_EQ(different, 0);
    // The shaded terrain beside it is grey (but where a contour line crosses).
    const QRect beside = cellsRect(layout, 8, 9, 1, 2);
    int grey = 0;
    for (int y = beside.top(); y <= beside.bottom(); ++y)
        for (int x = beside.left(); x <= beside.right(); ++x)
            grey += qRed(image.pixel(x, y)) == qBlue(image.pixel(x, y));
    EXPECT_GT(grey, beside.width() * beside.height() * 3 / 4);
}

TEST_F(MapPicture, AnySizeAndAnyGridDraws)
{
    // Down to the smallest picture the runner takes, and grids with no terrain at all.
    for (const QSize size : {QSize(16, 16), QSize(1600, 400), QSize(300, 2000)})
        EXPECT_EQ(maps::paintMap(scene, size.width(), size.height()).size(), size);
    TestGrid nothing(kCols, kRows, [](int, int) { return -9999.0; });
    scene.altitude = nothing.cells;
    EXPECT_EQ(maps::paintMap(scene, 400, 300).size(), QSize(400, 300));
    TestGrid one(1, 1, [](int, int) { return 5.0; });
    scene.altitude = one.cells;
    scene.grid.ncols = scene.grid.nrows = 1;
    scene.vents = {{0, 0}};
    scene.layer.value = [](int, int) { return 1.0; };
    EXPECT_GT(
        rampPixelsIn(maps::paintMap(scene, 400, 300), maps::layoutMap(scene, 400, 300).frame.toAlignedRect()),
        0);
}

// A flow of a few cells on a large terrain: the report map shows the flow and
// its vent with a margin, at a scale that makes the flow readable.
TEST(ReportMap, FollowsTheResultWithAMargin)
{
    maps::ensureGuiApplication();
    const int ncols = 400, nrows = 300;
    TestGrid altitude(ncols, nrows, [](int c, int r) { return 1000.0 - c - 0.5 * r; });
    TestGrid deposit(ncols, nrows,
                     [](int c, int r) { return c >= 200 && c < 212 && r >= 150 && r < 156 ? 2.0 : 0.0; });
    maps::MapScene scene;
    scene.grid = {ncols, nrows, 500000, 4180000, 10, -9999};
    scene.altitude = altitude.cells;
    scene.vents = {{198, 152}};
    scene.layer.value = [&deposit](int c, int r) { return deposit.cells[c][r]; };
    scene.layer.maximum = 2;

    const CellWindow window = maps::resultWindow(scene, 1600, 1200);
    EXPECT_LE(window.col, 198 - 10);
    EXPECT_GE(window.col + window.cols, 212 + 10);
    EXPECT_LE(window.row, 150 - 10);
    EXPECT_GE(window.row + window.rows, 156 + 10);
    EXPECT_LT(window.cols, ncols / 4);
    EXPECT_LT(window.rows, nrows / 4);

    QImage image;
    std::string error;
    ASSERT_TRUE(maps::paintReportMap(scene, 1600, 1200, std::nullopt, image, error)) << error;
    const maps::WindowedScene shown(scene, window);
    const maps::MapLayout layout = maps::layoutMap(shown.scene(), 1600, 1200);
    EXPECT_GT(layout.pixelsPerCell, 8 * maps::layoutMap(scene, 1600, 1200).pixelsPerCell);
    // The deposit's cells, where the window put them.
    const double s = layout.pixelsPerCell;
    const QRect patch = QRectF(layout.frame.left() + (200 - window.col) * s,
                               layout.frame.top() + (150 - window.row) * s, 12 * s, 6 * s)
                            .toAlignedRect();
    EXPECT_GT(rampPixelsIn(image, patch), patch.width() * patch.height() / 2);
    EXPECT_EQ(rampPixelsIn(image, layout.frame.toAlignedRect()),
              rampPixelsIn(image, patch.adjusted(-1, -1, 1, 1)));

    // An extent chosen by hand: exactly its cells, however little of the flow it holds.
    ASSERT_TRUE(
        maps::paintReportMap(scene, 1600, 1200, MapExtent{502000, 4181000, 502100, 4181100}, image, error))
        << error;
    EXPECT_FALSE(maps::paintReportMap(scene, 1600, 1200, MapExtent{0, 0, 10, 10}, image, error));
    EXPECT_EQ(error.rfind("the extent lies outside the grid", 0), 0u) << error;

    // Nothing to show: the whole terrain.
    scene.vents.clear();
    scene.layer.value = [](int, int) { return 0.0; };
    const CellWindow whole = maps::resultWindow(scene, 1600, 1200);
    EXPECT_EQ(whole.cols, ncols);
    EXPECT_EQ(whole.rows, nrows);
}

} // namespace

// The PNG is encoded in memory: a file that cannot be written gives one line
// with the system's reason, and no half file.
TEST(MapPng, WrittenWholeOrRefusedWithTheReason)
{
    TempDir dir;
    QImage image(8, 6, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    std::string error;
    ASSERT_TRUE(maps::writePng(image, dir.file("map.png"), error)) << error;
    EXPECT_EQ(QImage(QString::fromStdString(dir.file("map.png"))).size(), image.size());

    EXPECT_FALSE(maps::writePng(image, dir.file("missing/map.png"), error));
    EXPECT_EQ(error, dir.file("missing/map.png") + ": cannot be written: No such file or directory");
}
