/*
 * Builds the runner's report map of a model's final state. scenarioText and parametersText give
 * the subtitle and the notes. DepositScene fills a maps::MapScene with the pre-eruption terrain,
 * the vents on the grid and a deposit-thickness layer. writeDepositMap draws that scene to a file
 * through maps::writeReportMap. The scene owns its terrain grid, but its layer reads the model's
 * grids, so the model must outlive it.
 */
#include "tools/batch/DepositMap.h"

#include "core/AsciiGrid.h"
#include "core/CAModel.h"
#include "core/Grid.h"
#include "core/ParameterTable.h"
#include "maps/MapText.h"
#include "maps/MapWindow.h"

#include <QStringList>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>

QString scenarioText(const CAModel &model)
{
    const double time = model.elapsedTime;
    const double interval = double(model.emissionTime);
    double volume = 0;
    double emissionEnd = 0;
    for (const Vent &vent : model.vents) {
        if (!model.cellInGrid(vent.col, vent.row))
            continue;
        for (std::size_t i = 0; i < vent.rates.size(); ++i) {
            const double start = double(i) * interval;
            // Each emission interval adds only its part before the simulated time: with 3600 s
            // intervals at 5400 s, interval 1 adds rate × 1800 s and interval 2 adds nothing
            // through the max.
            volume += vent.rates[i] * std::max(0.0, std::min(start + interval, time) - start);
            // This is the end of the last interval with a positive rate, whatever the time; the
            // return below caps it at the simulated time.
            if (vent.rates[i] > 0)
                emissionEnd = std::max(emissionEnd, start + interval);
        }
    }
    const QString simulated = maps::durationText(time) + QStringLiteral(" simulated");
    // The negated test also treats a NaN volume as no lava.
    if (!(volume > 0))
        return QStringLiteral("No lava emitted \u00B7 ") + simulated;
    return maps::volumeText(volume) + QStringLiteral(" in ") +
           maps::durationText(std::min(emissionEnd, time)) + QStringLiteral(" \u00B7 ") + simulated;
}

QString parametersText(const CAModel &model)
{
    QStringList pieces{QString::fromLatin1(algorithmName(model.algorithm))};
    // The table's order, which is the parameters file's.
    const std::map<std::string, double> values = parametersMap(model);
    for (const std::string &key : physicalParameterKeys()) {
        const auto it = values.find(key);
        if (it != values.end())
            pieces << QString::fromStdString(key) + ' ' + QString::number(it->second, 'g', 4);
    }
    return pieces.join(QStringLiteral(" \u00B7 "));
}

DepositScene::DepositScene(const CAModel &model, const std::string &name) : ncols(model.ncols)
{
    maps::MapScene &s = mapScene;
    s.grid = model.frame.header;
    s.grid.ncols = model.ncols;
    s.grid.nrows = model.nrows;
    s.grid.cellsize = model.cellSize;
    s.projection = model.frame.projection;
    s.title = QStringLiteral("Lava deposit \u2013 ") + QString::fromStdString(name);
    s.subtitle = scenarioText(model);
    s.notes.push_back(QStringLiteral("Parameters: ") + parametersText(model));
    if (!model.hasGrids())
        return;

    // The ground before the eruption: solidified lava has raised the altitude.
    terrain = allocDoubleGrid(model.ncols, model.nrows);
    double deepest = 0;
    for (int c = 0; c < model.ncols; ++c) {
        for (int r = 0; r < model.nrows; ++r) {
            const double z = model.altitude[c][r];
            // Cells with a negative altitude keep it as it is, and deepest ignores them; elsewhere
            // the solidified lava is taken off.
            terrain[c][r] = z < 0 ? z : z - model.solidified[c][r];
            if (z >= 0)
                deepest = std::max(deepest, model.thickness[c][r] + model.solidified[c][r]);
        }
    }
    s.altitude = terrain;
    for (const Vent &vent : model.vents)
        if (model.cellInGrid(vent.col, vent.row))
            s.vents.push_back({vent.col, vent.row});

    maps::ColourLayer &layer = s.layer;
    layer.title = QStringLiteral("Deposit thickness");
    layer.unit = QStringLiteral("m");
    // The lambda holds the model by reference, so the map shows the grids as they are when it is
    // drawn.
    layer.value = [&model](int col, int row) {
        return model.thickness[col][row] + model.solidified[col][row];
    };
    layer.minimum = 0;
    // A round top for the scale, so that its labels are round numbers.
    const double step = maps::roundStepAtLeast(deepest / 5);
    // If the step comes out as 2, a deepest of 7.3 m gives a top of 8 m; no deposit at all gives a
    // top of 1.
    layer.maximum = deepest > 0 ? std::ceil(deepest / step) * step : 1;
    layer.transparentUpTo = 0;
}

DepositScene::~DepositScene()
{
    // The column count kept at construction is the one freeGrid needs, since the grid was
    // allocated as ncols columns.
    freeGrid(terrain, ncols);
}

bool writeDepositMap(const CAModel &model, const std::string &name, const std::string &path, int width,
                     int height, const std::optional<MapExtent> &extent, std::string &error)
{
    const DepositScene scene(model, name);
    return maps::writeReportMap(scene.scene(), path, width, height, extent, error);
}
