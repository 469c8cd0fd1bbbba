#pragma once

// Report maps of a grid, north up, drawn with QPainter into a QImage: no
// display, window or OpenGL is involved. The base is the same for every map
// (hillshaded terrain, labelled contour lines, no-data cells, vents, framed
// coordinate ticks, scale bar, north arrow, title and the coordinate system's
// name); a colour layer over it says what the map is about (the deposit of a
// run, the probability of inundation of many runs...) and brings its legend.

#include "core/AsciiGrid.h"
#include "maps/ColourRamp.h"

#include <QColor>
#include <QImage>
#include <QRectF>
#include <QString>

#include <functional>
#include <string>
#include <vector>

namespace maps {

// A class of a categorical layer: cells of exactly `value` take `colour`;
// the legend shows a swatch named `label`.
struct ColourCategory {
    double value;
    QColor colour;
    QString label;
};

// A class of a classed layer: cells from `lower` up to the next class's
// lower bound take `colour`; the legend shows a swatch named `label`.
struct ColourClass {
    double lower;
    QColor colour;
    QString label;
};

// Values over the grid shown through a colour ramp: `minimum` is the ramp's
// first colour, `maximum` its last; cells at or below `transparentUpTo` show
// the terrain through. With `categories`, the layer is categorical instead:
// the ramp and its range are unused, cells whose value is no category's show
// the terrain, and the legend lists the categories in their order. With
// `classes` (ascending lower bounds), cells above `transparentUpTo` take
// their class's colour and the legend lists the classes, highest first.
struct ColourLayer {
    QString title; // "Deposit thickness"
    QString unit;  // "m", "" for a plain ratio
    std::function<double(int col, int row)> value;
    double minimum = 0;
    double maximum = 1;
    double transparentUpTo = 0;
    ColourRamp ramp = depositRamp();
    std::vector<ColourCategory> categories;
    std::vector<ColourClass> classes;
};

struct MapVent {
    int col;
    int row;
};

struct MapScene {
    AsciiGridHeader grid;        // size and position of the cells
    double **altitude = nullptr; // grid[col][row], row 0 north; negative = no data
    std::string projection;      // WKT of the grid's coordinate system, "" without one
    std::vector<MapVent> vents;  // a marker per cell
    ColourLayer layer;
    QString title;
    QString subtitle;
    // Lines of text under the map (the scenario, the parameters...): a long
    // line wraps at its " \u00B7 " separators. The program's version and the
    // date follow them on every map.
    std::vector<QString> notes;
};

// Where the parts of a map of a given size go.
struct MapLayout {
    QRectF frame; // the grid's extent, each cell pixelsPerCell square
    double pixelsPerCell = 0;
    QRectF room;      // where the frame could be, of any shape
    QRectF legend;    // the colour layer's scale and the symbols
    double scale = 1; // sizes relative to a 1600 x 1200 map
};

MapLayout layoutMap(const MapScene &scene, int width, int height);

// Whether the colour layer colours the cell (a cell of no data never).
bool layerColours(const MapScene &scene, int col, int row);

// Needs a QGuiApplication for its fonts (see ensureGuiApplication).
QImage paintMap(const MapScene &scene, int width, int height);

// Makes a QGuiApplication on the "offscreen" platform when the process has
// none, so that a program without windows can draw text without a display.
// It lives until the process ends.
void ensureGuiApplication();

// The image as a PNG file, replaced whole (core/ReplaceFile.h). It is encoded
// in memory first, so that a full disk or a read-only folder is reported once,
// with its reason, as "path: cannot be written: No space left on device".
bool writePng(const QImage &image, const std::string &path, std::string &error);

} // namespace maps
