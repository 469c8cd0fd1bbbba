// The picture of a study, drawn offscreen: reached cells in the probability
// ramp's colours, unreached and no-data cells without them.

#include "hazard/ProbabilityPicture.h"

#include "core/Grid.h"
#include "core/tests/TestSupport.h"
#include "hazard/VentPlacement.h"
#include "maps/MapPainter.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QRect>

#include <cstdlib>
#include <filesystem>
#include <set>

namespace {

// A pixel matches a colour when each of its red, green and blue channels is within 4 of the
// colour's; alpha is not compared. This lets scaled and blended pixels still count as the class
// colour.
bool near(QRgb pixel, const QColor &colour)
{
    return std::abs(qRed(pixel) - colour.red()) <= 4 && std::abs(qGreen(pixel) - colour.green()) <= 4 &&
           std::abs(qBlue(pixel) - colour.blue()) <= 4;
}

// True when the pixel is near the colour of any probability class. An unreached or no-data cell
// must fail this test.
bool inClasses(QRgb pixel)
{
    for (const maps::ColourClass &colourClass : hazard::probabilityClasses())
        if (near(pixel, colourClass.colour))
            return true;
    return false;
}

// Finds a class by its exact lower bound. An unmatched bound gives a default-constructed QColor,
// so the expectation that uses it fails instead of reading past the list.
QColor classColour(double lower)
{
    for (const maps::ColourClass &colourClass : hazard::probabilityClasses())
        if (colourClass.lower == lower)
            return colourClass.colour;
    return {};
}

TEST(ProbabilityPicture, ReachedCellsTakeTheirClassAndOthersShowTheTerrain)
{
    const int ncols = 12, nrows = 10;
    const AsciiGridHeader header{ncols, nrows, 480000, 4150000, 30, -9999};
    // Flat ground: no contour line crosses a cell's centre.
    double **altitude = allocDoubleGrid(ncols, nrows);
    for (int c = 0; c < ncols; ++c)
        for (int r = 0; r < nrows; ++r)
            altitude[c][r] = c >= 10 && r >= 8 ? -9999 : 100;
    hazard::HazardGrids grids;
    grids.ncols = ncols;
    grids.nrows = nrows;
    grids.membersCombined = 20;
    grids.probability.assign(size_t(ncols) * nrows, 0);
    // The probability grid is row-major, unlike the altitude grid, which is indexed [column][row].
    // For example, cell (8, 5) is at index 5 * 12 + 8 = 68.
    auto at = [&](int c, int r) -> float & { return grids.probability[size_t(r) * ncols + size_t(c)]; };
    // Columns 0 to 5 are reached in every member, so cell (4, 6) must show the class whose lower
    // bound is 0.5. Cell (8, 5), at 0.07, must show the 0.05 class, and cell (7, 3), at 0.005, the
    // class that starts at 0.
    for (int c = 0; c < 6; ++c)
        for (int r = 0; r < nrows; ++r)
            at(c, r) = 1;
    at(8, 5) = 0.07f;
    at(7, 3) = 0.005f;
    for (int c = 10; c < ncols; ++c)
        for (int r = 8; r < nrows; ++r)
            at(c, r) = hazard::HazardGrids::kNoValue;
    const std::vector<hazard::CandidateVent> vents = {{1, 1, 0, 0, 1}};

    TempDir dir;
    const std::string path = dir.file("probability.png");
    std::string error;
    ASSERT_TRUE(hazard::writeProbabilityPicture(path, header, kUtm33Prj, altitude, vents, grids, "Hazard", {},
                                                std::nullopt, 800, 600, error))
        << error;
    // The written file appears in the directory under its own name.
    EXPECT_EQ(std::filesystem::directory_iterator(dir.path())->path().filename(), "probability.png");
    const QImage image(QString::fromStdString(path));
    ASSERT_FALSE(image.isNull());
    ASSERT_EQ(image.size(), QSize(800, 600));

    // Rebuilds the layout the writer used, so cell centres can be found in the image. Column c's
    // centre is at frame.left + (c + 0.5) * pixelsPerCell.
    const maps::MapLayout layout = maps::layoutMap(
        hazard::probabilityScene(header, kUtm33Prj, altitude, vents, grids, "Hazard"), 800, 600);
    auto centre = [&](int c, int r) {
        const double s = layout.pixelsPerCell;
        return image.pixel(
            QPoint(int(layout.frame.left() + (c + 0.5) * s), int(layout.frame.top() + (r + 0.5) * s)));
    };
    EXPECT_TRUE(near(centre(4, 6), classColour(0.5))) << std::hex << centre(4, 6);
    EXPECT_TRUE(near(centre(8, 5), classColour(0.05))) << std::hex << centre(8, 5);
    EXPECT_TRUE(near(centre(7, 3), classColour(0))) << std::hex << centre(7, 3);
    // Cell (8, 2) keeps probability 0. It is unreached, so it must show terrain and no class
    // colour.
    EXPECT_FALSE(inClasses(centre(8, 2))) << "unreached: " << std::hex << centre(8, 2);
    EXPECT_FALSE(inClasses(centre(11, 9))) << "no data: " << std::hex << centre(11, 9);

    // Every class has its swatch in the legend, the ones no cell takes too.
    const QRect legend = layout.legend.toAlignedRect().intersected(image.rect());
    for (const maps::ColourClass &colourClass : hazard::probabilityClasses()) {
        bool shown = false;
        for (int x = legend.left(); x <= legend.right() && !shown; ++x)
            for (int y = legend.top(); y <= legend.bottom() && !shown; ++y)
                shown = near(image.pixel(x, y), colourClass.colour);
        EXPECT_TRUE(shown) << colourClass.label.toStdString();
    }

    // A directory that does not exist must make the write fail. The error must start with the path
    // and ": ", and must fit on one line.
    EXPECT_FALSE(hazard::writeProbabilityPicture(dir.file("missing/probability.png"), header, "", altitude,
                                                 vents, grids, "Hazard", {}, std::nullopt, 800, 600, error));
    EXPECT_EQ(error.rfind(dir.file("missing/probability.png") + ": ", 0), 0u) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    freeGrid(altitude, ncols);
}

} // namespace
