#include "tools/batch/RunSummary.h"

#include "core/CAModel.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <vector>

LavaCensus takeCensus(const CAModel &model)
{
    LavaCensus census;
    if (!model.hasGrids())
        return census;
    for (int c = 0; c < model.ncols; ++c) {
        for (int r = 0; r < model.nrows; ++r) {
            const double h = model.thickness[c][r];
            const double s = model.solidified[c][r];
            census.volumeOnGrid += h;
            census.volumeSolidified += s;
            if (h > 0 || s > 0)
                ++census.coveredCells;
            census.maxThickness = std::max(census.maxThickness, h);
        }
    }
    census.volumeOnGrid *= model.cellArea;
    census.volumeSolidified *= model.cellArea;
    return census;
}

double fitnessE1(const CAModel &model)
{
    if (!model.hasGrids() || !model.realEvent)
        return 0;
    long long both = 0;
    long long either = 0;
    for (int c = 0; c < model.ncols; ++c) {
        for (int r = 0; r < model.nrows; ++r) {
            const bool observed = model.realEvent[c][r] > 0;
            const bool simulated = model.thickness[c][r] > 0 || model.solidified[c][r] > 0;
            both += observed && simulated;
            either += observed || simulated;
        }
    }
    return either == 0 ? 1.0 : std::sqrt(double(both) / double(either));
}

RunSummary summarise(const CAModel &model, const LavaCensus &start, long long steps,
                     double simulatedSeconds, double wallSeconds, double cellsVisited)
{
    const LavaCensus end = takeCensus(model);
    RunSummary summary;
    summary.steps = steps;
    summary.simulatedSeconds = simulatedSeconds;
    summary.wallSeconds = wallSeconds;
    summary.cellStepsPerSecond = wallSeconds > 0 ? cellsVisited / wallSeconds : 0;
    summary.volumeEmitted = model.volumeEmitted;
    summary.volumeOnGrid = end.volumeOnGrid;
    summary.volumeSolidified = end.volumeSolidified;
    summary.volumeRemoved = model.volumeRemoved;
    const double gained = (end.volumeOnGrid - start.volumeOnGrid) +
                          (end.volumeSolidified - start.volumeSolidified);
    summary.massBalanceError = summary.volumeEmitted > 0
                                   ? (summary.volumeEmitted - gained - summary.volumeRemoved) /
                                         summary.volumeEmitted
                                   : 0;
    summary.coveredCells = end.coveredCells;
    summary.maxThickness = end.maxThickness;
    summary.hasRealEvent = model.realEvent != nullptr;
    summary.e1 = fitnessE1(model);
    summary.finalStep = model.currentStep;
    summary.finalTime = model.elapsedTime;
    return summary;
}

namespace {

// Shortest text that reads back to the same double, independent of the locale.
std::string number(double value)
{
    char text[64];
    auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

} // namespace

std::string formatSummary(const RunSummary &summary, bool json)
{
    std::vector<std::pair<std::string, std::string>> fields = {
        {"steps", std::to_string(summary.steps)},
        {"simulated_seconds", number(summary.simulatedSeconds)},
        {"wall_seconds", number(summary.wallSeconds)},
        {"cell_steps_per_second", number(summary.cellStepsPerSecond)},
        {"volume_emitted", number(summary.volumeEmitted)},
        {"volume_on_grid", number(summary.volumeOnGrid)},
        {"volume_solidified", number(summary.volumeSolidified)},
        {"volume_removed", number(summary.volumeRemoved)},
        {"mass_balance_error", number(summary.massBalanceError)},
        {"covered_cells", std::to_string(summary.coveredCells)},
        {"max_thickness", number(summary.maxThickness)},
        {"final_step", std::to_string(summary.finalStep)},
        {"final_time", number(summary.finalTime)},
    };
    if (summary.hasRealEvent)
        fields.emplace_back("e1", number(summary.e1));

    std::string text;
    if (json) {
        text = "{";
        for (size_t i = 0; i < fields.size(); ++i)
            text += (i ? ", \"" : "\"") + fields[i].first + "\": " + fields[i].second;
        text += "}\n";
    } else {
        for (const auto &[key, value] : fields)
            text += key + "=" + value + "\n";
    }
    return text;
}
