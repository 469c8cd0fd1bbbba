#include "core/CAModel.h"

#include "core/Grid.h"
#include "core/VentsFile.h"

#include <cmath>
#include <cstddef>

namespace {

enum Eligibility { kNotEligible = 0, kOnGround = 1, kOnLavaSurface = 2 };

struct CellSlopes {
    double z[kNeighbourCount];
    double h[kNeighbourCount];
    double theta[kNeighbourCount];
    int kind[kNeighbourCount];
};

// Altitudes (diagonals scaled by 1/sqrt2 towards the cell), thicknesses and
// the slope angle towards every neighbour that can receive lava. A neighbour
// outside the grid is never eligible.
void computeSlopes(const CAModel &m, int col, int row, CellSlopes &s)
{
    const double z0 = m.altitude[col][row];
    const double h0 = m.thickness[col][row];
    const double w = m.cellSize;
    s.z[0] = z0;
    s.h[0] = h0;
    s.theta[0] = 0;
    s.kind[0] = kNotEligible;
    for (int k = 1; k < kNeighbourCount; ++k) {
        const int ck = col + kNeighbourDCol[k];
        const int rk = row + kNeighbourDRow[k];
        s.theta[k] = 0;
        s.kind[k] = kNotEligible;
        if (!m.cellInGrid(ck, rk)) {
            s.z[k] = z0;
            s.h[k] = 0;
            continue;
        }
        double zk = m.altitude[ck][rk];
        if (k > 4)
            zk = z0 - (z0 - zk) / m.sqrt2;
        const double hk = m.thickness[ck][rk];
        s.z[k] = zk;
        s.h[k] = hk;
        if (zk < z0 && hk <= h0) {
            s.kind[k] = kOnGround;
            s.theta[k] = std::atan((z0 - zk) / w);
        } else if (zk + hk < z0 + h0) {
            s.kind[k] = kOnLavaSurface;
            s.theta[k] = std::atan(((z0 + h0) - (zk + hk)) / w);
        }
    }
}

} // namespace

double emissionThisStep(const Vent &vent, double elapsedTime, double Pclock, uint32_t emissionTime,
                        double cellArea)
{
    // A zero interval length gives no interval to index; no area, no thickness.
    if (emissionTime == 0 || !(cellArea > 0))
        return 0;
    const double interval = std::trunc(elapsedTime / double(emissionTime));
    if (!(interval >= 0) || interval >= double(vent.rates.size()))
        return 0;
    return vent.rates[size_t(interval)] / cellArea * Pclock;
}

int CAModel::transitionStep()
{
    if (!hasGrids()) {
        const int status = stopStatus();
        elapsedTime += Pclock;
        return status;
    }
    injectEmission();
    activeMinCol = growMinCol;
    activeMaxCol = growMaxCol;
    activeMinRow = growMinRow;
    activeMaxRow = growMaxRow;
    computeHeat();
    distributeOutflows();
    activeMinCol = growMinCol;
    activeMaxCol = growMaxCol;
    activeMinRow = growMinRow;
    activeMaxRow = growMaxRow;
    coolAndSolidify();
    const int status = stopStatus();
    copyGridWindow(thickness, thicknessNext, activeMinCol, activeMaxCol + 1, activeMinRow, activeMaxRow + 1);
    copyGridWindow(temperature, temperatureNext, activeMinCol, activeMaxCol + 1, activeMinRow,
                   activeMaxRow + 1);
    copyGridWindow(altitude, altitudeNext, activeMinCol, activeMaxCol + 1, activeMinRow, activeMaxRow + 1);
    clearBorderCells();
    elapsedTime += Pclock;
    return status;
}

void CAModel::injectEmission()
{
    for (const Vent &vent : vents) {
        // A vent left outside a smaller grid (an edited vent list, a new
        // morphology) has no cell to feed.
        if (!cellInGrid(vent.col, vent.row))
            continue;
        const double m = emissionThisStep(vent, elapsedTime, Pclock, emissionTime, cellArea);
        if (!(m > 0))
            continue;
        thickness[vent.col][vent.row] += m;
        thicknessNext[vent.col][vent.row] = thickness[vent.col][vent.row];
        temperature[vent.col][vent.row] = PTvent;
        temperatureNext[vent.col][vent.row] = PTvent;
        volumeEmitted += m * cellArea;
    }
}

void CAModel::computeHeat()
{
    for (int c = activeMinCol; c <= activeMaxCol; ++c)
        for (int r = activeMinRow; r <= activeMaxRow; ++r)
            if (thickness[c][r] >= 0 && borderMask[c][r] == 0)
                temperatureNext[c][r] = thickness[c][r] * temperature[c][r];
}

void CAModel::distributeOutflows()
{
    double out[kNeighbourCount];
    for (int c = activeMinCol; c <= activeMaxCol; ++c) {
        for (int r = activeMinRow; r <= activeMaxRow; ++r) {
            if (!(thickness[c][r] > 0))
                continue;
            if (algorithm == kAlgorithmProp)
                outflowsProp(c, r, out);
            else
                outflowsMin(c, r, out);
            const double t = temperature[c][r];
            for (int k = 1; k < kNeighbourCount; ++k) {
                if (!(out[k] > 0))
                    continue;
                const int ck = neighbours[k][0];
                const int rk = neighbours[k][1];
                thicknessNext[c][r] -= out[k];
                thicknessNext[ck][rk] += out[k];
                temperatureNext[c][r] -= out[k] * t;
                temperatureNext[ck][rk] += out[k] * t;
                growWindow(ck, rk);
            }
        }
    }
}

void CAModel::outflowsProp(int col, int row, double out[kNeighbourCount])
{
    neighbourCoordinates(col, row, neighbours);
    CellSlopes s;
    computeSlopes(*this, col, row, s);
    const double t0 = temperature[col][row];
    const double rr = logLinearValue(rLogIntercept, rLogSlope, t0);
    const double hc = logLinearValue(hcLogIntercept, hcLogSlope, t0);
    const double h0 = s.h[0];

    // Angles of neighbours that fail the critical-thickness test stay in the
    // sum: their share is held back, not handed to the others.
    double sum = 0;
    for (int k = 1; k < kNeighbourCount; ++k)
        sum += s.theta[k];
    out[0] = 0;
    for (int k = 1; k < kNeighbourCount; ++k) {
        if (s.kind[k] != kNotEligible && h0 > hc * std::cos(s.theta[k]))
            out[k] = rr * h0 * s.theta[k] / sum;
        else
            out[k] = 0;
    }
}

void CAModel::outflowsMin(int col, int row, double out[kNeighbourCount])
{
    neighbourCoordinates(col, row, neighbours);
    CellSlopes s;
    computeSlopes(*this, col, row, s);
    const double t0 = temperature[col][row];
    const double rr = logLinearValue(rLogIntercept, rLogSlope, t0);
    const double hc = logLinearValue(hcLogIntercept, hcLogSlope, t0);
    const double h0 = s.h[0];

    double u[kNeighbourCount];
    bool admitted[kNeighbourCount];
    u[0] = s.z[0];
    admitted[0] = true;
    for (int k = 1; k < kNeighbourCount; ++k) {
        admitted[k] = s.kind[k] != kNotEligible;
        u[k] = s.kind[k] == kOnLavaSurface ? s.z[k] + s.h[k] : s.z[k];
    }

    // Drop every level at or above the mean until the mean settles; each
    // pass but the last removes a position, so at most ten passes run.
    double avg;
    bool removed;
    do {
        avg = h0;
        int n = 0;
        for (int k = 0; k < kNeighbourCount; ++k) {
            if (admitted[k]) {
                avg += u[k];
                ++n;
            }
        }
        if (n > 0)
            avg /= n;
        removed = false;
        for (int k = 0; k < kNeighbourCount; ++k) {
            if (admitted[k] && u[k] >= avg) {
                admitted[k] = false;
                removed = true;
            }
        }
    } while (removed);

    out[0] = 0;
    for (int k = 1; k < kNeighbourCount; ++k) {
        if (admitted[k] && hc * std::cos(s.theta[k]) < h0)
            out[k] = (avg - u[k]) * rr;
        else
            out[k] = 0;
    }
}

void CAModel::coolAndSolidify()
{
    for (int c = activeMinCol; c <= activeMaxCol; ++c) {
        for (int r = activeMinRow; r <= activeMaxRow; ++r) {
            const double h = thicknessNext[c][r];
            if (!(h > 0) || borderMask[c][r] != 0)
                continue;
            const double t = temperatureNext[c][r] / h;
            const double capacity = Prho * Pcv * h * cellArea;
            // Radiative cooling over one step, solved in closed form. Lava with
            // no positive heat or no positive heat capacity cannot stay molten,
            // nor can lava for which the law breaks down (a non-finite result):
            // it all solidifies.
            double tn = 0;
            bool solidifies = true;
            if (t > 0 && capacity > 0) {
                tn = t /
                     std::pow(1 + 3 * (t * t * t) * Pepsilon * Psigma * Pclock * Pcool / capacity, 1.0 / 3.0);
                solidifies = !std::isfinite(tn) || tn <= PTsol;
            }
            if (solidifies) {
                altitudeNext[c][r] = altitude[c][r] + h;
                solidified[c][r] += h;
                thicknessNext[c][r] = 0;
                temperatureNext[c][r] = PTsol;
            } else {
                temperatureNext[c][r] = tn;
                altitudeNext[c][r] = altitude[c][r];
            }
        }
    }
}

int CAModel::stopStatus() const
{
    if (elapsedTime >= emissionDuration)
        return kStepEmissionOver;
    if (maximumSteps != 0 && int64_t(currentStep) % int64_t(maximumSteps) == 0)
        return kStepMaximumReached;
    return kStepContinue;
}

void CAModel::clearBorderCells()
{
    const size_t count = borderCells.size();
    for (size_t i = 0; i + 1 < count; i += 2) {
        const int c = borderCells[i];
        const int r = borderCells[i + 1];
        volumeRemoved += thickness[c][r] * cellArea;
        thickness[c][r] = 0;
        thicknessNext[c][r] = 0;
        temperature[c][r] = 0;
        temperatureNext[c][r] = 0;
    }
}
