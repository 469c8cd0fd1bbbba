/*
 * Moves lava for one clock step of the automaton in three phases, each over the active window. For
 * each cell, computeSlopes ranks the eight neighbours as reachable over ground, over lava or not
 * at all. One of two outflow rules turns that into the thickness sent to each neighbour.
 * referenceTransitionStep moves thickness and heat into the next grids, cools or solidifies each
 * lava cell, then copies the next grids back. Between these phases temperatureNext holds heat
 * content (thickness times temperature), not temperature.
 */
#include "core/reference/ReferenceStep.h"

#include "core/Grid.h"

#include <algorithm>
#include <cmath>

namespace {

enum Eligibility { kNotEligible = 0, kOnGround = 1, kOnLavaSurface = 2 };

// Index 0 is the cell itself. theta stays 0 for any neighbour that cannot receive lava.
struct CellSlopes {
    double z[kNeighbourCount];
    double h[kNeighbourCount];
    double theta[kNeighbourCount];
    int kind[kNeighbourCount];
};

// Neighbours off the grid take the cell's altitude and no lava and stay ineligible, so edge cells
// never send lava outward.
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
        // Diagonal neighbours lie farther away, so their drop is divided by sqrt2 to compare with
        // the orthogonal drop over the same width w.
        if (k > 4)
            zk = z0 - (z0 - zk) / m.sqrt2;
        const double hk = m.thickness[ck][rk];
        s.z[k] = zk;
        s.h[k] = hk;
        // Example: z0 100, h0 2, neighbour ground 99 with 1 m of lava and w 10 give kOnGround,
        // with theta atan(0.1), about 0.0997.
        if (zk < z0 && hk <= h0) {
            s.kind[k] = kOnGround;
            s.theta[k] = std::atan((z0 - zk) / w);
        } else if (zk + hk < z0 + h0) {
            s.kind[k] = kOnLavaSurface;
            s.theta[k] = std::atan(((z0 + h0) - (zk + hk)) / w);
        }
    }
}

double powerOfTen(double intercept, double slope, double temperature)
{
    return std::pow(10.0, intercept + slope * temperature);
}

// Every eligible neighbour has a positive angle, so sum is non-zero whenever it is divided by.
// Example: angles 0.1 and 0.3, rr 0.5 and h0 2 give 0.25 and 0.75, never more than rr * h0 in all.
void outflowsProp(const CAModel &m, int col, int row, double out[kNeighbourCount])
{
    CellSlopes s;
    computeSlopes(m, col, row, s);
    const double t0 = m.temperature[col][row];
    const double rr =
        std::min(powerOfTen(m.rLogIntercept, m.rLogSlope, t0), 1.0); // never more than the cell holds
    const double hc = powerOfTen(m.hcLogIntercept, m.hcLogSlope, t0);
    const double h0 = s.h[0];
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

// The cell's ground plus h0 and the eligible neighbours' levels are averaged. Every level at or
// above the average is dropped, and the average is redone until none drops. Example: z0 100, h0 3
// and one neighbour at 99 give avg 101; nothing drops, and the neighbour gets 2 * rr.
void outflowsMin(const CAModel &m, int col, int row, double out[kNeighbourCount])
{
    CellSlopes s;
    computeSlopes(m, col, row, s);
    const double t0 = m.temperature[col][row];
    const double rr =
        std::min(powerOfTen(m.rLogIntercept, m.rLogSlope, t0), 1.0); // never more than the cell holds
    const double hc = powerOfTen(m.hcLogIntercept, m.hcLogSlope, t0);
    const double h0 = s.h[0];
    double u[kNeighbourCount];
    bool admitted[kNeighbourCount];
    u[0] = s.z[0];
    admitted[0] = true;
    for (int k = 1; k < kNeighbourCount; ++k) {
        admitted[k] = s.kind[k] != kNotEligible;
        u[k] = s.kind[k] == kOnLavaSurface ? s.z[k] + s.h[k] : s.z[k];
    }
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
        // The cell itself can be dropped too. Each pass that repeats drops at least one of the
        // nine, so the loop ends.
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

// The model's own pass: it also fills altitudeNext with the altitude one cell
// beyond the window, which the plain step below reads as its starting value.
void setWindowToGrowth(CAModel &m)
{
    m.windowToGrowthBounds();
}

} // namespace

// Any algorithm other than kAlgorithmProp takes the minimisation rule.
void referenceOutflows(const CAModel &model, int col, int row, double out[kNeighbourCount])
{
    if (model.algorithm == kAlgorithmProp)
        outflowsProp(model, col, row, out);
    else
        outflowsMin(model, col, row, out);
}

int referenceTransitionStep(CAModel &m)
{
    if (!m.hasGrids()) {
        const int status = m.stopStatus();
        m.elapsedTime += m.Pclock;
        return status;
    }
    m.injectEmission();
    setWindowToGrowth(m);

    // Seeding heat content lets the transfers below carry heat with mass. Border cells are left
    // out.
    for (int c = m.activeMinCol; c <= m.activeMaxCol; ++c)
        for (int r = m.activeMinRow; r <= m.activeMaxRow; ++r)
            if (m.thickness[c][r] >= 0 && m.borderMask[c][r] == 0)
                m.temperatureNext[c][r] = m.thickness[c][r] * m.temperature[c][r];

    double out[kNeighbourCount];
    for (int c = m.activeMinCol; c <= m.activeMaxCol; ++c) {
        for (int r = m.activeMinRow; r <= m.activeMaxRow; ++r) {
            // Outflows read only current grids while transfers build up in the next grids, so the
            // visiting order does not change the amounts sent. The negated test also skips NaN.
            if (!(m.thickness[c][r] > 0))
                continue;
            referenceOutflows(m, c, r, out);
            const double t = m.temperature[c][r];
            bool sent = false;
            for (int k = 1; k < kNeighbourCount; ++k) {
                if (!(out[k] > 0))
                    continue;
                sent = true;
                const int ck = c + kNeighbourDCol[k];
                const int rk = r + kNeighbourDRow[k];
                m.thicknessNext[c][r] -= out[k];
                m.thicknessNext[ck][rk] += out[k];
                m.temperatureNext[c][r] -= out[k] * t;
                m.temperatureNext[ck][rk] += out[k] * t;
                m.growWindow(ck, rk);
            }
            // What is left after giving is never negative: rounding below
            // zero empties the cell and its heat.
            if (sent && m.thicknessNext[c][r] <= 0) {
                m.thicknessNext[c][r] = 0;
                m.temperatureNext[c][r] = 0;
            }
        }
    }
    // Set again because growWindow ran for every receiving cell.
    setWindowToGrowth(m);

    for (int c = m.activeMinCol; c <= m.activeMaxCol; ++c) {
        for (int r = m.activeMinRow; r <= m.activeMaxRow; ++r) {
            const double h = m.thicknessNext[c][r];
            if (!(h > 0) || m.borderMask[c][r] != 0)
                continue;
            const double t = m.temperatureNext[c][r] / h;
            const double capacity = m.Prho * m.Pcv * h * m.cellArea;
            double tn = 0;
            bool solidifies = true;
            // This is the closed-form solution of dT/dt = -k T^4 over Pclock, with k = Pepsilon *
            // Psigma * Pcool / capacity. A non-positive temperature or capacity, or a non-finite
            // result, counts as solidified.
            if (t > 0 && capacity > 0) {
                tn = t / std::pow(1 + 3 * (t * t * t) * m.Pepsilon * m.Psigma * m.Pclock * m.Pcool / capacity,
                                  1.0 / 3.0);
                solidifies = !std::isfinite(tn) || tn <= m.PTsol;
            }
            if (solidifies) {
                // The solid lava raises the altitude and is counted in solidified. The cell keeps
                // PTsol with no thickness.
                m.altitudeNext[c][r] = m.altitude[c][r] + h;
                m.solidified[c][r] += h;
                m.thicknessNext[c][r] = 0;
                m.temperatureNext[c][r] = m.PTsol;
            } else {
                m.temperatureNext[c][r] = tn;
                m.altitudeNext[c][r] = m.altitude[c][r];
            }
        }
    }

    // The status is read before the next grids are copied back.
    const int status = m.stopStatus();
    // The upper bounds are one past the last active column and row.
    const int c0 = m.activeMinCol, c1 = m.activeMaxCol + 1, r0 = m.activeMinRow, r1 = m.activeMaxRow + 1;
    copyGridWindow(m.thickness, m.thicknessNext, c0, c1, r0, r1);
    copyGridWindow(m.temperature, m.temperatureNext, c0, c1, r0, r1);
    copyGridWindow(m.altitude, m.altitudeNext, c0, c1, r0, r1);
    m.clearBorderCells();
    m.elapsedTime += m.Pclock;
    return status;
}
