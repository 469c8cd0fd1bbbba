// The pictures of a calibration, drawn offscreen: the fit's three classes in
// their own colours over the terrain, and the convergence plot's file.

#include "calibration/CalibrationPictures.h"

#include "core/Grid.h"
#include "core/tests/TestSupport.h"
#include "maps/MapPainter.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QPoint>

#include <cstdlib>
#include <filesystem>

namespace {

// True when the red, green and blue channels each lie within 4 of the colour's, so 0x7c to 0x84
// all pass against 0x80; the alpha channel is not compared.
bool near(QRgb pixel, const QColor &colour)
{
    return std::abs(qRed(pixel) - colour.red()) <= 4 && std::abs(qGreen(pixel) - colour.green()) <= 4 &&
           std::abs(qBlue(pixel) - colour.blue()) <= 4;
}

// rfind from position 0 can only match at the start, so the error must begin with the path
// followed by ": ", and it must hold no line break anywhere.
void expectOneLineNaming(const std::string &error, const std::string &path)
{
    EXPECT_EQ(error.rfind(path + ": ", 0), 0u) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
}

TEST(CalibrationPictures, FitColoursEachClassAndLeavesTheRestAsTerrain)
{
    using namespace calibration;
    // Twelve columns give three whole columns to each class in the cells below (0–2 hits, 3–5
    // misses, 6–8 false alarms) and leave columns 9–11 as none.
    const int ncols = 12, nrows = 10;
    const AsciiGridHeader header{ncols, nrows, 480000, 4150000, 30, -9999};
    // Flat ground: no contour line crosses a cell's centre.
    double **altitude = allocDoubleGrid(ncols, nrows);
    for (int c = 0; c < ncols; ++c)
        for (int r = 0; r < nrows; ++r)
            altitude[c][r] = 100;
    // Column blocks of hits, misses and false alarms; the rest none.
    std::vector<uint8_t> cells(size_t(ncols) * nrows, kFitNone);
    // Cells are stored column by column: cell (c, r) sits at c * nrows + r, so cell (4, 2) is
    // entry 42, a miss.
    for (int c = 0; c < 9; ++c)
        for (int r = 0; r < nrows; ++r)
            cells[size_t(c) * nrows + size_t(r)] = c < 3 ? kFitHit : c < 6 ? kFitMiss : kFitFalseAlarm;

    TempDir dir;
    const std::string path = dir.file("fit.png");
    std::string error;
    ASSERT_TRUE(
        writeFitPicture(path, header, kUtm33Prj, altitude, cells, "Fit", {}, std::nullopt, 800, 600, error))
        << error;
    EXPECT_EQ(std::filesystem::directory_iterator(dir.path())->path().filename(), "fit.png");
    const QImage image(QString::fromStdString(path));
    ASSERT_EQ(image.size(), QSize(800, 600));

    // The scene and layout are rebuilt from the same inputs at the same 800 x 600 size, and the
    // test expects them to place each cell where the written picture has it.
    const maps::MapScene scene = fitScene(header, kUtm33Prj, altitude, cells, "Fit");
    const maps::MapLayout layout = maps::layoutMap(scene, 800, 600);
    // The pixel at the middle of cell (c, r): the frame's top-left corner plus c + 0.5 and r + 0.5
    // cells of pixelsPerCell each.
    auto centre = [&](int c, int r) {
        const double s = layout.pixelsPerCell;
        return image.pixel(
            QPoint(int(layout.frame.left() + (c + 0.5) * s), int(layout.frame.top() + (r + 0.5) * s)));
    };
    // Each class's colour is taken from the scene's own categories. A class with no category fails
    // the test and gives an invalid QColor.
    auto colourOf = [&](FitCell cell) {
        for (const maps::ColourCategory &category : scene.layer.categories)
            if (category.value == cell)
                return category.colour;
        ADD_FAILURE() << "no category for " << int(cell);
        return QColor();
    };
    const QColor hit = colourOf(kFitHit), miss = colourOf(kFitMiss), falseAlarm = colourOf(kFitFalseAlarm);
    // The colours must be distinct first, or a pixel near one class's colour could also pass as
    // another's.
    EXPECT_TRUE(hit != miss && miss != falseAlarm && hit != falseAlarm);
    EXPECT_TRUE(near(centre(1, 4), hit)) << std::hex << centre(1, 4);
    EXPECT_TRUE(near(centre(4, 4), miss)) << std::hex << centre(4, 4);
    EXPECT_TRUE(near(centre(7, 4), falseAlarm)) << std::hex << centre(7, 4);
    // Column 10 holds kFitNone over flat ground, so only the terrain shading shows, and it must be
    // a grey with equal channels.
    const QRgb none = centre(10, 4);
    EXPECT_TRUE(qRed(none) == qGreen(none) && qGreen(none) == qBlue(none))
        << "terrain grey: " << std::hex << none;

    // With one entry fewer than 12 x 10, the cells no longer match the header, and the write must
    // fail with one line naming the path.
    cells.pop_back();
    EXPECT_FALSE(
        writeFitPicture(path, header, kUtm33Prj, altitude, cells, "Fit", {}, std::nullopt, 800, 600, error));
    expectOneLineNaming(error, path);
    freeGrid(altitude, ncols);
}

TEST(CalibrationPictures, ConvergenceIsWrittenWholeWithItsSize)
{
    const std::vector<double> scores = {0.2, 0.45, 0, 0.3, 0.52, 0.6, 0.58, 0.61, 0.64, 0.63, 0.66};
    TempDir dir;
    const std::string path = dir.file("convergence.png");
    std::string error;
    ASSERT_TRUE(calibration::writeConvergencePicture(path, scores, 5, "e1", "Calibration", 900, 500, error))
        << error;
    EXPECT_EQ(std::filesystem::directory_iterator(dir.path())->path().filename(), "convergence.png");
    EXPECT_EQ(QImage(QString::fromStdString(path)).size(), QSize(900, 500));

    // The folder "missing" is never created, so the write must fail, and the error must name this
    // path.
    const std::string missing = dir.file("missing/convergence.png");
    EXPECT_FALSE(
        calibration::writeConvergencePicture(missing, scores, 5, "e1", "Calibration", 900, 500, error));
    expectOneLineNaming(error, missing);
}

} // namespace
