#include "core/CAModel.h"

#include "core/Grid.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// Exponent whose power of ten underflows to exactly 0: a quantity that has no
// usable value at either end is 0 at every temperature.
constexpr double kLog10OfZero = -1000.0;

bool usableEndValue(double value)
{
    return value > 0 && std::isfinite(value);
}

template <typename T> void releaseGrid(T **&grid, int ncols)
{
    freeGrid(grid, ncols);
    grid = nullptr;
}

} // namespace

CAModel::CAModel() : sqrt2(std::sqrt(2.0)) {}

CAModel::~CAModel()
{
    freeGrids();
}

void CAModel::allocateGrids(double **adoptedAltitude)
{
    // A new size makes the old grids, window and border list meaningless.
    releaseGrid(altitude, ncols);
    releaseGrid(altitudeNext, ncols);
    releaseGrid(thickness, ncols);
    releaseGrid(thicknessNext, ncols);
    releaseGrid(temperature, ncols);
    releaseGrid(temperatureNext, ncols);
    releaseGrid(initialAltitude, ncols);
    releaseGrid(borderMask, ncols);
    releaseGrid(solidified, ncols);
    releaseGrid(changedAt, ncols);
    releaseGrid(restSince, ncols);
    releaseGrid(restHc, ncols);

    double **CAModel::*doubleGrids[] = {
        &CAModel::altitude,    &CAModel::altitudeNext,    &CAModel::thickness,       &CAModel::thicknessNext,
        &CAModel::temperature, &CAModel::temperatureNext, &CAModel::initialAltitude, &CAModel::solidified};
    // New grids hold zeros and cost nothing until written.
    for (double **CAModel::*grid : doubleGrids) {
        if (grid == &CAModel::altitude && adoptedAltitude) {
            altitude = adoptedAltitude;
            continue;
        }
        this->*grid = allocDoubleGrid(ncols, nrows);
    }
    borderMask = allocCharGrid(ncols, nrows);
    changedAt = allocIntGrid(ncols, nrows);
    restSince = allocIntGrid(ncols, nrows);
    restHc = allocFloatGrid(ncols, nrows);
    forgetRestingCells();
    borderCells.clear();
    borderMaskCurrent = false;
    stateBox = CellBox();
    mirroredBox = CellBox();
    resetWindow();
}

void CAModel::markWholeGridChanged()
{
    stateBox = CellBox::whole(ncols, nrows);
    // Whatever altitudeNext holds now is copied afresh where the step needs it.
    mirroredBox = CellBox();
    borderMaskCurrent = false;
    forgetRestingCells();
}

// Empties the lava (and with keepRock false the rock) of stateBox and gives
// it back the initial terrain; altitudeNext goes back to zeros there, as a
// fresh load has it.
void CAModel::clearStateBox(bool keepRock)
{
    const CellBox &b = stateBox;
    if (!b.empty()) {
        for (double **grid : {thickness, thicknessNext, temperature, temperatureNext})
            zeroGridBox(grid, b.minCol, b.maxCol, b.minRow, b.maxRow);
        if (!keepRock)
            zeroGridBox(solidified, b.minCol, b.maxCol, b.minRow, b.maxRow);
        copyGridBox(altitude, initialAltitude, b.minCol, b.maxCol, b.minRow, b.maxRow);
        // stateBox holds every cell the step has mirrored the altitude into.
        zeroGridBox(altitudeNext, b.minCol, b.maxCol, b.minRow, b.maxRow);
    }
    mirroredBox = CellBox();
    if (!keepRock)
        stateBox = CellBox();
}

void CAModel::mirrorAltitudeOverWindow()
{
    if (activeMinCol > activeMaxCol || activeMinRow > activeMaxRow)
        return;
    CellBox window;
    window.include(activeMinCol, activeMinRow);
    window.include(activeMaxCol, activeMaxRow);
    // The window gains at most its ring of neighbours during a step.
    window = window.widened(1, ncols, nrows);
    if (mirroredBox.contains(window))
        return;
    const CellBox old = mirroredBox;
    CellBox grown = old;
    grown.include(window);
    for (int c = grown.minCol; c <= grown.maxCol; ++c) {
        if (old.empty() || c < old.minCol || c > old.maxCol) {
            copyGridBox(altitudeNext, altitude, c, c, grown.minRow, grown.maxRow);
            continue;
        }
        copyGridBox(altitudeNext, altitude, c, c, grown.minRow, old.minRow - 1);
        copyGridBox(altitudeNext, altitude, c, c, old.maxRow + 1, grown.maxRow);
    }
    mirroredBox = grown;
    stateBox.include(grown);
}

void CAModel::freeGrids()
{
    releaseGrid(altitude, ncols);
    releaseGrid(altitudeNext, ncols);
    releaseGrid(thickness, ncols);
    releaseGrid(thicknessNext, ncols);
    releaseGrid(temperature, ncols);
    releaseGrid(temperatureNext, ncols);
    releaseGrid(initialAltitude, ncols);
    releaseGrid(borderMask, ncols);
    releaseGrid(solidified, ncols);
    releaseGrid(changedAt, ncols);
    releaseGrid(restSince, ncols);
    releaseGrid(restHc, ncols);
    releaseGrid(realEvent, ncols);
    releaseGrid(ventsMap, ncols);
    borderCells.clear();
}

void CAModel::computeEmissionDuration()
{
    size_t longest = 0;
    for (const EmissionRate &record : emissionRates)
        longest = std::max(longest, record.rates.size());
    emissionDuration = double(longest) * double(emissionTime);
}

void CAModel::resetWindow()
{
    activeMinCol = activeMaxCol = activeMinRow = activeMaxRow = 0;
    growMinCol = ncols;
    growMaxCol = 0;
    growMinRow = nrows;
    growMaxRow = 0;
}

void CAModel::initFreshStart()
{
    forgetRestingCells();
    currentStep = 0;
    elapsedTime = 0;
    volumeRemoved = 0;
    volumeEmitted = 0;
    substepsTaken = 0;
    substepsCapped = 0;
    computeEmissionDuration();
    if (hasGrids()) {
        clearStateBox(true);
        if (!borderMaskCurrent)
            computeBorderMask(borderMask, altitude);
        clearNoDataCells();
    }
    computeRheologyCoefficients();
    prepareStepWorkspace();
    resetWindow();
    addVentsToWindow();
}

void CAModel::initResume()
{
    forgetRestingCells();
    elapsedTime = currentStep * Pclock;
    volumeRemoved = 0;
    volumeEmitted = 0;
    substepsTaken = 0;
    substepsCapped = 0;
    computeEmissionDuration();
    if (hasGrids()) {
        computeBorderMask(borderMask, altitude);
        clearNoDataCells();
    }
    computeRheologyCoefficients();
    prepareStepWorkspace();
    resetWindow();
    if (!hasGrids())
        return;
    // The window takes every cell with lava, and also the cells that still
    // hold heat without lava (lava that solidified in the saved step): an
    // uninterrupted run visits them once more and leaves them at 0 K, and a
    // cell outside the window would keep its temperature, which is heat that
    // lava arriving later would mix with.
    // The loaded terrain replaces what altitudeNext mirrored.
    if (!mirroredBox.empty())
        copyGridBox(altitudeNext, altitude, mirroredBox.minCol, mirroredBox.maxCol, mirroredBox.minRow,
                    mirroredBox.maxRow);
    // A loaded state holds its values inside stateBox.
    const CellBox &b = stateBox;
    for (int c = std::max(0, b.minCol); c <= std::min(ncols - 1, b.maxCol); ++c) {
        for (int r = std::max(0, b.minRow); r <= std::min(nrows - 1, b.maxRow); ++r) {
            // Saved rounding noise or a hand-made grid: lava is never negative.
            if (thickness[c][r] < 0)
                thickness[c][r] = thicknessNext[c][r] = 0;
            if (solidified[c][r] < 0)
                solidified[c][r] = 0;
            if (thickness[c][r] > 0 || temperature[c][r] != 0)
                growWindow(c, r);
        }
    }
    // A vent outside the saved lava still emits, and its lava must flow.
    addVentsToWindow();
}

void CAModel::replaceVents(std::vector<Vent> newVents, std::vector<EmissionRate> newRates)
{
    for (Vent &vent : newVents)
        for (const EmissionRate &record : newRates)
            if (record.ventId == vent.id)
                vent.rates = record.rates;
    vents = std::move(newVents);
    emissionRates = std::move(newRates);
    computeEmissionDuration();
    // Only the growth bounds and stateBox change: the next step's
    // windowToGrowthBounds mirrors the altitude over the wider window before
    // any pass reads it, as after a fresh start.
    addVentsToWindow();
}

void CAModel::addVentsToWindow()
{
    for (const Vent &vent : vents)
        growWindow(vent.col, vent.row);
}

// No-data cells hold nothing: lava loaded onto one (a hand-made grid, a state
// saved before no-data cells were emptied) is dropped before the run starts.
void CAModel::clearNoDataCells()
{
    double **grids[] = {thickness, thicknessNext, temperature, temperatureNext, solidified};
    const CellBox &b = stateBox;
    for (int c = std::max(0, b.minCol); c <= std::min(ncols - 1, b.maxCol); ++c) {
        for (int r = std::max(0, b.minRow); r <= std::min(nrows - 1, b.maxRow); ++r) {
            if (borderMask[c][r] != kNoDataCell)
                continue;
            for (double **grid : grids)
                if (grid[c][r] != 0)
                    grid[c][r] = 0;
        }
    }
}

void CAModel::resetRun()
{
    forgetRestingCells();
    currentStep = 0;
    elapsedTime = 0;
    volumeRemoved = 0;
    volumeEmitted = 0;
    substepsTaken = 0;
    substepsCapped = 0;
    if (!hasGrids())
        return;
    clearStateBox(false);
}

void CAModel::computeBorderMask(unsigned char **mask, double **altitudeGrid)
{
    if (!mask || !altitudeGrid)
        return;
    for (int c = 0; c < ncols; ++c) {
        for (int r = 0; r < nrows; ++r) {
            // Any negative altitude is no-data, not only the header's value.
            if (altitudeGrid[c][r] < 0) {
                mask[c][r] = kNoDataCell;
                continue;
            }
            if (c == 0 || r == 0 || c == ncols - 1 || r == nrows - 1) {
                mask[c][r] = kRimCell;
                continue;
            }
            for (int k = 1; k < kNeighbourCount; ++k) {
                if (altitudeGrid[c + kNeighbourDCol[k]][r + kNeighbourDRow[k]] < 0) {
                    mask[c][r] = kRimCell;
                    break;
                }
            }
        }
    }
    if (mask == borderMask) {
        rebuildBorderCellList(altitudeGrid);
        borderMaskCurrent = altitudeGrid == altitude;
    }
}

void CAModel::rebuildBorderCellList(double **altitudeGrid)
{
    borderCells.clear();
    if (!borderMask)
        return;
    auto besideData = [&](int c, int r) {
        for (int k = 1; k < kNeighbourCount; ++k) {
            const int ck = c + kNeighbourDCol[k];
            const int rk = r + kNeighbourDRow[k];
            if (cellInGrid(ck, rk) && altitudeGrid[ck][rk] >= 0)
                return true;
        }
        return false;
    };
    // A no-data cell surrounded by no-data can never receive lava: cells are
    // emptied every step, and lava comes only from cells with data.
    for (int c = 0; c < ncols; ++c)
        for (int r = 0; r < nrows; ++r)
            if (borderMask[c][r] == kRimCell || (borderMask[c][r] == kNoDataCell && besideData(c, r))) {
                borderCells.push_back(c);
                borderCells.push_back(r);
            }
}

// Equal temperatures leave no line to fit: the quantity is held at its PTvent
// value. An end value that has no log10 (<= 0) is dropped and the quantity is
// held at the other end's value, or at 0 when neither end is usable. Anything
// else keeps the plain two-point line.
void CAModel::logLinearCoefficients(double valueAtSol, double valueAtVent, double &intercept,
                                    double &slope) const
{
    const bool solUsable = usableEndValue(valueAtSol);
    const bool ventUsable = usableEndValue(valueAtVent);
    if (solUsable && ventUsable) {
        slope = (std::log10(valueAtVent) - std::log10(valueAtSol)) / (PTvent - PTsol);
        intercept = std::log10(valueAtSol) - PTsol * slope;
        if (std::isfinite(slope) && std::isfinite(intercept))
            return;
    }
    slope = 0;
    if (ventUsable)
        intercept = std::log10(valueAtVent);
    else if (solUsable)
        intercept = std::log10(valueAtSol);
    else
        intercept = kLog10OfZero;
}

double CAModel::logLinearValue(double intercept, double slope, double temperature)
{
    return std::pow(10.0, intercept + slope * temperature);
}

void CAModel::computeRheologyCoefficients()
{
    logLinearCoefficients(PrTsol, PrTvent, rLogIntercept, rLogSlope);
    logLinearCoefficients(PhcTsol, PhcTvent, hcLogIntercept, hcLogSlope);
    logLinearCoefficients(PmuTsol, PmuTvent, muLogIntercept, muLogSlope);
    // A yield strength of 0 at either end is a Newtonian lava: no yield at
    // any temperature, rather than the other end's value held throughout.
    if (usableEndValue(PtauTsol) && usableEndValue(PtauTvent)) {
        logLinearCoefficients(PtauTsol, PtauTvent, tauLogIntercept, tauLogSlope);
    } else {
        tauLogIntercept = kLog10OfZero;
        tauLogSlope = 0;
    }
}

void CAModel::growWindow(int col, int row)
{
    // The passes trust the window to lie inside the grid.
    if (!cellInGrid(col, row))
        return;
    stateBox.include(col, row);
    if (col < growMinCol)
        growMinCol = col;
    if (col > growMaxCol)
        growMaxCol = col;
    if (row < growMinRow)
        growMinRow = row;
    if (row > growMaxRow)
        growMaxRow = row;
}

void CAModel::neighbourCoordinates(int col, int row, int32_t out[kNeighbourCount][2]) const
{
    for (int k = 0; k < kNeighbourCount; ++k) {
        out[k][0] = col + kNeighbourDCol[k];
        out[k][1] = row + kNeighbourDRow[k];
    }
}
