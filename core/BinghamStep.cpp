#include "core/BinghamStep.h"

#include "core/ArrayMath.h"
#include "core/CAModel.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

// The BINGHAM rule: lava moves as a shallow viscoplastic layer, per second.
//
// Across each of a cell's four faces the layer carries, per unit width, the
// lubrication flux of a Bingham fluid driven by the slope of the lava surface
// eta = z + h:
//     S = |grad eta|                    the whole slope, both components
//     Y = h - tau / (rho g S)          the sheared layer (the rest is a plug)
//     q = rho g Sn Y^2 (3h - Y) / (6 mu)   (m^2 s^-1), 0 when Y <= 0
// where Sn is the slope across the face, (eta - eta') / w, and the slope along
// it the mean of the two cells' central differences. The yield test and the
// layer's mobility depend on the whole slope, as the stress in the layer
// does; only its component across a face moves lava through it. So a flow
// running down a channel sends nothing sideways unless its surface leans that
// way, and a spreading pile stays round without diagonal faces. A dry
// neighbour above the lava is a wall, not a surface: the slope along a face
// ignores it.
//
// h is the face's thickness: the mean of the two cells', but no more than
// the giving (higher) cell holds; mu and tau are the giver's. The mean makes
// the flux second-order where the layer is smooth and halves the thickness
// at a front, where an upwind thickness would let lava run ahead by a cell
// per cell; the cap keeps a thin cell from giving as though it were thick.
// (With the upwind thickness and eight faces, halving the cells lengthened a
// cooling flow by a fifth; see doc/model.md.)
//
// A step of Pclock seconds is made of explicit sub-steps, each as long as the
// two conditions below allow, times substepFactor (<= 1):
//   - no cell gives more than it holds: dt <= h A / (its outflow rate);
//   - the update is a positive combination of the old thicknesses (monotone,
//     no oscillation): dt * sum of the conductances <= 1, where a face's
//     conductance is D / w^2 with D = dq/dS, at most rho g h^3 / (3 mu);
//     summed over the four faces, dt <= 0.25 w^2 / D.
// Sub-steps also end at the step's end and at each emission interval's, so
// every vent emits exactly its rate times the time. Emission, the heat carried
// with the lava, radiative cooling and solidification all happen per
// sub-step, so Pclock only decides when the state is reported.
//
// Each pass computes every cell from values fixed before the pass began (the
// faces' fluxes are stored once, each cell gathers its own), so the result is
// the same, bit for bit, whatever the number of threads or their share of the
// columns.

namespace {

constexpr double kLn10 = 2.302585092994045684;

// The stability bound's constant: 1 / 4 faces for unit D / w^2.
constexpr double kMonotoneLimit = 0.25;

// The layer (m) by which a vent's empty cell may fill in its first sub-step.
constexpr double kSeedThickness = 1e-3;

// Sub-step ends closer than this (in emission intervals) to a change of the
// vents' rates are rounding, not time.
constexpr double kBoundarySlack = 1e-9;

// Forward faces of a cell, stored with it: E and S (neighbours 3 and 4). A
// face's flux is positive from the cell to the neighbour.
constexpr int kFaces = 2;
constexpr int kEastFace = 0;
constexpr int kSouthFace = 1;

// The side neighbours are k = 1..4 (N, W, E, S); lava crosses no corner.
constexpr int kSideNeighbourEnd = 5;

// For each side neighbour k: the face it shares with the cell, stored at the
// cell (forward) or at the neighbour (backward).
constexpr int kNeighbourFace[kSideNeighbourEnd] = {-1, kSouthFace, kEastFace, kEastFace, kSouthFace};
constexpr bool kNeighbourForward[kSideNeighbourEnd] = {false, false, false, true, true};

} // namespace

struct BinghamScratch {
    // The window widened by the ring that can receive lava, and around that
    // one more ring of padding that never gives nor takes, so that every
    // cell of the box has its eight neighbours in the arrays. Column-major:
    // cell (c, r) at (c - c0 + 1) * stride + (r - r0 + 1).
    int c0 = 0, c1 = -1, r0 = 0, r1 = -1, stride = 0;
    // Offsets of neighbours 0..8.
    long offset[kNeighbourCount] = {};

    std::vector<double> level;     // z + h; +inf where lava can neither go nor come from
    std::vector<double> thick;     // h
    std::vector<double> fluidity;  // rho g / (6 mu): 0 where no lava can give
    std::vector<double> yieldLen;  // tau / (rho g), m
    std::vector<double> heatTemp;  // the temperature lava leaves with
    std::vector<double> faceFlux;  // kFaces per cell, m^3 s^-1
    std::vector<double> emptyTime; // h A / outflow rate, s

    struct PerThread {
        double maxDiffusivity = 0;
        double minEmptyTime = std::numeric_limits<double>::infinity();
        int growMinCol = 0, growMaxCol = 0, growMinRow = 0, growMaxRow = 0;
        // A column's exponents and cooling terms, for the array functions.
        std::vector<double> in, out;
        std::vector<int> rows;
    };
    std::vector<PerThread> perThread;

    // The pass in progress.
    CAModel *model = nullptr;
    int threads = 1;
    double dt = 0;
    void (*pass)(BinghamScratch &, int c, PerThread &) = nullptr;

    size_t index(int c, int r) const { return size_t(c - c0 + 1) * size_t(stride) + size_t(r - r0 + 1); }

    void cover(int minCol, int maxCol, int minRow, int maxRow)
    {
        const bool moved = minCol != c0 || maxCol != c1 || minRow != r0 || maxRow != r1;
        c0 = minCol;
        c1 = maxCol;
        r0 = minRow;
        r1 = maxRow;
        stride = r1 - r0 + 3;
        for (int k = 0; k < kNeighbourCount; ++k)
            offset[k] = long(kNeighbourDCol[k]) * stride + kNeighbourDRow[k];
        const size_t cells = size_t(c1 - c0 + 3) * size_t(stride);
        if (level.size() < cells) {
            level.resize(cells);
            thick.resize(cells);
            fluidity.resize(cells);
            yieldLen.resize(cells);
            heatTemp.resize(cells);
            emptyTime.resize(cells);
            faceFlux.resize(cells * kFaces);
        }
        if (!moved)
            return;
        // The padding: never read as a giver, never lower than a neighbour.
        const double closed = std::numeric_limits<double>::infinity();
        for (int c = c0 - 1; c <= c1 + 1; ++c) {
            for (int r = r0 - 1; r <= r1 + 1; ++r) {
                if (c >= c0 && c <= c1 && r >= r0 && r <= r1)
                    continue;
                const size_t i = index(c, r);
                level[i] = closed;
                thick[i] = fluidity[i] = yieldLen[i] = heatTemp[i] = 0;
                emptyTime[i] = closed;
                for (int f = 0; f < kFaces; ++f)
                    faceFlux[i * kFaces + size_t(f)] = 0;
            }
        }
    }
};

void BinghamScratchDeleter::operator()(BinghamScratch *scratch) const
{
    delete scratch;
}

namespace {

// Pass 1: each cell's level and thickness as the pass's fixed copy, and what
// its lava gives with: fluidity and yield length from its temperature.
void propertiesColumn(BinghamScratch &s, int c, BinghamScratch::PerThread &mine)
{
    const CAModel &m = *s.model;
    const double *h = m.thickness[c];
    const double *t = m.temperature[c];
    const double *z = m.altitude[c];
    const unsigned char *mark = m.borderMask[c];
    const double rhoG = m.Prho * kGravity;
    const bool yielding = m.tauLogIntercept > -999;
    const size_t base = s.index(c, s.r0) - size_t(s.r0);
    int n = 0;
    for (int r = s.r0; r <= s.r1; ++r) {
        const size_t i = base + size_t(r);
        // No-data cells take no lava: the rim beside them is the sink.
        s.level[i] = mark[r] == kNoDataCell ? std::numeric_limits<double>::infinity() : z[r] + h[r];
        s.thick[i] = h[r];
        s.fluidity[i] = 0;
        s.yieldLen[i] = 0;
        s.heatTemp[i] = 0;
        if (h[r] > 0 && mark[r] != kNoDataCell)
            mine.rows[size_t(n++)] = r;
    }
    if (n == 0)
        return;
    double *in = mine.in.data();
    for (int j = 0; j < n; ++j) {
        const double tj = t[mine.rows[size_t(j)]];
        in[2 * j] = -(m.muLogIntercept + m.muLogSlope * tj) * kLn10;
        in[2 * j + 1] = (m.tauLogIntercept + m.tauLogSlope * tj) * kLn10;
    }
    expArray(in, mine.out.data(), 2 * n);
    const double *e = mine.out.data();
    for (int j = 0; j < n; ++j) {
        const int r = mine.rows[size_t(j)];
        const size_t i = base + size_t(r);
        const double fluidity = rhoG / 6 * e[2 * j];
        const double yieldLen = yielding ? e[2 * j + 1] / rhoG : 0;
        // A viscosity that over- or underflowed moves nothing.
        if (!(fluidity > 0) || !std::isfinite(fluidity) || !std::isfinite(yieldLen))
            continue;
        s.fluidity[i] = fluidity;
        s.yieldLen[i] = yieldLen;
        s.heatTemp[i] = t[r];
    }
}

// The central difference of the lava surface along a face at one of its two
// cells: 2 w times the slope there. A dry neighbour above the lava, or a cell
// off the grid, is a wall the surface does not follow: it counts as level
// with the cell.
inline double alongDifference(const BinghamScratch &s, size_t i, long along)
{
    const double centre = s.level[i];
    auto seen = [&](size_t k) {
        const double level = s.level[k];
        return level < centre || (s.thick[k] > 0 && std::isfinite(level)) ? level : centre;
    };
    return seen(size_t(long(i) + along)) - seen(size_t(long(i) - along));
}

// Pass 2: the flux across each forward face, and the largest diffusivity of a
// flowing face for the stability limit.
void fluxColumn(BinghamScratch &s, int c, BinghamScratch::PerThread &mine)
{
    const CAModel &m = *s.model;
    const double w = m.cellSize;
    const double *level = s.level.data();
    const double *thick = s.thick.data();
    const double *fluidity = s.fluidity.data();
    const double *yieldLen = s.yieldLen.data();
    // Towards the face's neighbour, and along the face.
    const long across[kFaces] = {long(s.stride), 1};
    const long along[kFaces] = {1, long(s.stride)};
    double maxDiffusivity = mine.maxDiffusivity;
    const size_t base = s.index(c, s.r0) - size_t(s.r0);
    for (int r = s.r0; r <= s.r1; ++r) {
        const size_t i = base + size_t(r);
        double *flux = &s.faceFlux[i * kFaces];
        for (int f = 0; f < kFaces; ++f) {
            flux[f] = 0;
            const size_t k = size_t(long(i) + across[f]);
            if (fluidity[i] == 0 && fluidity[k] == 0)
                continue;
            const bool forward = level[i] > level[k];
            const size_t giver = forward ? i : k;
            if (fluidity[giver] == 0)
                continue;
            const double normal = std::fabs(level[i] - level[k]) / w;
            const double tangent =
                (alongDifference(s, i, along[f]) + alongDifference(s, k, along[f])) / (4 * w);
            const double slope = std::sqrt(normal * normal + tangent * tangent);
            const double h = std::min(thick[giver], 0.5 * (thick[i] + thick[k]));
            const double sheared = h - yieldLen[giver] / slope;
            if (!(sheared > 0))
                continue;
            const double q = fluidity[giver] * normal * sheared * sheared * (3 * h - sheared);
            flux[f] = forward ? q * w : -q * w;
            // dq/dS: at most rho g h^3 / (3 mu), reached without a plug.
            const double diffusivity = fluidity[giver] * (6 * h * h * sheared - 6 * h * sheared * sheared +
                                                          2 * sheared * sheared * sheared);
            maxDiffusivity = std::max(maxDiffusivity, diffusivity);
        }
    }
    mine.maxDiffusivity = maxDiffusivity;
}

// The signed flux between cell i and its neighbour k, positive out of i.
inline double neighbourFlux(const BinghamScratch &s, size_t i, int k)
{
    const int face = kNeighbourFace[k];
    if (kNeighbourForward[k])
        return s.faceFlux[i * kFaces + size_t(face)];
    return -s.faceFlux[size_t(long(i) + s.offset[k]) * kFaces + size_t(face)];
}

// Pass 3: how long each cell could give at its present rate.
void emptyTimeColumn(BinghamScratch &s, int c, BinghamScratch::PerThread &mine)
{
    const double area = s.model->cellArea;
    double minEmptyTime = mine.minEmptyTime;
    const size_t base = s.index(c, s.r0) - size_t(s.r0);
    for (int r = s.r0; r <= s.r1; ++r) {
        const size_t i = base + size_t(r);
        s.emptyTime[i] = std::numeric_limits<double>::infinity();
        if (s.fluidity[i] == 0)
            continue;
        double outflow = 0;
        for (int k = 1; k < kSideNeighbourEnd; ++k) {
            const double flux = neighbourFlux(s, i, k);
            if (flux > 0)
                outflow += flux;
        }
        if (outflow > 0) {
            s.emptyTime[i] = s.thick[i] * area / outflow;
            minEmptyTime = std::min(minEmptyTime, s.emptyTime[i]);
        }
    }
    mine.minEmptyTime = minEmptyTime;
}

// The share of its outflows a giver can afford over dt: 1 unless the
// sub-step was capped.
inline double affordable(const BinghamScratch &s, size_t i)
{
    const double t = s.emptyTime[i];
    return t >= s.dt ? 1.0 : t / s.dt;
}

// Pass 4: each cell gathers its faces' fluxes and the heat they carry, then
// cools over dt and solidifies at PTsol.
void updateColumn(BinghamScratch &s, int c, BinghamScratch::PerThread &mine)
{
    CAModel &m = *s.model;
    const double perArea = s.dt / m.cellArea;
    const double coolRate = 3 * m.Pepsilon * m.Psigma * m.Pfrad * s.dt / (m.Prho * m.Pcv);
    double *height = m.thickness[c];
    double *heightNext = m.thicknessNext[c];
    double *temp = m.temperature[c];
    double *tempNext = m.temperatureNext[c];
    const unsigned char *mark = m.borderMask[c];
    const size_t base = s.index(c, s.r0) - size_t(s.r0);
    int cooling = 0;
    for (int r = s.r0; r <= s.r1; ++r) {
        if (mark[r] == kNoDataCell)
            continue;
        const size_t i = base + size_t(r);
        const double h = s.thick[i];
        const double t = temp[r];
        double gained = 0, heatGained = 0, lost = 0;
        bool moved = false;
        for (int k = 1; k < kSideNeighbourEnd; ++k) {
            const double flux = neighbourFlux(s, i, k);
            if (flux > 0) {
                lost += flux;
                moved = true;
            } else if (flux < 0) {
                const size_t giver = size_t(long(i) + s.offset[k]);
                const double in = -flux * affordable(s, giver);
                gained += in;
                heatGained += in * s.heatTemp[giver];
                moved = true;
            }
        }
        if (!(h > 0) && !moved) {
            // A cell without lava holds no heat.
            if (t != 0)
                temp[r] = tempNext[r] = 0;
            continue;
        }
        double hn = h, tn = t;
        if (moved) {
            const double out = lost * affordable(s, i);
            hn = h + perArea * (gained - out);
            tn = (h * t + perArea * (heatGained - out * t)) / hn;
        }
        if (!(hn > 0)) {
            // Rounding of a cell that gave all it held.
            heightNext[r] = height[r] = 0;
            temp[r] = tempNext[r] = 0;
            continue;
        }
        if (gained > 0) {
            mine.growMinCol = std::min(mine.growMinCol, c);
            mine.growMaxCol = std::max(mine.growMaxCol, c);
            mine.growMinRow = std::min(mine.growMinRow, r);
            mine.growMaxRow = std::max(mine.growMaxRow, r);
        }
        height[r] = heightNext[r] = hn;
        temp[r] = tempNext[r] = tn;
        // The rim's lava leaves at the end of the sub-step; it is not cooled.
        if (mark[r] == kInteriorCell && coolRate > 0) {
            mine.rows[size_t(cooling)] = r;
            mine.in[size_t(cooling++)] = 1 + coolRate * tn * tn * tn / hn;
        }
    }
    // Radiative cooling over dt in closed form, the thickness held.
    cbrtArray(mine.in.data(), mine.out.data(), cooling);
    for (int j = 0; j < cooling; ++j) {
        const int r = mine.rows[size_t(j)];
        const double tn = temp[r] / mine.out[size_t(j)];
        if (std::isfinite(tn) && tn > m.PTsol) {
            temp[r] = tempNext[r] = tn;
            continue;
        }
        // Solidified: the lava becomes ground.
        m.altitude[c][r] += height[r];
        m.altitudeNext[c][r] = m.altitude[c][r];
        m.solidified[c][r] += height[r];
        height[r] = heightNext[r] = 0;
        temp[r] = tempNext[r] = m.PTsol;
    }
}

void runPassJob(void *context, int thread)
{
    BinghamScratch &s = *static_cast<BinghamScratch *>(context);
    const int width = s.c1 - s.c0 + 1;
    const int from = s.c0 + int((long long)width * thread / s.threads);
    const int to = s.c0 + int((long long)width * (thread + 1) / s.threads);
    for (int c = from; c < to; ++c)
        s.pass(s, c, s.perThread[size_t(thread)]);
}

} // namespace

void binghamStep(CAModel &m, std::unique_ptr<BinghamScratch, BinghamScratchDeleter> &scratch, int threads,
                 long long parallelMinCells)
{
    if (!scratch)
        scratch.reset(new BinghamScratch);
    BinghamScratch &s = *scratch;
    s.model = &m;

    const double stepStart = m.elapsedTime;
    const double stepEnd = m.elapsedTime + m.Pclock;
    const double factor = m.substepFactor > 0 && m.substepFactor <= 1 ? m.substepFactor : 1;
    const double shortest = m.Pclock / kMaxBinghamSubsteps;
    const double w2 = m.cellSize * m.cellSize;
    double now = stepStart;
    int substeps = 0;
    while (now < stepEnd && substeps < kMaxBinghamSubsteps) {
        m.windowToGrowthBounds();
        if (m.activeMinCol > m.activeMaxCol || m.activeMinRow > m.activeMaxRow) {
            // No lava and no vent: nothing moves until the vents' next rate.
            break;
        }
        s.cover(std::max(0, m.activeMinCol - 1), std::min(m.ncols - 1, m.activeMaxCol + 1),
                std::max(0, m.activeMinRow - 1), std::min(m.nrows - 1, m.activeMaxRow + 1));
        const long long cells = (long long)(s.c1 - s.c0 + 1) * s.stride;
        s.threads = cells >= parallelMinCells ? std::max(1, std::min(threads, s.c1 - s.c0 + 1)) : 1;
        s.perThread.resize(size_t(s.threads));
        for (BinghamScratch::PerThread &t : s.perThread) {
            t.maxDiffusivity = 0;
            t.minEmptyTime = std::numeric_limits<double>::infinity();
            const size_t rows = size_t(s.r1 - s.r0) + 1;
            if (t.rows.size() < rows) {
                t.rows.resize(rows);
                t.in.resize(2 * rows);
                t.out.resize(2 * rows);
            }
        }
        // Each pass on the step's threads when the box is large, on this one
        // otherwise; what the threads find is combined by min and max.
        auto run = [&](void (*pass)(BinghamScratch &, int, BinghamScratch::PerThread &)) {
            s.pass = pass;
            if (s.threads > 1)
                m.runOnStepThreads(runPassJob, &s);
            else
                runPassJob(&s, 0);
        };

        run(propertiesColumn);
        run(fluxColumn);
        run(emptyTimeColumn);
        double maxDiffusivity = 0;
        double minEmptyTime = std::numeric_limits<double>::infinity();
        for (const BinghamScratch::PerThread &t : s.perThread) {
            maxDiffusivity = std::max(maxDiffusivity, t.maxDiffusivity);
            minEmptyTime = std::min(minEmptyTime, t.minEmptyTime);
        }

        // The sub-step stability and positivity allow, no shorter than the
        // cap's share of the step.
        double stable = std::numeric_limits<double>::infinity();
        if (maxDiffusivity > 0)
            stable = factor * kMonotoneLimit * w2 / maxDiffusivity;
        stable = std::min(stable, factor * minEmptyTime);
        if (!(stable >= shortest)) {
            stable = shortest;
            ++m.substepsCapped;
        }
        // A vent adds at most the share `factor` of what its cell holds (of
        // a seed layer on an empty cell): a vent that opens on dry ground
        // fills its cell over a few short sub-steps rather than a whole
        // step's lava at once. The cell grows geometrically, so this takes a
        // handful of sub-steps and needs no cap.
        // (The rim's lava leaves every sub-step: a vent there has no cell to fill.)
        for (const Vent &vent : m.vents) {
            if (!m.cellInGrid(vent.col, vent.row) || m.borderMask[vent.col][vent.row] != kInteriorCell)
                continue;
            const double rate = ventRateAt(vent, now, m.emissionTime);
            if (rate > 0)
                stable = std::min(stable, factor * std::max(m.thickness[vent.col][vent.row], kSeedThickness) *
                                              m.cellArea / rate);
        }
        double dt = std::min(stable, stepEnd - now);
        // A sub-step ends where the vents' rates change (one that begins a
        // rounding error short of a change is taken as beginning on it: its
        // rate is read at its middle).
        if (m.emissionTime > 0) {
            const double boundary = (std::floor(now / double(m.emissionTime)) + 1) * double(m.emissionTime);
            if (boundary - now > kBoundarySlack * double(m.emissionTime) && boundary < now + dt)
                dt = boundary - now;
        }
        // The last sub-step lands on the step's end exactly.
        if (now + dt >= stepEnd || substeps + 1 == kMaxBinghamSubsteps)
            dt = stepEnd - now;
        s.dt = dt;

        for (BinghamScratch::PerThread &t : s.perThread) {
            t.growMinCol = m.growMinCol;
            t.growMaxCol = m.growMaxCol;
            t.growMinRow = m.growMinRow;
            t.growMaxRow = m.growMaxRow;
        }
        run(updateColumn);
        for (const BinghamScratch::PerThread &t : s.perThread) {
            m.growMinCol = std::min(m.growMinCol, t.growMinCol);
            m.growMaxCol = std::max(m.growMaxCol, t.growMaxCol);
            m.growMinRow = std::min(m.growMinRow, t.growMinRow);
            m.growMaxRow = std::max(m.growMaxRow, t.growMaxRow);
        }
        m.clearBorderCells();

        // The vents' lava of this sub-step, at the vent temperature.
        for (const Vent &vent : m.vents) {
            if (!m.cellInGrid(vent.col, vent.row) || m.borderMask[vent.col][vent.row] == kNoDataCell)
                continue;
            const double rate = ventRateAt(vent, now + dt / 2, m.emissionTime);
            if (!(rate > 0))
                continue;
            m.growWindow(vent.col, vent.row);
            const double added = rate * dt / m.cellArea;
            m.thickness[vent.col][vent.row] += added;
            m.thicknessNext[vent.col][vent.row] = m.thickness[vent.col][vent.row];
            m.temperature[vent.col][vent.row] = m.temperatureNext[vent.col][vent.row] = m.PTvent;
            m.volumeEmitted += added * m.cellArea;
        }
        now += dt;
        ++substeps;
        ++m.substepsTaken;
    }
}

double ventRateAt(const Vent &vent, double time, uint32_t emissionTime)
{
    if (emissionTime == 0)
        return 0;
    const double interval = std::trunc(time / double(emissionTime));
    if (!(interval >= 0) || interval >= double(vent.rates.size()))
        return 0;
    return vent.rates[size_t(interval)];
}
