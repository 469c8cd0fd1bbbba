/*
 * Builds test terrain and lava for comparing steps. buildSyntheticVolcano sets the grid,
 * altitudes, parameters and one vent before initFreshStart. coverWithLava then fills a disk in
 * both thickness and temperature grid pairs.
 */
#include "core/reference/SyntheticVolcano.h"

#include "core/CAModel.h"
#include "core/Grid.h"

#include <cmath>

void buildSyntheticVolcano(CAModel &model, int size, int algorithm)
{
    model.ncols = size;
    model.nrows = size;
    model.cellSize = 10;
    model.cellArea = 100;
    model.allocateGrids();
    const double centre = (size - 1) / 2.0;
    for (int c = 0; c < size; ++c) {
        for (int r = 0; r < size; ++r) {
            // Distance is scaled by half the side, so the altitude is 1000 m at the centre and
            // about 135 m at mid-edge (e^-2).
            const double distance = std::hypot(c - centre, r - centre) / (size / 2.0);
            // A cone with gentle ripples, so that flows split and merge.
            model.altitude[c][r] =
                1000.0 * std::exp(-2.0 * distance) + 3.0 * std::sin(c * 0.07) * std::cos(r * 0.05);
        }
    }
    copyGrid(model.initialAltitude, model.altitude, size, size);
    model.Pclock = 10;
    model.PTsol = 1143;
    model.PTvent = 1360;
    model.PrTsol = 0.05;
    model.PrTvent = 0.7;
    model.PhcTsol = 8;
    model.PhcTvent = 0.6;
    model.Pcool = 9;
    model.Prho = 2600;
    model.Pepsilon = 0.9;
    model.Psigma = 5.68e-8;
    model.Pcv = 1150;
    model.algorithm = algorithm;
    model.emissionTime = 3600;
    Vent vent;
    // For an even size the vent sits half a cell past the geometric centre: column 50 against 49.5
    // for size 100.
    vent.col = size / 2;
    vent.row = size / 2;
    vent.id = 1;
    vent.rates = {100.0, 100.0, 100.0};
    model.vents = {vent};
    model.emissionRates = {EmissionRate{1, vent.rates}};
    model.initFreshStart();
}

long long coverWithLava(CAModel &model, double radiusFraction)
{
    const double centre = (model.ncols - 1) / 2.0;
    const double radius = radiusFraction * model.ncols / 2.0;
    long long cells = 0;
    for (int c = 0; c < model.ncols; ++c) {
        for (int r = 0; r < model.nrows; ++r) {
            const double distance = std::hypot(c - centre, r - centre);
            if (distance > radius)
                continue;
            // Example: radius 10 and distance 5 give 1 + 3 * 0.5 = 2.5 m.
            const double h = 1.0 + 3.0 * (1.0 - distance / radius);
            // thicknessNext must start equal to thickness, since the step adds and subtracts
            // transfers from it.
            model.thickness[c][r] = model.thicknessNext[c][r] = h;
            model.temperature[c][r] = model.temperatureNext[c][r] = model.PTvent;
            model.growWindow(c, r);
            ++cells;
        }
    }
    return cells;
}
