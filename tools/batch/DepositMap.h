#pragma once

// The runner's report map of a run's final state: the deposit (lava and
// solidified lava, in metres) over the terrain as it was before the
// eruption, drawn by the maps module without a display.

#include "core/MapExtent.h"
#include "maps/MapPainter.h"

#include <QString>

#include <optional>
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

// "PROP · Pclock 10 s · PTsol 1143 K · ...": the outflow rule and the
// physical parameters it reads, for the notes under the map.
QString parametersText(const CAModel &model);

// Writes the map of the lava and the vents with a margin, or of `extent`, as
// a PNG picture; false with a one-line reason when it cannot be written.
bool writeDepositMap(const CAModel &model, const std::string &name, const std::string &path, int width,
                     int height, const std::optional<MapExtent> &extent, std::string &error);
