#include "validation/AnalyticCases.h"

#include "core/CAModel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>

namespace validation {

namespace {

constexpr double kRho = 2600;
constexpr double kRhoG = kRho * kGravity;
constexpr double kPi = 3.14159265358979323846;
// Walls: ground the lava of these cases never climbs.
constexpr double kWall = 1e4;

// An isothermal BINGHAM model (no cooling, the same viscosity and yield
// strength at every temperature) on the given terrain, ready to step.
std::unique_ptr<CAModel> isothermalModel(int ncols, int nrows, double cellSize, double viscosity,
                                         double yieldStrength, double clock, const Resolution &resolution,
                                         const std::function<double(int col, int row)> &terrain)
{
    auto m = std::make_unique<CAModel>();
    m->ncols = ncols;
    m->nrows = nrows;
    m->cellSize = cellSize;
    m->cellArea = cellSize * cellSize;
    m->Pclock = clock;
    m->PTsol = 1143;
    m->PTvent = 1360;
    m->Prho = kRho;
    m->Pepsilon = 0.9;
    m->Psigma = 5.67e-8;
    m->Pcv = 1150;
    m->algorithm = kAlgorithmBingham;
    m->PmuTsol = m->PmuTvent = viscosity;
    m->PtauTsol = m->PtauTvent = yieldStrength;
    m->Pfrad = 0;
    m->substepFactor = resolution.substepFactor;
    m->allocateGrids();
    for (int c = 0; c < ncols; ++c)
        for (int r = 0; r < nrows; ++r)
            m->initialAltitude[c][r] = m->altitude[c][r] = m->altitudeNext[c][r] = terrain(c, r);
    m->markWholeGridChanged();
    m->setStepThreads(resolution.threads);
    return m;
}

void addVent(CAModel &m, int col, int row, double rate, uint32_t duration)
{
    Vent vent;
    vent.col = col;
    vent.row = row;
    vent.id = int32_t(m.vents.size()) + 1;
    vent.rates = {rate};
    m.vents.push_back(vent);
    m.emissionRates.push_back({vent.id, vent.rates});
    m.emissionTime = duration;
}

void placeLava(CAModel &m, int col, int row, double thickness)
{
    m.thickness[col][row] = m.thicknessNext[col][row] = thickness;
    m.temperature[col][row] = m.temperatureNext[col][row] = m.PTvent;
}

void stepTo(CAModel &m, double time)
{
    while (m.elapsedTime + 0.5 * m.Pclock < time) {
        ++m.currentStep;
        m.transitionStep();
    }
}

double lavaVolume(const CAModel &m)
{
    double sum = 0;
    for (int c = 0; c < m.ncols; ++c)
        for (int r = 0; r < m.nrows; ++r)
            sum += m.thickness[c][r];
    return sum * m.cellArea;
}

double massBalance(const CAModel &m, double initialVolume)
{
    const double in = initialVolume + m.volumeEmitted;
    return in > 0 ? std::fabs(lavaVolume(m) + m.volumeRemoved - in) / in : 0;
}

// Where h falls to `level` along cells (col0 + i dc, row0 + i dr), i = 0, 1,
// ...: the distance from the first cell's centre in cell steps, interpolated
// linearly between the last cell above the level and the first below it.
double crossing(const CAModel &m, int col0, int row0, int dc, int dr, double level)
{
    double previous = m.thickness[col0][row0];
    for (int i = 1;; ++i) {
        const int c = col0 + i * dc;
        const int r = row0 + i * dr;
        if (!m.cellInGrid(c, r))
            return i - 1;
        const double h = m.thickness[c][r];
        if (h <= level) {
            if (previous <= level)
                return i - 1;
            return i - 1 + (previous - level) / (previous - h);
        }
        previous = h;
    }
}

// Least-squares slope of log y against log x.
double logLogSlope(const std::vector<double> &x, const std::vector<double> &y)
{
    const size_t n = x.size();
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (size_t i = 0; i < n; ++i) {
        const double lx = std::log(x[i]);
        const double ly = std::log(y[i]);
        sx += lx;
        sy += ly;
        sxx += lx * lx;
        sxy += lx * ly;
    }
    const double count = double(n);
    return (count * sxy - sx * sy) / (count * sxx - sx * sx);
}

CaseResult result(std::string name, std::string quantity, double measured, double theory, std::string kind,
                  double tolerance, double balance)
{
    CaseResult r;
    r.name = std::move(name);
    r.quantity = std::move(quantity);
    r.measured = measured;
    r.theory = theory;
    r.error =
        kind == "absolute" ? std::fabs(measured - theory) : std::fabs(measured - theory) / std::fabs(theory);
    r.errorKind = std::move(kind);
    r.tolerance = tolerance;
    r.massBalance = balance;
    return r;
}

// ---- Huppert's axisymmetric current -----------------------------------------

constexpr double kHuppertViscosity = 1000;
constexpr double kHuppertFlux = 1;         // m^3 s^-1
constexpr double kHuppertDuration = 14400; // s

double huppertRadiusAt(double t)
{
    return 0.715 * std::pow(kRhoG * std::pow(kHuppertFlux, 3) / (3 * kHuppertViscosity), 0.125) *
           std::sqrt(t);
}

// The current's front: where the thickness falls to this share of the
// thickness scale (3 mu Q / (rho g))^(1/4), 0.59 m here: 3 cm. Huppert's
// profile ends as (1 - r/R)^(1/3), so the analytical front lies within a
// hundredth of R of that level.
constexpr double kFrontShare = 0.05;

struct Spread {
    std::unique_ptr<CAModel> model;
    int centre = 0;
    double level = 0;
};

Spread huppertModel(const Resolution &resolution)
{
    const double cellSize = huppertRadiusAt(kHuppertDuration) / resolution.cells;
    const int half = resolution.cells + resolution.cells / 4 + 2;
    Spread s;
    s.centre = half;
    s.model = isothermalModel(2 * half + 1, 2 * half + 1, cellSize, kHuppertViscosity, 0, 60, resolution,
                              [](int, int) { return 10.0; });
    addVent(*s.model, half, half, kHuppertFlux, uint32_t(kHuppertDuration));
    s.model->initFreshStart();
    s.level = kFrontShare * std::pow(3 * kHuppertViscosity * kHuppertFlux / kRhoG, 0.25);
    return s;
}

} // namespace

std::vector<CaseResult> spreadingCases(const Resolution &resolution)
{
    Spread s = huppertModel(resolution);
    CAModel &m = *s.model;
    const double w = m.cellSize;
    double squared = 0, sum = 0;
    int samples = 0;
    double axis = 0, diagonal = 0;
    const int kSamples = 12;
    for (int i = 0; i <= kSamples; ++i) {
        stepTo(m, kHuppertDuration * (0.5 + 0.5 * i / kSamples));
        // The front along the eight directions, each interpolated between
        // cells; the radius is their mean.
        axis = diagonal = 0;
        for (int k = 1; k < kNeighbourCount; ++k) {
            const double steps =
                crossing(m, s.centre, s.centre, kNeighbourDCol[k], kNeighbourDRow[k], s.level);
            if (k > 4)
                diagonal += steps * w * m.sqrt2 / 4;
            else
                axis += steps * w / 4;
        }
        const double radius = (axis + diagonal) / 2;
        const double theory = huppertRadiusAt(m.elapsedTime);
        squared += (radius - theory) * (radius - theory);
        sum += theory;
        ++samples;
    }
    const double meanTheory = sum / samples;
    const double rms = std::sqrt(squared / samples);
    const std::string cells = std::to_string(resolution.cells) + " cells";
    CaseResult radius = result("Newtonian spreading, constant flux (Huppert 1982), " + cells,
                               "front radius R(t) over the second half, m: mean + RMS deviation",
                               meanTheory + rms, meanTheory, "normalised RMS", 0.05, massBalance(m, 0));
    radius.error = rms / meanTheory;
    // At the end of the run: the same front along the axes and the diagonals.
    CaseResult isotropy =
        result("Isotropy of the same spread at its end, " + cells, "diagonal extent / axis extent",
               diagonal / axis, 1.0, "relative", 0.03, massBalance(m, 0));
    return {radius, isotropy};
}

// ---- Flows down an inclined plane --------------------------------------------

namespace {

constexpr double kInclineSine = 0.05; // about 2.9 degrees
constexpr double kInclineViscosity = 1000;

} // namespace

CaseResult lineSourceExponent(const Resolution &resolution)
{
    // A channel between walls, fed across its width from its top: the flow
    // is one-dimensional. Normal depth (3 mu q / (rho g sin a))^(1/3) and
    // speed q / depth for q = 0.05 m^2 s^-1: 0.48 m, 0.10 m s^-1.
    const double q = 0.05;
    const double depth = std::cbrt(3 * kInclineViscosity * q / (kRhoG * kInclineSine));
    const double speed = q / depth;
    const double duration = 7200;
    const double length = speed * duration;
    const int rows = resolution.cells + resolution.cells / 3 + 4;
    const double w = length / resolution.cells;
    const int cols = 6;
    const double tangent = kInclineSine / std::sqrt(1 - kInclineSine * kInclineSine);
    auto m = isothermalModel(cols, rows, w, kInclineViscosity, 0, 30, resolution, [&](int c, int r) {
        if (c == 0 || c == cols - 1 || r < 2)
            return kWall;
        return 1000 - r * w * tangent;
    });
    for (int c = 1; c < cols - 1; ++c)
        addVent(*m, c, 2, q * w, uint32_t(2 * duration));
    m->initFreshStart();
    std::vector<double> times, fronts;
    const double level = 0.05 * depth;
    for (int i = 0; i <= 10; ++i) {
        const double t = duration * (0.5 + 0.05 * i);
        stepTo(*m, t);
        times.push_back(m->elapsedTime);
        fronts.push_back(crossing(*m, cols / 2, 2, 0, 1, level) * w);
    }
    return result("Line source on an incline (Lister 1992), " + std::to_string(resolution.cells) + " cells",
                  "front exponent, x ~ t^n", logLogSlope(times, fronts), 1.0, "absolute", 0.03,
                  massBalance(*m, 0));
}

CaseResult pointSourceWidthExponent(const Resolution &resolution)
{
    // A vent on a plane; once the flow near it is steady its width grows as
    // x^(3/7) downstream. The width measured is the one a flow as deep as
    // the centre line would need to carry the row's flux, sum(h^3) w / h0^3:
    // it follows the similarity solution as the margins do, but does not
    // wait for the thin margins' slow creep to settle.
    const double rate = 1;
    const double viscosity = kInclineViscosity;
    const double length = 400; // m of steady flow measured
    const double w = length / resolution.cells;
    const int rows = resolution.cells * 3 / 2 + 6;
    const int half = resolution.cells * 3 / 4 + 4;
    const double tangent = kInclineSine / std::sqrt(1 - kInclineSine * kInclineSine);
    auto m = isothermalModel(2 * half + 1, rows, w, viscosity, 0, 60, resolution,
                             [&](int, int r) { return 1000 - r * w * tangent; });
    const int ventRow = 3;
    addVent(*m, half, ventRow, rate, 1000000);
    m->initFreshStart();
    // The front passes the measured reach after about an hour and a half;
    // the flow behind it is steady a few hours later.
    stepTo(*m, 10 * 3600);
    std::vector<double> xs, widths;
    for (int i = resolution.cells / 4; i <= resolution.cells; i += std::max(1, resolution.cells / 16)) {
        const int row = ventRow + i;
        const double centre = m->thickness[half][row];
        if (!(centre > 0))
            continue;
        xs.push_back(i * w);
        double cubes = 0;
        for (int c = 0; c < m->ncols; ++c)
            cubes += std::pow(m->thickness[c][row], 3);
        widths.push_back(cubes * w / std::pow(centre, 3));
    }
    return result("Point source on an incline (Smith 1973), " + std::to_string(resolution.cells) + " cells",
                  "width exponent, b ~ x^n", logLogSlope(xs, widths), 3.0 / 7.0, "absolute", 0.05,
                  massBalance(*m, 0));
}

// ---- Yield strength -----------------------------------------------------------

CaseResult yieldSheetThickness(const Resolution &resolution)
{
    // A block of lava released in a channel on a 10 degree slope runs down
    // and stops; along the middle of the deposit the thickness is critical.
    const double sine = std::sin(10 * kPi / 180);
    const double tangent = std::tan(10 * kPi / 180);
    const double tau = 2000;
    const double critical = tau / (kRhoG * sine);
    const double length = 100;
    const double w = length / resolution.cells;
    const int rows = resolution.cells * 3 + 6;
    const int cols = 5;
    auto m = isothermalModel(cols, rows, w, 1e3, tau, 60, resolution, [&](int c, int r) {
        if (c == 0 || c == cols - 1 || r < 2)
            return kWall;
        return 1000 - r * w * tangent;
    });
    for (int c = 1; c < cols - 1; ++c)
        for (int r = 2; r < 2 + resolution.cells / 2; ++r)
            placeLava(*m, c, r, 4 * critical);
    m->initResume();
    const double initial = lavaVolume(*m);
    stepTo(*m, 24 * 3600);
    // The middle half of the deposit along the channel's centre line.
    int first = -1, last = -1;
    for (int r = 0; r < rows; ++r) {
        if (m->thickness[cols / 2][r] > 0) {
            if (first < 0)
                first = r;
            last = r;
        }
    }
    std::vector<double> middle;
    for (int r = first + (last - first) / 4; r <= last - (last - first) / 4; ++r)
        middle.push_back(m->thickness[cols / 2][r]);
    std::sort(middle.begin(), middle.end());
    const double measured = middle.empty() ? 0 : middle[middle.size() / 2];
    return result("Bingham sheet at rest on a 10 degree slope (Hulme 1974), " +
                      std::to_string(resolution.cells) + " cells",
                  "thickness, m", measured, critical, "relative", 0.05, massBalance(*m, initial));
}

CaseResult plasticPileRadius(const Resolution &resolution)
{
    // A cylinder of lava collapses on a horizontal plane into a pile whose
    // radius follows from its volume: V = (8 pi / 15) sqrt(2 tau / (rho g))
    // R^(5/2).
    const double tau = 1000;
    const double volume = 1000;
    const double radius = std::pow(15 * volume / (8 * kPi * std::sqrt(2 * tau / kRhoG)), 0.4);
    const double w = radius / resolution.cells;
    const int half = resolution.cells + resolution.cells / 4 + 2;
    auto m = isothermalModel(2 * half + 1, 2 * half + 1, w, 1e5, tau, 60, resolution,
                             [](int, int) { return 10.0; });
    // The cylinder: radius R/2, cells whose centre lies inside it.
    const double start = radius / 2;
    int inside = 0;
    for (int pass = 0; pass < 2; ++pass) {
        for (int c = 0; c < m->ncols; ++c) {
            for (int r = 0; r < m->nrows; ++r) {
                const double x = (c - half) * w, y = (r - half) * w;
                if (x * x + y * y > start * start)
                    continue;
                if (pass == 0)
                    ++inside;
                else
                    placeLava(*m, c, r, volume / (inside * w * w));
            }
        }
    }
    m->initResume();
    stepTo(*m, 12 * 3600);
    int covered = 0;
    for (int c = 0; c < m->ncols; ++c)
        for (int r = 0; r < m->nrows; ++r)
            if (m->thickness[c][r] > 0)
                ++covered;
    const double measured = std::sqrt(covered * w * w / kPi);
    return result("Bingham pile at rest on a plane (Nye), " + std::to_string(resolution.cells) + " cells",
                  "radius, m", measured, radius, "relative", 0.05, massBalance(*m, volume));
}

std::vector<CaseResult> allCases(const Resolution &resolution)
{
    std::vector<CaseResult> cases = spreadingCases(resolution);
    for (CaseResult (*run)(const Resolution &) :
         {lineSourceExponent, pointSourceWidthExponent, yieldSheetThickness, plasticPileRadius})
        cases.push_back(run(resolution));
    return cases;
}

} // namespace validation
