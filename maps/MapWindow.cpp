/*
 * Chooses the window of cells a report map shows and cuts the scene to it. resultWindow bounds the
 * vents and coloured cells, adds a margin and widens the window to the page's shape. WindowedScene
 * copies the window's terrain and shifts vents and layer lookups into window coordinates.
 * paintReportMap takes either that window or the requested extent's, adds a note when coloured
 * cells fall outside, and paints. writeReportMap adds the headless application and the PNG
 * writing.
 */
#include "maps/MapWindow.h"

#include <algorithm>
#include <cmath>

namespace maps {

namespace {

// [low, low + length) grown to `wanted` cells about its middle, then moved
// (and at last cut) to lie within [0, size).
void fit(int &low, int &length, int wanted, int size)
{
    // Example: low 30, length 20, wanted 50, size 100 gives low 15 and length 50; a wanted size
    // above the grid's gives the whole range from 0.
    wanted = std::min(std::max(wanted, length), size);
    low -= (wanted - length) / 2;
    length = wanted;
    low = std::clamp(low, 0, size - length);
}

} // namespace

CellWindow resultWindow(const MapScene &scene, int width, int height)
{
    const int ncols = scene.grid.ncols, nrows = scene.grid.nrows;
    const CellWindow whole{0, 0, std::max(0, ncols), std::max(0, nrows)};
    // The bounds start empty, so c1 < 0 afterwards means no vent lay inside the grid and no cell
    // was coloured.
    int c0 = ncols, c1 = -1, r0 = nrows, r1 = -1;
    auto take = [&](int c, int r) {
        c0 = std::min(c0, c);
        c1 = std::max(c1, c);
        r0 = std::min(r0, r);
        r1 = std::max(r1, r);
    };
    for (const MapVent &vent : scene.vents)
        if (vent.col >= 0 && vent.col < ncols && vent.row >= 0 && vent.row < nrows)
            take(vent.col, vent.row);
    if (scene.layer.value)
        for (int c = 0; c < ncols; ++c)
            for (int r = 0; r < nrows; ++r)
                if (layerColours(scene, c, r))
                    take(c, r);
    if (c1 < 0)
        return whole;

    CellWindow window{c0, r0, c1 - c0 + 1, r1 - r0 + 1};
    // A 40 by 20 result gets a margin of 10 on each side, so 60 by 40 is wanted.
    const int margin = std::max(10, std::max(window.cols, window.rows) / 4);
    int wantedCols = window.cols + 2 * margin, wantedRows = window.rows + 2 * margin;
    // The page's shape: a tall flow on a wide page gets the terrain beside it.
    const QRectF room = layoutMap(scene, width, height).room;
    const double shape = room.width() / room.height();
    // With a room twice as wide as tall, 60 by 40 becomes 80 by 40; in the other case the columns
    // stay and rows are added.
    if (wantedCols < shape * wantedRows)
        wantedCols = int(std::ceil(shape * wantedRows));
    else
        wantedRows = int(std::ceil(wantedCols / shape));
    fit(window.col, window.cols, wantedCols, ncols);
    fit(window.row, window.rows, wantedRows, nrows);
    return window;
}

WindowedScene::WindowedScene(const MapScene &whole, const CellWindow &w) : scene_(whole)
{
    const double cs = whole.grid.cellsize;
    scene_.grid.ncols = w.cols;
    scene_.grid.nrows = w.rows;
    scene_.grid.xllcorner = whole.grid.xllcorner + w.col * cs;
    // Row 0 is north, so the window's south edge lies above the rows beneath it: with 100 rows, a
    // window of 30 rows from row 10 has 60 rows beneath.
    scene_.grid.yllcorner = whole.grid.yllcorner + (whole.grid.nrows - w.row - w.rows) * cs;
    if (whole.altitude) {
        // One block holds the window's columns one after another, and columns_ points at each of
        // them, giving the altitude[col][row] shape the scene expects; scene_.altitude points into
        // these members, which is why copying is deleted.
        altitude_.resize(std::size_t(w.cols) * std::size_t(w.rows));
        for (int c = 0; c < w.cols; ++c) {
            double *column = altitude_.data() + std::size_t(c) * std::size_t(w.rows);
            std::copy_n(whole.altitude[w.col + c] + w.row, w.rows, column);
            columns_.push_back(column);
        }
        scene_.altitude = columns_.data();
    }
    if (whole.layer.value)
        scene_.layer.value = [value = whole.layer.value, c0 = w.col, r0 = w.row](int col, int row) {
            return value(col + c0, row + r0);
        };
    scene_.vents.clear();
    for (const MapVent &vent : whole.vents)
        if (vent.col >= w.col && vent.col < w.col + w.cols && vent.row >= w.row && vent.row < w.row + w.rows)
            scene_.vents.push_back({vent.col - w.col, vent.row - w.row});
}

bool paintReportMap(const MapScene &scene, int width, int height, const std::optional<MapExtent> &extent,
                    QImage &image, std::string &error)
{
    CellWindow window = resultWindow(scene, width, height);
    if (extent && !extentWindow(scene.grid, *extent, window, error))
        return false;
    WindowedScene windowed(scene, window);
    if (extent) {
        bool outside = false;
        // Stops at the first coloured cell found outside the window.
        for (int c = 0; c < scene.grid.ncols && !outside; ++c)
            for (int r = 0; r < scene.grid.nrows && !outside; ++r)
                outside = (c < window.col || c >= window.col + window.cols || r < window.row ||
                           r >= window.row + window.rows) &&
                          layerColours(scene, c, r);
        if (outside)
            windowed.addNote(QStringLiteral("The layer reaches beyond this map's extent"));
    }
    image = paintMap(windowed.scene(), width, height);
    return true;
}

bool writeReportMap(const MapScene &scene, const std::string &path, int width, int height,
                    const std::optional<MapExtent> &extent, std::string &error)
{
    // Checked before any application is made or anything is drawn.
    if (width <= 0 || height <= 0) {
        error = path + ": a picture needs a size";
        return false;
    }
    ensureGuiApplication();
    QImage image;
    if (!paintReportMap(scene, width, height, extent, image, error)) {
        error = path + ": " + error;
        return false;
    }
    return writePng(image, path, error);
}

} // namespace maps
