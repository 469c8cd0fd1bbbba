#pragma once

// Hand-built models for the automaton's model and step tests.

#include "core/CAModel.h"
#include "core/tests/TestSupport.h"

#include <cmath>
#include <functional>
#include <memory>

// A model of ncols x nrows cells with the given terrain, grids allocated and
// ordinary lava parameters, not yet initialised; the terrain is in place as
// a morphology load leaves it.
inline std::unique_ptr<CAModel> makeModel(int ncols, int nrows, double cellSize,
                                          const std::function<double(int col, int row)> &terrain)
{
    auto model = std::make_unique<CAModel>();
    model->ncols = ncols;
    model->nrows = nrows;
    model->cellSize = cellSize;
    model->cellArea = cellSize * cellSize;
    model->Pclock = 10;
    model->PTsol = 1143;
    model->PTvent = 1360;
    model->PrTsol = 0.08;
    model->PrTvent = 0.9;
    model->PhcTsol = 10;
    model->PhcTvent = 1;
    model->Pcool = 9;
    model->Prho = 2600;
    model->Pepsilon = 0.9;
    model->Psigma = 5.68e-8;
    model->Pcv = 1150;
    model->allocateGrids();
    for (int c = 0; c < ncols; ++c)
        for (int r = 0; r < nrows; ++r)
            model->initialAltitude[c][r] = model->altitude[c][r] = model->altitudeNext[c][r] = terrain(c, r);
    // The tests write grids directly, as loaded files would fill them.
    model->markWholeGridChanged();
    return model;
}

inline void addVent(CAModel &model, int col, int row, std::vector<double> rates, uint32_t emissionTime)
{
    Vent vent;
    vent.col = col;
    vent.row = row;
    vent.id = int32_t(model.vents.size()) + 1;
    vent.rates = rates;
    model.vents.push_back(vent);
    model.emissionRates.push_back({vent.id, rates});
    model.emissionTime = emissionTime;
}

// Puts lava on a cell as a loaded thickness and temperature grid would.
inline void placeLava(CAModel &model, int col, int row, double thickness, double temperature)
{
    model.thickness[col][row] = model.thicknessNext[col][row] = thickness;
    model.temperature[col][row] = model.temperatureNext[col][row] = temperature;
}

// Relaxation rate rr and zero critical thickness at every temperature.
inline void setPlainRheology(CAModel &model, double rr)
{
    model.rLogIntercept = std::log10(rr);
    model.rLogSlope = 0;
    model.hcLogIntercept = -1000; // 10^-1000 underflows to 0
    model.hcLogSlope = 0;
}

inline ::testing::AssertionResult gridsFinite(const CAModel &model)
{
    double **grids[] = {model.altitude,    model.altitudeNext,    model.thickness, model.thicknessNext,
                        model.temperature, model.temperatureNext, model.solidified};
    for (double **grid : grids)
        for (int c = 0; c < model.ncols; ++c)
            for (int r = 0; r < model.nrows; ++r)
                if (!std::isfinite(grid[c][r]))
                    return ::testing::AssertionFailure() << "non-finite value at col " << c << " row " << r;
    return ::testing::AssertionSuccess();
}

inline double gridSum(double **grid, const CAModel &model)
{
    double sum = 0;
    for (int c = 0; c < model.ncols; ++c)
        for (int r = 0; r < model.nrows; ++r)
            sum += grid[c][r];
    return sum;
}

// Runs n steps the way the simulation thread does; returns the last status.
inline int runSteps(CAModel &model, int n)
{
    int status = 0;
    for (int i = 0; i < n; ++i) {
        ++model.currentStep;
        status = model.transitionStep();
    }
    return status;
}
