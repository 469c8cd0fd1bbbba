#pragma once

// The part of a grid a report map shows. A flow of a kilometre on a DEM of
// forty would be a speck on a map of the whole grid: a map shows the cells
// its colour layer colours and the vents, with a margin, or the extent its
// reader asks for. Only the picture is cut; the run and its grids are whole.

#include "core/MapExtent.h"
#include "maps/MapPainter.h"

#include <QImage>

#include <optional>
#include <string>
#include <vector>

namespace maps {

// The coloured cells and the vents, a margin of a quarter of their size (at
// least ten cells) around them, widened to the shape the page gives the map
// and kept inside the grid; the whole grid when nothing is coloured and there
// is no vent.
CellWindow resultWindow(const MapScene &scene, int width, int height);

// The scene cut to a window: its own terrain grid, cells and vents shifted,
// map coordinates kept. Reads the whole scene's layer, which must outlive it.
class WindowedScene {
public:
    WindowedScene(const MapScene &whole, const CellWindow &window);
    WindowedScene(const WindowedScene &) = delete;
    WindowedScene &operator=(const WindowedScene &) = delete;
    const MapScene &scene() const { return scene_; }
    void addNote(const QString &note) { scene_.notes.push_back(note); }

private:
    MapScene scene_;
    std::vector<double> altitude_;
    std::vector<double *> columns_;
};

// A report map of the scene: the window of `extent` when one is given, else
// the result's (resultWindow). A map that leaves coloured cells out says so
// in its notes. False with a message when the extent misses the grid.
bool paintReportMap(const MapScene &scene, int width, int height, const std::optional<MapExtent> &extent,
                    QImage &image, std::string &error);

// paintReportMap's picture, drawn without a display and written whole as a
// PNG; false with one line naming the file when it fails.
bool writeReportMap(const MapScene &scene, const std::string &path, int width, int height,
                    const std::optional<MapExtent> &extent, std::string &error);

} // namespace maps
