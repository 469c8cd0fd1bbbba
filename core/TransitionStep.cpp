#include "core/CAModel.h"

#include "core/ArrayMath.h"
#include "core/Grid.h"
#include "core/VentsFile.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstddef>
#include <cstring>
#include <limits>
#include <mutex>
#include <thread>
#include <vector>

// How the step is organised (doc/performance.md has the measurements):
// - Outflows are computed a column at a time, so that exp, atan and cbrt run
//   over arrays. They read only the current state, so computing a column's
//   outflows before applying them changes nothing.
// - One thread sweeps the window once: the heat of column c+1, the outflows of
//   column c applied in the usual order (rows, then neighbours 1..8), the
//   cooling and the copy of column c-1, whose last reader was column c.
// - Several threads sweep chunks of columns the same way. At a chunk's edges
//   the outflows of the neighbouring columns are computed again and applied
//   to the edge column alone, in the place the one-thread sweep applies them,
//   so the result is the same bit for bit whatever the number of threads.
// - Stores that would not change a value are skipped, so cells of the window
//   without lava only read memory.
// Every formula is the plain one up to exact identities: cos(atan x) is
// 1/sqrt(1+x^2), 10^y is exp(y ln 10), y^(1/3) is cbrt(y).

namespace {

constexpr double kLn10 = 2.302585092994045684;

// The column kernels are compiled for the x86-64 baseline and again for AVX2
// (four doubles per vector, three-operand instructions); the loader picks one
// for the processor. The AVX2 target brings no fused multiply-add, which is a
// target of its own, so both give the same bits. Not under ThreadSanitizer:
// the loader runs the chooser before the sanitizer's runtime is up, and its
// instrumented code crashes there.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && defined(__linux__) &&                 \
    !defined(__SANITIZE_THREAD__)
#define COLUMN_KERNEL __attribute__((target_clones("avx2", "default")))
#else
#define COLUMN_KERNEL
#endif

// Writes only when the bits differ: an unchanged cell leaves its cache line
// clean, which halves the memory traffic of the window's cells without lava.
inline void storeIfChanged(double &dst, double value)
{
    uint64_t a, b;
    std::memcpy(&a, &dst, sizeof a);
    std::memcpy(&b, &value, sizeof b);
    if (a != b)
        dst = value;
}

// Rows are handled in blocks of kBlock: a block is compared as a whole and
// written only when something in it changes, and blocks without lava are
// recognised by a branch-free test the compiler turns into vector code.
constexpr int kBlock = 8;

// The hardware prefetcher stops at every 4 KiB page, and a column pass runs
// several streams at once: each block asks for the lines kAhead rows on.
constexpr int kAhead = 192;

inline void prefetch(const void *p)
{
    __builtin_prefetch(p, 0, 3);
}

// True when every value of the blocks is +0 (no lava, no heat).
inline bool allZero(const double *a, const double *b = nullptr, const double *c = nullptr)
{
    uint64_t bits = 0;
    for (const double *v : {a, b, c}) {
        if (!v)
            continue;
        for (int i = 0; i < kBlock; ++i) {
            uint64_t x;
            std::memcpy(&x, v + i, sizeof x);
            bits |= x;
        }
    }
    return bits == 0;
}

// The outflow test against the critical thickness, hc cos(theta) < h0, with
// cos(atan x) = 1/sqrt(1 + x^2); hc < h0 settles it without the root.
inline bool exceedsCritical(double hc, double x, double h0)
{
    return hc < h0 || hc * (1 / std::sqrt(1 + x * x)) < h0;
}

} // namespace

// ---- Worker pool and scratch ------------------------------------------------

namespace {

// Persistent threads; run() hands every thread (the caller as index 0) the
// same job and returns when all have finished it.
class StepPool {
public:
    explicit StepPool(int threads)
    {
        for (int i = 1; i < threads; ++i)
            workers.emplace_back([this, i] { workerLoop(i); });
    }
    ~StepPool()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            stopping = true;
        }
        wake.notify_all();
        for (std::thread &worker : workers)
            worker.join();
    }
    StepPool(const StepPool &) = delete;
    StepPool &operator=(const StepPool &) = delete;

    void run(void (*function)(void *, int), void *context)
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            job = function;
            jobContext = context;
            remaining = int(workers.size());
            ++generation;
        }
        wake.notify_all();
        function(context, 0);
        std::unique_lock<std::mutex> lock(mutex);
        done.wait(lock, [this] { return remaining == 0; });
    }

private:
    void workerLoop(int index)
    {
        uint64_t seen = 0;
        for (;;) {
            void (*function)(void *, int);
            void *context;
            {
                std::unique_lock<std::mutex> lock(mutex);
                wake.wait(lock, [&] { return stopping || generation != seen; });
                if (stopping)
                    return;
                seen = generation;
                function = job;
                context = jobContext;
            }
            function(context, index);
            std::lock_guard<std::mutex> lock(mutex);
            if (--remaining == 0)
                done.notify_one();
        }
    }

    std::vector<std::thread> workers;
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable done;
    void (*job)(void *, int) = nullptr;
    void *jobContext = nullptr;
    uint64_t generation = 0;
    int remaining = 0;
    bool stopping = false;
};

// Bounds of the cells that received lava: the next step's window.
struct GrowBounds {
    int minCol, maxCol, minRow, maxRow;
    // Some lava was sent.
    bool moved = false;
};

struct ThreadScratch {
    explicit ThreadScratch(int nrows)
    {
        const size_t rows = size_t(std::max(nrows, 1));
        out.assign(rows * 8, 0.0);
        lavaRows.assign(rows, 0);
        powers.assign(rows * 2, 0.0);
        eligible.assign(rows, 0);
        atanIn.assign(rows * 8, 0.0);
        atanOut.assign(rows * 8, 0.0);
        coolRows.assign(rows, 0);
        coolT.assign(rows, 0.0);
        coolArg.assign(rows, 0.0);
        criticalNow.assign(rows, 0.0);
        rates.assign(rows, 0.0);
    }

    std::vector<double> out; // out[row * 8 + k - 1] of one column
    std::vector<int> lavaRows;
    std::vector<double> powers; // exponents, then rr and hc, per lava cell
    std::vector<unsigned char> eligible;
    std::vector<double> atanIn;
    std::vector<double> atanOut;
    std::vector<int> coolRows;
    std::vector<double> coolT;
    std::vector<double> coolArg;
    std::vector<double> criticalNow; // hc of the lava cells, before those at rest are left out
    std::vector<double> rates;
    GrowBounds grown{};
};

} // namespace

struct StepWorkspace {
    StepWorkspace(int threads, int rows) : nrows(rows)
    {
        for (int i = 0; i < threads; ++i)
            scratch.emplace_back(rows);
        if (threads > 1)
            pool = std::make_unique<StepPool>(threads);
    }
    int nrows;
    std::vector<ThreadScratch> scratch;
    std::unique_ptr<StepPool> pool;

    // The parallel phase in progress.
    CAModel *model = nullptr;
    int c0 = 0, c1 = 0, r0 = 0, r1 = 0;
    int minChunkColumns = 1;
    std::atomic<int> nextColumn{0};
};

void StepWorkspaceDeleter::operator()(StepWorkspace *workspace) const
{
    delete workspace;
}

int CAModel::defaultStepThreads()
{
    const unsigned hardware = std::thread::hardware_concurrency();
    return int(std::clamp(hardware, 1u, 4u));
}

void CAModel::setStepThreads(int count)
{
    stepThreadCount = std::max(1, count);
    prepareStepWorkspace();
}

void CAModel::runOnStepThreads(void (*job)(void *, int), void *context) const
{
    if (workspace && workspace->pool)
        workspace->pool->run(job, context);
    else
        job(context, 0);
}

void CAModel::prepareStepWorkspace()
{
    if (workspace && workspace->nrows == nrows && int(workspace->scratch.size()) == stepThreadCount)
        return;
    workspace.reset(); // joins the old pool first
    workspace.reset(new StepWorkspace(stepThreadCount, nrows));
}

// ---- Kernels ----------------------------------------------------------------

namespace {

// Altitude and thickness columns c-1, c, c+1 (null outside the grid).
struct Neighbourhood {
    Neighbourhood(const CAModel &m, int c)
    {
        for (int d = -1; d <= 1; ++d) {
            const bool inside = c + d >= 0 && c + d < m.ncols;
            alt[d + 1] = inside ? m.altitude[c + d] : nullptr;
            thk[d + 1] = inside ? m.thickness[c + d] : nullptr;
        }
    }
    const double *alt[3];
    const double *thk[3];
};

// Eligibility of the eight neighbours of (c, r) and, for each eligible one, its
// level u (MIN) and the drop d towards it (theta = atan(d / cellSize)). Bit k-1
// of the result is neighbour k.
template <bool Interior>
inline unsigned cellSlopes(const CAModel &m, const Neighbourhood &nb, int r, double z0, double h0,
                           double x[kNeighbourCount], double u[kNeighbourCount])
{
    // Inside the grid the four diagonal drops are divided together, in
    // vector registers: the divisions are the slowest part of the test.
    double diagonal[4] = {};
    if (Interior) {
        for (int k = 5; k < kNeighbourCount; ++k)
            diagonal[k - 5] = nb.alt[kNeighbourDCol[k] + 1][r + kNeighbourDRow[k]];
        for (int i = 0; i < 4; ++i)
            diagonal[i] = z0 - (z0 - diagonal[i]) / m.sqrt2;
    }
    unsigned mask = 0;
#pragma GCC unroll 8
    for (int k = 1; k < kNeighbourCount; ++k) {
        const int dc = kNeighbourDCol[k] + 1;
        const int rk = r + kNeighbourDRow[k];
        if (!Interior && (!nb.alt[dc] || rk < 0 || rk >= m.nrows))
            continue;
        double zk = nb.alt[dc][rk];
        if (k > 4)
            zk = Interior ? diagonal[k - 5] : z0 - (z0 - zk) / m.sqrt2;
        const double hk = nb.thk[dc][rk];
        if (zk < z0 && hk <= h0) {
            mask |= 1u << (k - 1);
            u[k] = zk;
            x[k] = z0 - zk;
        } else if (zk + hk < z0 + h0) {
            mask |= 1u << (k - 1);
            u[k] = zk + hk;
            x[k] = (z0 + h0) - (zk + hk);
        }
    }
    return mask;
}

inline unsigned cellSlopesAny(const CAModel &m, const Neighbourhood &nb, int c, int r, double z0, double h0,
                              double x[kNeighbourCount], double u[kNeighbourCount])
{
    if (c > 0 && c < m.ncols - 1 && r > 0 && r < m.nrows - 1)
        return cellSlopes<true>(m, nb, r, z0, h0, x, u);
    return cellSlopes<false>(m, nb, r, z0, h0, x, u);
}

// The rate is the share of the lava's way to equilibrium that moves in one
// step. Above 1 a cell would send more lava than it holds; that happens when
// "Pr(Tvent)" is set above 1 or when "PTvent" is lowered under lava that is
// hotter than the new value, and the deficit then grows without bound. NaN
// (a broken rheology) is passed on and moves nothing.
inline double relaxationRateCap(double rate)
{
    return rate > 1 ? 1 : rate;
}

// "MIN": drop every level at or above the mean until the mean settles, then
// share out the differences to the mean. The admitted levels are kept packed
// in neighbour order, so each mean adds the same terms in the same order as a
// pass over all nine positions would.
// Returns whether any neighbour passed the critical-thickness test: when none
// did, the cell gave nothing because of its thickness, not its rate.
bool minOutflows(double z0, double h0, double rr, double hc, double w, unsigned mask,
                 const double d[kNeighbourCount], const double u[kNeighbourCount], double *out)
{
    double level[kNeighbourCount];
    int index[kNeighbourCount];
    int n = 0;
    level[n] = z0;
    index[n++] = 0;
    for (int k = 1; k < kNeighbourCount; ++k) {
        if ((mask >> (k - 1)) & 1u) {
            level[n] = u[k];
            index[n++] = k;
        }
    }
    double avg;
    for (;;) {
        avg = h0;
        for (int i = 0; i < n; ++i)
            avg += level[i];
        if (n > 0)
            avg /= n;
        int kept = 0;
        for (int i = 0; i < n; ++i) {
            if (!(level[i] >= avg)) {
                level[kept] = level[i];
                index[kept++] = index[i];
            }
        }
        if (kept == n)
            break;
        n = kept;
    }
    for (int k = 0; k < 8; ++k)
        out[k] = 0;
    bool open = false;
    for (int i = 0; i < n; ++i) {
        const int k = index[i];
        if (k > 0 && exceedsCritical(hc, d[k] / w, h0)) {
            out[k - 1] = (avg - level[i]) * rr;
            open = true;
        }
    }
    return open;
}

// "PROP": shares proportional to the slope angles; the angles of neighbours
// that fail the critical-thickness test stay in the sum. x and theta hold the
// eligible neighbours only, in order; returns how many, and in `open` whether
// any passed the critical-thickness test.
int propOutflows(double h0, double rr, double hc, unsigned mask, const double *x, const double *theta,
                 double *out, bool &open)
{
    open = false;
    double sum = 0;
    int n = 0;
    for (int k = 1; k < kNeighbourCount; ++k)
        if ((mask >> (k - 1)) & 1u)
            sum += theta[n++];
    for (int k = 1, j = 0; k < kNeighbourCount; ++k) {
        out[k - 1] = 0;
        if (!((mask >> (k - 1)) & 1u))
            continue;
        if (exceedsCritical(hc, x[j], h0)) {
            out[k - 1] = rr * h0 * theta[j] / sum;
            open = true;
        }
        ++j;
    }
    return n;
}

// ---- Lava at rest ------------------------------------------------------------
//
// A cell's MIN or PROP outflows are a function of the altitude and thickness
// of its 3x3 neighbourhood, the cell size, and two numbers of its own
// temperature: the relaxation rate rr and the critical thickness hc. Every
// amount is zero unless the neighbour passes hc cos(theta) < h0, the levels,
// the drops and the MIN elimination depend on the neighbourhood alone, and
// both sides of the test, hc < h0 and hc * (1 / sqrt(1 + x^2)) < h0, can only
// turn false as hc grows: rounding is monotone, so a larger hc never gives a
// smaller product with the same factor. Hence the rule that makes skipping
// exact: a cell where no neighbour passed the test with critical thickness
// hc1 gives nothing in any later step in which no cell of its neighbourhood
// has changed thickness or altitude and its critical thickness, as the step
// computes it, is at least hc1. Cooling usually raises hc (lava stiffens),
// so such a cell stays skipped, but the rule assumes nothing about the
// rheology or about the exp behind hc: the computed hc is compared, and a
// rheology in which hc falls with cooling merely re-evaluates the cell. The
// rate plays no part, so a cell that gave nothing only because rr * amount
// vanished is never certified. Cells at rest are heated, cooled and copied as
// every cell is; their outflows alone are not computed.

// Rounds up, so that hc >= the stored value implies hc >= the true one.
inline float floatAtLeast(double v)
{
    float f = float(v);
    if (double(f) < v)
        f = std::nextafter(f, std::numeric_limits<float>::infinity());
    return f;
}

// Whether the lava of (c, r) is certified at rest for this step, given the
// critical thickness the step computed for it.
inline bool restingCell(const CAModel &m, int c, int r, double hc)
{
    const int32_t since = m.restSince[c][r];
    if (since < m.restValidFrom || !(hc >= double(m.restHc[c][r])))
        return false;
    const int ra = std::max(r - 1, 0), rb = std::min(r + 1, m.nrows - 1);
    for (int cc = std::max(c - 1, 0); cc <= std::min(c + 1, m.ncols - 1); ++cc) {
        const int32_t *changed = m.changedAt[cc];
        for (int rr = ra; rr <= rb; ++rr)
            if (changed[rr] >= since)
                return false;
    }
    return true;
}

inline void recordRest(const CAModel &m, int c, int r, bool open, double hc)
{
    if (open) {
        if (m.restSince[c][r] != 0)
            m.restSince[c][r] = 0;
        return;
    }
    m.restSince[c][r] = m.restClock;
    m.restHc[c][r] = floatAtLeast(hc);
}

// Outflows of the lava cells of column c, rows r0..r1: out[r * 8 + k - 1] for
// the rows listed in s.lavaRows; returns how many. With `useRest` the cells
// certified at rest are left out of the list and the others' certificates
// renewed; only the thread that owns the column may do that (a chunk's edge
// columns are computed twice, the second time in full).
int columnOutflows(const CAModel &m, int c, int r0, int r1, ThreadScratch &s, double *out, bool useRest)
{
    const double *thk = m.thickness[c];
    const double *tmp = m.temperature[c];
    int n = 0;
    for (int row = r0; row <= r1; ++row) {
        if ((row - r0) % kBlock == 0 && row + kBlock <= r1 + 1 && allZero(thk + row)) {
            row += kBlock - 1;
            continue;
        }
        if (thk[row] > 0)
            s.lavaRows[size_t(n++)] = row;
    }
    if (n == 0)
        return 0;

    double *powers = s.powers.data();
    if (useRest) {
        // Whether a cell rests depends on hc alone: the rates are computed
        // for the others only (each exp depends on its own argument).
        double *hc = s.criticalNow.data();
        for (int i = 0; i < n; ++i)
            hc[i] = (m.hcLogIntercept + m.hcLogSlope * tmp[s.lavaRows[size_t(i)]]) * kLn10;
        expArray(hc, hc, n);
        int kept = 0;
        for (int i = 0; i < n; ++i) {
            const int r = s.lavaRows[size_t(i)];
            if (restingCell(m, c, r, hc[i]))
                continue;
            s.lavaRows[size_t(kept)] = r;
            hc[kept++] = hc[i];
        }
        n = kept;
        if (n == 0)
            return 0;
        double *rate = s.rates.data();
        for (int i = 0; i < n; ++i)
            rate[i] = (m.rLogIntercept + m.rLogSlope * tmp[s.lavaRows[size_t(i)]]) * kLn10;
        expArray(rate, rate, n);
        for (int i = 0; i < n; ++i) {
            powers[2 * i] = relaxationRateCap(rate[i]);
            powers[2 * i + 1] = hc[i];
        }
    } else {
        for (int i = 0; i < n; ++i) {
            const double t0 = tmp[s.lavaRows[size_t(i)]];
            powers[2 * i] = (m.rLogIntercept + m.rLogSlope * t0) * kLn10;
            powers[2 * i + 1] = (m.hcLogIntercept + m.hcLogSlope * t0) * kLn10;
        }
        expArray(powers, powers, 2 * n);
        for (int i = 0; i < n; ++i)
            powers[2 * i] = relaxationRateCap(powers[2 * i]);
    }

    const Neighbourhood nb(m, c);
    const double *alt = m.altitude[c];
    double x[kNeighbourCount];
    double u[kNeighbourCount];
    if (m.algorithm != kAlgorithmProp) {
        for (int i = 0; i < n; ++i) {
            const int r = s.lavaRows[size_t(i)];
            const unsigned mask = cellSlopesAny(m, nb, c, r, alt[r], thk[r], x, u);
            const bool open = minOutflows(alt[r], thk[r], powers[2 * i], powers[2 * i + 1], m.cellSize, mask,
                                          x, u, out + size_t(r) * 8);
            if (useRest)
                recordRest(m, c, r, open, powers[2 * i + 1]);
        }
        return n;
    }

    // PROP: every angle of the column in one batch, x = d / w and its atan.
    int angles = 0;
    for (int i = 0; i < n; ++i) {
        const int r = s.lavaRows[size_t(i)];
        const unsigned mask = cellSlopesAny(m, nb, c, r, alt[r], thk[r], x, u);
        s.eligible[size_t(i)] = (unsigned char)mask;
        for (int k = 1; k < kNeighbourCount; ++k)
            if ((mask >> (k - 1)) & 1u)
                s.atanIn[size_t(angles++)] = x[k];
    }
    double *slopes = s.atanIn.data();
    const double w = m.cellSize;
    for (int j = 0; j < angles; ++j)
        slopes[j] = slopes[j] / w;
    atanArray(slopes, s.atanOut.data(), angles);
    const double *theta = s.atanOut.data();
    for (int i = 0; i < n; ++i) {
        const int r = s.lavaRows[size_t(i)];
        const unsigned mask = s.eligible[size_t(i)];
        bool open = false;
        const int used = propOutflows(thk[r], powers[2 * i], powers[2 * i + 1], mask, slopes, theta,
                                      out + size_t(r) * 8, open);
        if (useRest)
            recordRest(m, c, r, open, powers[2 * i + 1]);
        slopes += used;
        theta += used;
    }
    return n;
}

// temperatureNext holds heat content from here until the cooling.
COLUMN_KERNEL void heatColumn(CAModel &m, int c, int r0, int r1)
{
    const double *thk = m.thickness[c];
    const double *tmp = m.temperature[c];
    const unsigned char *border = m.borderMask[c];
    double *heat = m.temperatureNext[c];
    int r = r0;
    for (; r + kBlock <= r1 + 1; r += kBlock) {
        prefetch(thk + r + kAhead);
        prefetch(tmp + r + kAhead);
        prefetch(heat + r + kAhead);
        prefetch(border + r + kAhead);
        // No lava at +0 K leaves +0 heat: nothing to do.
        if (allZero(thk + r, tmp + r, heat + r))
            continue;
        double block[kBlock];
        for (int i = 0; i < kBlock; ++i) {
            const bool heated = thk[r + i] >= 0 && border[r + i] == 0;
            block[i] = heated ? thk[r + i] * tmp[r + i] : heat[r + i];
        }
        if (std::memcmp(block, heat + r, sizeof block) != 0)
            std::memcpy(heat + r, block, sizeof block);
    }
    for (; r <= r1; ++r)
        if (thk[r] >= 0 && border[r] == 0)
            storeIfChanged(heat[r], thk[r] * tmp[r]);
}

// Radiative cooling over one step in closed form, and solidification, for the
// cells of column c, rows ra..rb, that hold lava and are not border cells.
COLUMN_KERNEL void coolColumn(CAModel &m, int c, int ra, int rb, ThreadScratch &s)
{
    double *thkNext = m.thicknessNext[c];
    double *heat = m.temperatureNext[c];
    double *altNext = m.altitudeNext[c];
    const double *alt = m.altitude[c];
    double *solid = m.solidified[c];
    const unsigned char *border = m.borderMask[c];

    auto solidify = [&](int r, double h) {
        altNext[r] = alt[r] + h;
        solid[r] += h;
        thkNext[r] = 0;
        heat[r] = m.PTsol;
    };

    int n = 0;
    for (int r = ra; r <= rb; ++r) {
        if ((r - ra) % kBlock == 0)
            prefetch(thkNext + r + kAhead);
        if ((r - ra) % kBlock == 0 && r + kBlock <= rb + 1 && allZero(thkNext + r)) {
            r += kBlock - 1;
            continue;
        }
        const double h = thkNext[r];
        if (!(h > 0) || border[r] != 0)
            continue;
        const double t = heat[r] / h;
        const double capacity = m.Prho * m.Pcv * h * m.cellArea;
        // Lava with no positive heat or heat capacity cannot stay molten.
        if (!(t > 0 && capacity > 0)) {
            solidify(r, h);
            continue;
        }
        s.coolRows[size_t(n)] = r;
        s.coolT[size_t(n)] = t;
        s.coolArg[size_t(n)] = 1 + 3 * (t * t * t) * m.Pepsilon * m.Psigma * m.Pclock * m.Pcool / capacity;
        ++n;
    }
    if (n == 0)
        return;
    cbrtArray(s.coolArg.data(), s.coolArg.data(), n);
    for (int i = 0; i < n; ++i) {
        const int r = s.coolRows[size_t(i)];
        const double tn = s.coolT[size_t(i)] / s.coolArg[size_t(i)];
        // A non-finite result means the law broke down: the lava solidifies.
        if (!std::isfinite(tn) || tn <= m.PTsol) {
            solidify(r, thkNext[r]);
        } else {
            heat[r] = tn;
            storeIfChanged(altNext[r], alt[r]);
        }
    }
}

inline bool sameBits(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// A change of thickness or altitude is stamped with the step, which voids the
// certificates of rest of the cell and its neighbours (see "Lava at rest").
COLUMN_KERNEL void copyColumn(CAModel &m, int c, int ra, int rb)
{
    double *pairs[3][2] = {{m.thickness[c], m.thicknessNext[c]},
                           {m.temperature[c], m.temperatureNext[c]},
                           {m.altitude[c], m.altitudeNext[c]}};
    int32_t *changed = m.changedAt[c];
    const int32_t now = m.restClock;
    for (int p = 0; p < 3; ++p) {
        double *dst = pairs[p][0];
        const double *src = pairs[p][1];
        const bool stamped = p != 1;
        int r = ra;
        for (; r + kBlock <= rb + 1; r += kBlock) {
            prefetch(dst + r + kAhead);
            prefetch(src + r + kAhead);
            if (std::memcmp(dst + r, src + r, kBlock * sizeof(double)) == 0)
                continue;
            if (stamped)
                for (int i = 0; i < kBlock; ++i)
                    if (!sameBits(dst[r + i], src[r + i]))
                        changed[r + i] = now;
            std::memcpy(dst + r, src + r, kBlock * sizeof(double));
        }
        for (; r <= rb; ++r) {
            if (sameBits(dst[r], src[r]))
                continue;
            if (stamped)
                changed[r] = now;
            dst[r] = src[r];
        }
    }
}

inline void grow(int &minCol, int &maxCol, int &minRow, int &maxRow, int c, int r)
{
    minCol = std::min(minCol, c);
    maxCol = std::max(maxCol, c);
    minRow = std::min(minRow, r);
    maxRow = std::max(maxRow, r);
}

// The outflows of column c applied as the plain loop applies them: rows in
// order, neighbours 1..8, the giver's then the receiver's amounts. The giver's
// running totals stay in registers: no other update touches its cell meanwhile.
// Clipped, only the columns firstTarget..lastTarget are written (the giver's
// own cell too): the rest belongs to another thread.
template <bool Clipped>
void scatterColumn(CAModel &m, int c, const int *lavaRows, int lavaCount, const double *out,
                   GrowBounds &grown, int firstTarget = 0, int lastTarget = 0)
{
    const double *tmp = m.temperature[c];
    double *thkNext[3];
    double *heat[3];
    for (int d = -1; d <= 1; ++d) {
        const bool inside = c + d >= 0 && c + d < m.ncols;
        thkNext[d + 1] = inside ? m.thicknessNext[c + d] : nullptr;
        heat[d + 1] = inside ? m.temperatureNext[c + d] : nullptr;
    }
    const bool giverOwned = !Clipped || (c >= firstTarget && c <= lastTarget);
    GrowBounds g = grown;
    for (int i = 0; i < lavaCount; ++i) {
        const int r = lavaRows[i];
        const double t = tmp[r];
        const double *o = out + size_t(r) * 8;
        double h = giverOwned ? thkNext[1][r] : 0;
        double q = giverOwned ? heat[1][r] : 0;
        bool sent = false;
        for (int k = 1; k < kNeighbourCount; ++k) {
            const double amount = o[k - 1];
            if (!(amount > 0))
                continue;
            h -= amount;
            q -= amount * t;
            sent = true;
            const int dc = kNeighbourDCol[k] + 1;
            if (Clipped && (c + dc - 1 < firstTarget || c + dc - 1 > lastTarget))
                continue;
            const int rk = r + kNeighbourDRow[k];
            thkNext[dc][rk] += amount;
            heat[dc][rk] += amount * t;
            grow(g.minCol, g.maxCol, g.minRow, g.maxRow, c + dc - 1, rk);
        }
        g.moved = g.moved || sent;
        if (sent && giverOwned) {
            // The amounts add up to at most the lava held, so a negative
            // rest is rounding: the cell is empty, and holds no heat.
            if (h <= 0) {
                h = 0;
                q = 0;
            }
            thkNext[1][r] = h;
            heat[1][r] = q;
        }
    }
    grown = g;
}

// Chunks for the threads, guided: each takes a share of the columns left, so
// the last chunks are small and the threads finish together. The sequence of
// chunks depends on the window alone, never on which thread takes which, so
// it can be walked again after the phase.
int chunkLastColumn(int from, int c1, int threads, int minColumns)
{
    const int width = std::max(minColumns, (c1 + 1 - from) / (2 * threads));
    return std::min(from + width - 1, c1);
}

// The one-thread sweep over the columns from..to of the window. A receiving
// cell's amounts arrive in the one-thread order: the column on the left of the
// chunk sends first and the one on the right last, so their outflows are
// computed again here, each applied to this chunk's edge column only. The two
// columns beside another chunk are read by its thread (the outflows of its
// edge columns), so they are copied to the current state after the phase.
void sweepChunk(StepWorkspace &ws, ThreadScratch &s, int from, int to)
{
    CAModel &m = *ws.model;
    const int c0 = ws.c0, c1 = ws.c1, r0 = ws.r0, r1 = ws.r1;
    // The chunks at the window's ends also own the ring column beyond it.
    const int firstTarget = from == c0 ? from - 1 : from;
    const int lastTarget = to == c1 ? to + 1 : to;
    auto copiedLater = [&](int c) { return (from > c0 && c < from + 2) || (to < c1 && c > to - 2); };
    double *out = s.out.data();

    heatColumn(m, from, r0, r1);
    if (from > c0) {
        const int lava = columnOutflows(m, from - 1, r0, r1, s, out, false);
        scatterColumn<true>(m, from - 1, s.lavaRows.data(), lava, out, s.grown, from, from);
    }
    for (int c = from; c <= to; ++c) {
        if (c + 1 <= to)
            heatColumn(m, c + 1, r0, r1);
        const int lava = columnOutflows(m, c, r0, r1, s, out, m.skipRestingCells);
        scatterColumn<true>(m, c, s.lavaRows.data(), lava, out, s.grown, firstTarget, lastTarget);
        if (c - 1 >= from) {
            coolColumn(m, c - 1, r0, r1, s);
            if (!copiedLater(c - 1))
                copyColumn(m, c - 1, r0, r1);
        }
    }
    if (to < c1) {
        const int lava = columnOutflows(m, to + 1, r0, r1, s, out, false);
        scatterColumn<true>(m, to + 1, s.lavaRows.data(), lava, out, s.grown, to, to);
    }
    coolColumn(m, to, r0, r1, s);
    if (!copiedLater(to))
        copyColumn(m, to, r0, r1);
}

void sweepJob(void *context, int thread)
{
    StepWorkspace &ws = *static_cast<StepWorkspace *>(context);
    ThreadScratch &s = ws.scratch[size_t(thread)];
    const int threads = int(ws.scratch.size());
    int from = ws.nextColumn.load(std::memory_order_relaxed);
    for (;;) {
        int to;
        do {
            if (from > ws.c1)
                return;
            to = chunkLastColumn(from, ws.c1, threads, ws.minChunkColumns);
        } while (!ws.nextColumn.compare_exchange_weak(from, to + 1, std::memory_order_relaxed));
        sweepChunk(ws, s, from, to);
        from = ws.nextColumn.load(std::memory_order_relaxed);
    }
}

} // namespace

// Cooling of the cells the window gained this step: inside the new window,
// outside the old one (c0..c1 x r0..r1), in columns colFrom..colTo.
void CAModel::coolRing(int c0, int c1, int r0, int r1, int colFrom, int colTo, StepWorkspace &ws)
{
    ThreadScratch &s = ws.scratch[0];
    for (int c = colFrom; c <= colTo; ++c) {
        if (c < c0 || c > c1) {
            coolColumn(*this, c, activeMinRow, activeMaxRow, s);
        } else {
            if (activeMinRow < r0)
                coolColumn(*this, c, activeMinRow, r0 - 1, s);
            if (activeMaxRow > r1)
                coolColumn(*this, c, r1 + 1, activeMaxRow, s);
        }
    }
}

// Copy of the cells the window gained this step (see coolRing).
void CAModel::copyRing(int c0, int c1, int r0, int r1)
{
    for (int c = activeMinCol; c <= activeMaxCol; ++c) {
        if (c < c0 || c > c1) {
            copyColumn(*this, c, activeMinRow, activeMaxRow);
        } else {
            if (activeMinRow < r0)
                copyColumn(*this, c, activeMinRow, r0 - 1);
            if (activeMaxRow > r1)
                copyColumn(*this, c, r1 + 1, activeMaxRow);
        }
    }
}

void CAModel::sweepOneThread(int c0, int c1, int r0, int r1)
{
    ThreadScratch &s = workspace->scratch[0];
    GrowBounds grown{growMinCol, growMaxCol, growMinRow, growMaxRow};
    heatColumn(*this, c0, r0, r1);
    for (int c = c0; c <= c1; ++c) {
        if (c + 1 <= c1)
            heatColumn(*this, c + 1, r0, r1);
        const int lava = columnOutflows(*this, c, r0, r1, s, s.out.data(), skipRestingCells);
        scatterColumn<false>(*this, c, s.lavaRows.data(), lava, s.out.data(), grown);
        // Column c-1 has received everything and nothing reads its current
        // state any more.
        if (c - 1 >= c0) {
            coolColumn(*this, c - 1, r0, r1, s);
            copyColumn(*this, c - 1, r0, r1);
        }
    }
    coolColumn(*this, c1, r0, r1, s);
    copyColumn(*this, c1, r0, r1);
    lavaMoved = grown.moved;
    activeMinCol = growMinCol = grown.minCol;
    activeMaxCol = growMaxCol = grown.maxCol;
    activeMinRow = growMinRow = grown.minRow;
    activeMaxRow = growMaxRow = grown.maxRow;
    // The ring of cells that joined the window: cooled and copied now.
    coolRing(c0, c1, r0, r1, activeMinCol, activeMaxCol, *workspace);
    copyRing(c0, c1, r0, r1);
}

void CAModel::sweepParallel(int c0, int c1, int r0, int r1)
{
    StepWorkspace &ws = *workspace;
    const int threads = int(ws.scratch.size());
    ws.model = this;
    ws.c0 = c0;
    ws.c1 = c1;
    ws.r0 = r0;
    ws.r1 = r1;
    ws.minChunkColumns = std::max(1, parallelMinChunkColumns);
    ws.nextColumn.store(c0, std::memory_order_relaxed);
    for (ThreadScratch &s : ws.scratch)
        s.grown = GrowBounds{growMinCol, growMaxCol, growMinRow, growMaxRow};
    ws.pool->run(sweepJob, &ws);
    lavaMoved = false;
    for (const ThreadScratch &s : ws.scratch) {
        lavaMoved = lavaMoved || s.grown.moved;
        growMinCol = std::min(growMinCol, s.grown.minCol);
        growMaxCol = std::max(growMaxCol, s.grown.maxCol);
        growMinRow = std::min(growMinRow, s.grown.minRow);
        growMaxRow = std::max(growMaxRow, s.grown.maxRow);
    }
    activeMinCol = growMinCol;
    activeMaxCol = growMaxCol;
    activeMinRow = growMinRow;
    activeMaxRow = growMaxRow;

    // The columns the chunks left for later: the two on each side of every
    // boundary between chunks.
    int copiedTo = c0 - 1;
    for (int from = c0, to; from <= c1; from = to + 1) {
        to = chunkLastColumn(from, c1, threads, ws.minChunkColumns);
        if (to == c1)
            break;
        for (int c = std::max(to - 1, copiedTo + 1); c <= std::min(to + 2, c1); ++c)
            copyColumn(*this, c, r0, r1);
        copiedTo = std::min(to + 2, c1);
    }
    coolRing(c0, c1, r0, r1, activeMinCol, activeMaxCol, ws);
    copyRing(c0, c1, r0, r1);
}

// ---- The step ---------------------------------------------------------------

double emissionThisStep(const Vent &vent, double elapsedTime, double Pclock, uint32_t emissionTime,
                        double cellArea)
{
    // A zero interval length gives no interval to index; no area, no thickness.
    if (!(cellArea > 0))
        return 0;
    return ventRateAt(vent, elapsedTime, emissionTime) / cellArea * Pclock;
}

int CAModel::transitionStep()
{
    if (!hasGrids()) {
        const int status = stopStatus();
        elapsedTime += Pclock;
        return status;
    }
    prepareStepWorkspace(); // a no-op unless the size or thread count changed
    if (algorithm == kAlgorithmBingham) {
        // It writes the grids without the stamps.
        forgetRestingCells();
        binghamStep(*this, binghamScratch, stepThreadCount, parallelMinCells);
        const int status = stopStatus();
        elapsedTime += Pclock;
        return status;
    }
    ++restClock;
    checkRestingCellsCurrent();
    if (skipRestingCells && !lavaMoved && quietStep()) {
        ++quietSteps;
        const int status = stopStatus();
        clearBorderCells();
        elapsedTime += Pclock;
        return status;
    }
    quietColumns.clear();
    lavaMoved = true;
    injectEmission();
    windowToGrowthBounds();
    const int c0 = activeMinCol, c1 = activeMaxCol, r0 = activeMinRow, r1 = activeMaxRow;
    if (c0 <= c1 && r0 <= r1) {
        const long long ringCells = (long long)(c1 - c0 + 3) * (r1 - r0 + 3);
        if (workspace->pool && ringCells >= parallelMinCells)
            sweepParallel(c0, c1, r0, r1);
        else
            sweepOneThread(c0, c1, r0, r1);
    }
    const int status = stopStatus();
    clearBorderCells();
    elapsedTime += Pclock;
    return status;
}

// ---- Quiet steps ---------------------------------------------------------------
//
// Once no vent emits and no lava moved in the last step, most of the window
// holds nothing: the step then visits only the cells that hold lava, heat or
// an altitude still to copy, column by column. It first evaluates the
// outflows of those that are not certified at rest, reading only the state
// before the step, as the sweep does; if any would give, it writes nothing
// and the full step runs instead. Otherwise no lava moves, so each cell's
// heat, cooling and copy read and write that cell alone, and the kernels run
// on its rows give the sweep's values; the cells left out hold +0 lava, heat
// and temperature and an altitude equal to its copy, which the sweep leaves
// as they are. The cells that hold something never grow in number while no
// lava moves, so the list is trimmed from its ends step by step.

namespace {

inline bool holdsSomething(const CAModel &m, int c, int r)
{
    uint64_t bits = 0;
    for (double **grid : {m.thickness, m.thicknessNext, m.temperature, m.temperatureNext}) {
        uint64_t v;
        std::memcpy(&v, &grid[c][r], sizeof v);
        bits |= v;
    }
    return bits != 0 || !sameBits(m.altitude[c][r], m.altitudeNext[c][r]);
}

} // namespace

bool CAModel::quietStep()
{
    for (const Vent &vent : vents)
        if (cellInGrid(vent.col, vent.row) &&
            emissionThisStep(vent, elapsedTime, Pclock, emissionTime, cellArea) > 0)
            return false;
    windowToGrowthBounds();
    if (activeMinCol > activeMaxCol || activeMinRow > activeMaxRow)
        return false;
    const bool sameWindow = quietBox.minCol == activeMinCol && quietBox.maxCol == activeMaxCol &&
                            quietBox.minRow == activeMinRow && quietBox.maxRow == activeMaxRow;
    if (quietColumns.empty() || !sameWindow) {
        quietBox = CellBox();
        quietBox.include(activeMinCol, activeMinRow);
        quietBox.include(activeMaxCol, activeMaxRow);
        quietColumns.assign(size_t(activeMaxCol - activeMinCol + 1) * 2, 0);
        for (int c = activeMinCol; c <= activeMaxCol; ++c) {
            int32_t *range = &quietColumns[size_t(c - activeMinCol) * 2];
            range[0] = activeMinRow;
            range[1] = activeMaxRow;
        }
    }
    // Trimmed here rather than after the step, so that the border's clearing
    // is seen.
    for (int c = activeMinCol; c <= activeMaxCol; ++c) {
        int32_t *range = &quietColumns[size_t(c - activeMinCol) * 2];
        while (range[0] <= range[1] && !holdsSomething(*this, c, range[0]))
            ++range[0];
        while (range[1] >= range[0] && !holdsSomething(*this, c, range[1]))
            --range[1];
    }
    ThreadScratch &s = workspace->scratch[0];
    for (int c = activeMinCol; c <= activeMaxCol; ++c) {
        const int32_t *range = &quietColumns[size_t(c - activeMinCol) * 2];
        if (range[0] > range[1])
            continue;
        const int lava = columnOutflows(*this, c, range[0], range[1], s, s.out.data(), true);
        for (int i = 0; i < lava; ++i) {
            const double *o = s.out.data() + size_t(s.lavaRows[size_t(i)]) * 8;
            for (int k = 0; k < 8; ++k) {
                if (o[k] > 0) {
                    quietColumns.clear();
                    return false;
                }
            }
        }
    }
    for (int c = activeMinCol; c <= activeMaxCol; ++c) {
        const int32_t *range = &quietColumns[size_t(c - activeMinCol) * 2];
        if (range[0] > range[1])
            continue;
        heatColumn(*this, c, range[0], range[1]);
        coolColumn(*this, c, range[0], range[1], s);
        copyColumn(*this, c, range[0], range[1]);
    }
    return true;
}

void CAModel::checkRestingCellsCurrent()
{
    const bool same =
        restCellSize == cellSize && restAlgorithm == algorithm && restSkipping == skipRestingCells;
    if (same)
        return;
    restCellSize = cellSize;
    restAlgorithm = algorithm;
    restSkipping = skipRestingCells;
    restValidFrom = restClock;
    quietColumns.clear();
    lavaMoved = true;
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
        // Emitting vents are always in the window, whatever put them where
        // they are (a resumed state, a new vents map, an edited vent list).
        growWindow(vent.col, vent.row);
        thickness[vent.col][vent.row] += m;
        thicknessNext[vent.col][vent.row] = thickness[vent.col][vent.row];
        changedAt[vent.col][vent.row] = restClock;
        temperature[vent.col][vent.row] = PTvent;
        temperatureNext[vent.col][vent.row] = PTvent;
        volumeEmitted += m * cellArea;
    }
}

// The passes one by one over the active window, for callers that drive them
// separately; the step itself runs them fused (see the top of this file).
void CAModel::windowToGrowthBounds()
{
    activeMinCol = growMinCol;
    activeMaxCol = growMaxCol;
    activeMinRow = growMinRow;
    activeMaxRow = growMaxRow;
    mirrorAltitudeOverWindow();
}

void CAModel::computeHeat()
{
    for (int c = activeMinCol; c <= activeMaxCol; ++c)
        heatColumn(*this, c, activeMinRow, activeMaxRow);
}

void CAModel::distributeOutflows()
{
    prepareStepWorkspace();
    // The quiet steps' list of cells no longer holds.
    quietColumns.clear();
    lavaMoved = true;
    ThreadScratch &s = workspace->scratch[0];
    GrowBounds grown{growMinCol, growMaxCol, growMinRow, growMaxRow};
    for (int c = activeMinCol; c <= activeMaxCol; ++c) {
        const int lava = columnOutflows(*this, c, activeMinRow, activeMaxRow, s, s.out.data(), false);
        scatterColumn<false>(*this, c, s.lavaRows.data(), lava, s.out.data(), grown);
    }
    growMinCol = grown.minCol;
    growMaxCol = grown.maxCol;
    growMinRow = grown.minRow;
    growMaxRow = grown.maxRow;
}

void CAModel::coolAndSolidify()
{
    prepareStepWorkspace();
    for (int c = activeMinCol; c <= activeMaxCol; ++c)
        coolColumn(*this, c, activeMinRow, activeMaxRow, workspace->scratch[0]);
}

void CAModel::copyNextToCurrent()
{
    for (int c = activeMinCol; c <= activeMaxCol; ++c)
        copyColumn(*this, c, activeMinRow, activeMaxRow);
}

namespace {

void cellOutflows(CAModel &m, int algorithm, int col, int row, double out[kNeighbourCount])
{
    m.neighbourCoordinates(col, row, m.neighbours);
    const double z0 = m.altitude[col][row];
    const double h0 = m.thickness[col][row];
    const double t0 = m.temperature[col][row];
    double powers[2] = {(m.rLogIntercept + m.rLogSlope * t0) * kLn10,
                        (m.hcLogIntercept + m.hcLogSlope * t0) * kLn10};
    expArray(powers, powers, 2);
    powers[0] = relaxationRateCap(powers[0]);
    double x[kNeighbourCount];
    double u[kNeighbourCount];
    const Neighbourhood nb(m, col);
    const unsigned mask = cellSlopesAny(m, nb, col, row, z0, h0, x, u);
    out[0] = 0;
    if (algorithm != kAlgorithmProp) {
        minOutflows(z0, h0, powers[0], powers[1], m.cellSize, mask, x, u, out + 1);
        return;
    }
    double slopes[8];
    int n = 0;
    for (int k = 1; k < kNeighbourCount; ++k)
        if ((mask >> (k - 1)) & 1u)
            slopes[n++] = x[k] / m.cellSize;
    double theta[8];
    atanArray(slopes, theta, n);
    bool open = false;
    propOutflows(h0, powers[0], powers[1], mask, slopes, theta, out + 1, open);
}

} // namespace

void CAModel::outflowsProp(int col, int row, double out[kNeighbourCount])
{
    cellOutflows(*this, kAlgorithmProp, col, row, out);
}

void CAModel::outflowsMin(int col, int row, double out[kNeighbourCount])
{
    cellOutflows(*this, kAlgorithmMin, col, row, out);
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
    // Lava lies inside the window alone; the border cells outside it are not
    // even read, so their pages are never touched. The list runs in column
    // order: the window's columns are found by bisection, not by a walk over
    // the whole grid's rim every step.
    const size_t pairs = borderCells.size() / 2;
    size_t lo = 0, hi = pairs;
    while (lo < hi) {
        const size_t mid = (lo + hi) / 2;
        if (borderCells[2 * mid] < growMinCol)
            lo = mid + 1;
        else
            hi = mid;
    }
    for (size_t i = 2 * lo; i + 1 < 2 * pairs; i += 2) {
        const int c = borderCells[i];
        const int r = borderCells[i + 1];
        if (c > growMaxCol)
            break;
        if (r < growMinRow || r > growMaxRow)
            continue;
        auto plusZero = [](double v) { return v == 0 && !std::signbit(v); };
        if (plusZero(thickness[c][r]) && plusZero(thicknessNext[c][r]) && plusZero(temperature[c][r]) &&
            plusZero(temperatureNext[c][r]))
            continue;
        volumeRemoved += thickness[c][r] * cellArea;
        if (!plusZero(thickness[c][r]))
            changedAt[c][r] = restClock;
        thickness[c][r] = 0;
        thicknessNext[c][r] = 0;
        temperature[c][r] = 0;
        temperatureNext[c][r] = 0;
    }
}
