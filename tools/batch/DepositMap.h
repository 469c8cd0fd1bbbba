#pragma once

// The runner's report map of a run's final state: the deposit (lava and
// solidified lava, in metres) over the terrain as it was before the
// eruption, drawn by the maps module without a display.

#include "maps/MapPainter.h"

#include <QString>

#include <string>

class CAModel;

// "46 800 m³ in 3 h · 6 h simulated": the volume the vents emitted from the
// start of the eruption to the simulated time, how long they emitted, and
// the simulated time. Computed from the emission rates, so that a resumed run
// tells the whole eruption.
QString scenarioText(const CAModel &model);

// The map of the model in its frame.
// The scene reads the model's grids and owns the terrain grid it shows
// (freed by DepositScene's destructor).
class DepositScene {
public:
    DepositScene(const CAModel &model, const std::string &name);
    ~DepositScene();
    DepositScene(const DepositScene &) = delete;
    DepositScene &operator=(const DepositScene &) = delete;
    const maps::MapScene &scene() const { return mapScene; }

private:
    double **terrain = nullptr;
    int ncols = 0;
    maps::MapScene mapScene;
};

// Writes the map as a PNG picture; false with a one-line reason when it
// cannot be written.
bool writeDepositMap(const CAModel &model, const std::string &name, const std::string &path, int width,
                     int height, std::string &error);
