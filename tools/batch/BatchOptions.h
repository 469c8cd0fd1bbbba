#pragma once

#include "core/MapExtent.h"
#include "core/SavePrecision.h"

#include <optional>
#include <string>

// Command line of qorvel-batch.
struct BatchOptions {
    std::string config;          // a .cfg path or a base name
    long long steps = -1;        // -1: run until every emission sequence is over
    std::string saveBase;        // empty: do not save
    double saveEverySeconds = 0; // 0: save only at the end
    SavePrecision savePrecision = SavePrecision::Default;
    std::string realEventFile; // empty: the configuration's own, if any
    std::string geotiffDir;    // empty: no GeoTIFFs (only in builds with GDAL)
    int threads = 0;           // 0: CAModel::defaultStepThreads()
    bool json = false;
    // Pictures rendered offscreen (only in builds with the desktop parts).
    std::string moviePath;        // empty: no movie
    double movieEverySeconds = 0; // 0: a frame after every step
    bool view2d = false;          // the 2D map instead of the 3D view
    int width = 800;
    int height = 600;
    std::string snapshotPath; // .bmp or .png; empty: no picture
    // The report map, drawn without a display (only in builds with the
    // desktop parts); --size sets its size too.
    std::string mapPath; // .png; empty: no map
    int mapWidth = 1600;
    int mapHeight = 1200;
    std::optional<MapExtent> mapExtent; // none: the lava and the vents with a margin
    bool quiet = false;
    bool help = false;
};

// Fills options from argv; on a usage error returns false with a message.
bool parseBatchOptions(int argc, const char *const *argv, BatchOptions &options, std::string &error);

const char *batchUsage();
