/*
 * Measures a model's lava state and reports a run from it. takeCensus scans the cells inside
 * stateBox for volumes, peak thicknesses, covered cells and the runout from the nearest vent that
 * lies in the grid. fitnessE1 compares covered cells with the real event over the whole grid.
 * summarise takes a census of the end state and compares it with the start census the caller took
 * before the run to give the mass balance; it also copies the run's counters from the model.
 * formatSummary turns the result into key=value lines or one JSON object with the same keys in the
 * same order.
 */
#include "tools/batch/RunSummary.h"

#include "core/CAModel.h"
#include "core/MemoryBudget.h"
#include "core/NumberText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <vector>

namespace {

// A cell's indices, in the order the grids are indexed: [col][row].
struct CellPosition {
    int col;
    int row;
};

// Negative altitude marks a cell outside the map; takeCensus skips such a cell.
bool isNoDataCell(const CAModel &model, int col, int row)
{
    return model.altitude[col][row] < 0;
}

// A vent left outside a smaller grid (an edited vent list) feeds no cell, so
// no flow starts there.
std::vector<CellPosition> ventCellsInGrid(const CAModel &model)
{
    // Vents are kept in list order; two vents on one cell give two equal entries, which changes no
    // distance.
    std::vector<CellPosition> cells;
    for (const Vent &vent : model.vents)
        if (model.cellInGrid(vent.col, vent.row))
            cells.push_back({vent.col, vent.row});
    return cells;
}

long long squaredCellDistance(int col, int row, const CellPosition &other)
{
    // The differences are widened before squaring, so that a span of 50000 cells (2.5e9 when
    // squared) cannot overflow int.
    const long long dc = col - other.col;
    const long long dr = row - other.row;
    return dc * dc + dr * dr;
}

// Squared distance, in cells, from (col, row) to its nearest vent. The search
// stops at the first vent no farther than `enough`: the cell then cannot take
// the runout beyond `enough`, and most cells of a flow are that close, which
// keeps a long fissure from costing a pass over all its cells for every cell.
long long squaredCellsToNearestVent(int col, int row, const std::vector<CellPosition> &vents,
                                    long long enough)
{
    // -1 stands for no vent seen yet, and it is returned for an empty list; takeCensus never
    // passes one.
    long long nearest = -1;
    for (const CellPosition &vent : vents) {
        const long long d2 = squaredCellDistance(col, row, vent);
        if (nearest < 0 || d2 < nearest)
            nearest = d2;
        // Stopping early can only return a value at or below `enough`, which cannot raise the
        // maximum. For example, with enough 25, a vent at 9 ends the search even if a nearer one
        // follows.
        if (nearest <= enough)
            break;
    }
    return nearest;
}

} // namespace

// Without grids, every field stays 0.
LavaCensus takeCensus(const CAModel &model)
{
    LavaCensus census;
    if (!model.hasGrids())
        return census;
    const std::vector<CellPosition> vents = ventCellsInGrid(model);
    long long runoutCells2 = 0; // squared, in cells: exact whatever the grid's size
    // Outside stateBox every cell holds no lava and no rock, and adds nothing.
    const CellBox box = model.stateBox.widened(0, model.ncols, model.nrows);
    for (int c = box.minCol; c <= box.maxCol; ++c) {
        for (int r = box.minRow; r <= box.maxRow; ++r) {
            // The model empties no-data cells when a run starts; a state not
            // started yet must not count lava a hand-made grid put there.
            if (isNoDataCell(model, c, r))
                continue;
            const double h = model.thickness[c][r];
            const double s = model.solidified[c][r];
            // These sums are thicknesses until they are multiplied by cellArea below. For example,
            // 1.5 m and 0.5 m on cells of 100 m² give 200 m³.
            census.volumeOnGrid += h;
            census.volumeSolidified += s;
            census.maxThickness = std::max(census.maxThickness, h);
            census.maxDepositThickness = std::max(census.maxDepositThickness, h + s);
            // A cell counts as covered with fluid lava, solidified lava or both.
            if (h > 0 || s > 0) {
                ++census.coveredCells;
                // The runout so far is passed as `enough`, so only a cell farther than every
                // earlier one can cost a full pass over the vents.
                if (!vents.empty())
                    runoutCells2 =
                        std::max(runoutCells2, squaredCellsToNearestVent(c, r, vents, runoutCells2));
            }
        }
    }
    census.volumeOnGrid *= model.cellArea;
    census.volumeSolidified *= model.cellArea;
    census.coveredArea = double(census.coveredCells) * model.cellArea;
    // For example, 25 squared cells on 10 m cells give a runout of 5 cells, or 50 m.
    census.runout = model.cellSize * std::sqrt(double(runoutCells2));
    return census;
}

// Example: 8 observed cells, 6 simulated cells and 4 shared give both 4 and either 10, so the
// result is sqrt(0.4) ≈ 0.632.
double fitnessE1(const CAModel &model)
{
    // Without a real event the result is 0, unlike the 1 returned when both sets are empty.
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

RunSummary summarise(const CAModel &model, const LavaCensus &start, long long steps, double simulatedSeconds,
                     double wallSeconds, double cellsVisited)
{
    // The start census must come from takeCensus on the state before the first step, or the
    // balance compares unlike things.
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
    // Gained counts fluid and solidified lava together, so lava that solidifies moves volume
    // between the two terms without changing the sum.
    const double gained =
        (end.volumeOnGrid - start.volumeOnGrid) + (end.volumeSolidified - start.volumeSolidified);
    // This is the share of emitted lava that is neither on the grid nor removed. For example, 1000
    // emitted, 950 gained and 40 removed give 0.01. With nothing emitted it is 0, which avoids a
    // division by zero.
    summary.massBalanceError =
        summary.volumeEmitted > 0
            ? (summary.volumeEmitted - gained - summary.volumeRemoved) / summary.volumeEmitted
            : 0;
    summary.coveredCells = end.coveredCells;
    summary.maxThickness = end.maxThickness;
    summary.maxDepositThickness = end.maxDepositThickness;
    summary.coveredArea = end.coveredArea;
    summary.runout = end.runout;
    summary.hasRealEvent = model.realEvent != nullptr;
    summary.e1 = fitnessE1(model);
    summary.finalStep = model.currentStep;
    summary.finalTime = model.elapsedTime;
    summary.peakMemoryBytes = peakResidentBytes();
    summary.bingham = model.algorithm == kAlgorithmBingham;
    summary.substeps = model.substepsTaken;
    summary.substepsCapped = model.substepsCapped;
    return summary;
}

namespace {

std::string number(double value)
{
    return formatShortest(value);
}

} // namespace

std::string formatSummary(const RunSummary &summary, bool json)
{
    // The order of this list is the order of the output, for both formats.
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
        {"max_deposit_thickness", number(summary.maxDepositThickness)},
        {"area_m2", number(summary.coveredArea)},
        {"runout_m", number(summary.runout)},
        {"final_step", std::to_string(summary.finalStep)},
        {"final_time", number(summary.finalTime)},
        {"peak_memory_bytes", number(summary.peakMemoryBytes)},
    };
    // The key is absent, not 0, when there is no real event. The sub-step keys appear only for
    // BINGHAM.
    if (summary.hasRealEvent)
        fields.emplace_back("e1", number(summary.e1));
    if (summary.bingham) {
        fields.emplace_back("substeps", std::to_string(summary.substeps));
        fields.emplace_back("substeps_capped", std::to_string(summary.substepsCapped));
    }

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
