/*
 * Turns a study's vent specification into candidate vents on the terrain grid. placeVents picks
 * one of three placers by the spec's kind: an explicit list, a raster sampled at cells with data,
 * or lattice points in a box or polygon. Each placer appends to a local list and fails with one
 * error line naming the spec key. placeVents then refuses an empty list or too many members, and
 * divides every weight by the weights' sum. The caller's vector is replaced only when all of these
 * pass.
 */
#include "hazard/VentPlacement.h"

#include "core/CellGeometry.h"
#include "core/NumberText.h"
#include "ensemble/SpecReading.h"
#include "gis/RasterSampling.h"
#include "hazard/HazardSpec.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <vector>

namespace hazard {

using ensemble::elementPath;
using ensemble::errorLine;

namespace {

std::string cellText(int col, int row)
{
    return "col " + std::to_string(col) + ", row " + std::to_string(row);
}

bool hasData(const AsciiGridHeader &grid, double **altitude, int col, int row)
{
    // True only for a cell inside the grid whose altitude is 0 or more. The bounds are tested
    // first, so altitude is never indexed outside the grid.
    return col >= 0 && row >= 0 && col < grid.ncols && row < grid.nrows && altitude[col][row] >= 0;
}

CandidateVent placed(const AsciiGridHeader &grid, int col, int row, double weight)
{
    // The vent's x and y are the cell's centre from cellCentre. The weight is raw here and is
    // normalised later by placeVents.
    CandidateVent vent;
    vent.col = col;
    vent.row = row;
    cellCentre(grid, col, row, vent.x, vent.y);
    vent.weight = weight;
    return vent;
}

std::string extentText(const AsciiGridHeader &grid)
{
    // Each upper bound is the corner plus the cell count times the cell size: an xllcorner of 1000
    // and 50 columns of 10 m give x from 1000 to 1500.
    return "x " + formatShortest(grid.xllcorner) + " to " +
           formatShortest(grid.xllcorner + grid.ncols * grid.cellsize) + ", y " +
           formatShortest(grid.yllcorner) + " to " +
           formatShortest(grid.yllcorner + grid.nrows * grid.cellsize);
}

bool placeCandidates(const HazardSpec &spec, const AsciiGridHeader &grid, double **altitude,
                     std::vector<CandidateVent> &vents, std::string &error)
{
    const auto &candidates = spec.vents.candidates;
    for (size_t i = 0; i < candidates.size(); ++i) {
        const CandidateVents::Candidate &c = candidates[i];
        const std::string keyPath = elementPath("vents.candidates", i);
        int col = 0;
        int row = 0;
        // Map coordinates take precedence when both x and y are given. Otherwise col and row are
        // used, and a missing one becomes -1, so the range test below refuses it.
        if (c.x && c.y) {
            if (!cellOf(grid, *c.x, *c.y, col, row)) {
                error = errorLine(spec.specPath, keyPath,
                                  "x " + formatShortest(*c.x) + ", y " + formatShortest(*c.y) +
                                      " lies outside the grid (" + extentText(grid) + ")");
                return false;
            }
        } else {
            col = c.col.value_or(-1);
            row = c.row.value_or(-1);
            if (col < 0 || row < 0 || col >= grid.ncols || row >= grid.nrows) {
                error =
                    errorLine(spec.specPath, keyPath,
                              cellText(col, row) + " lies outside the grid of " + std::to_string(grid.ncols) +
                                  " x " + std::to_string(grid.nrows) + " cells");
                return false;
            }
        }
        // Checked after either way of naming a cell, so both refuse a no-data cell with the same
        // message.
        if (!hasData(grid, altitude, col, row)) {
            error = errorLine(spec.specPath, keyPath, "the cell (" + cellText(col, row) + ") has no data");
            return false;
        }
        vents.push_back(placed(grid, col, row, c.weight));
    }
    return true;
}

bool placeFromRaster(const HazardSpec &spec, const AsciiGridHeader &grid, double **altitude,
                     std::vector<CandidateVent> &vents, std::string &error)
{
    const std::string keyPath = "vents.raster";
    const std::string &path = spec.vents.rasterPath;
    std::string reason;
    // The first lambda limits sampling to cells with data. The second keeps only values above 0,
    // and each kept value becomes that vent's raw weight.
    const bool read = gis::sampleRasterAtCells(
        path, grid, [&](int col, int row) { return hasData(grid, altitude, col, row); },
        [&](int col, int row, double value) {
            if (value > 0)
                vents.push_back(placed(grid, col, row, value));
        },
        reason);
    if (!read) {
        error = errorLine(spec.specPath, keyPath, reason);
        return false;
    }
    // A raster that was read but has no positive value on any data cell is reported separately
    // from a read failure.
    if (vents.empty()) {
        error = errorLine(spec.specPath, keyPath,
                          path + ": no cell with data of the grid has a value above 0 (" + extentText(grid) +
                              ")");
        return false;
    }
    return true;
}

// Even-odd rule.
bool insidePolygon(const std::vector<std::array<double, 2>> &ring, double x, double y)
{
    bool inside = false;
    // j trails i, so each pass tests the edge from ring[j] to ring[i]; the first pass tests the
    // closing edge from the last vertex back to the first.
    for (size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++) {
        const double xi = ring[i][0], yi = ring[i][1], xj = ring[j][0], yj = ring[j][1];
        // The edge must straddle the horizontal line through y, which also keeps yj - yi nonzero.
        // The point's x is then compared with the crossing's x, toggling once for each edge
        // crossed to the point's right.
        if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi)
            inside = !inside;
    }
    return inside;
}

bool placeOnLattice(const HazardSpec &spec, const AsciiGridHeader &grid, double **altitude,
                    std::vector<CandidateVent> &vents, std::string &error)
{
    const CandidateVents &source = spec.vents;
    std::array<double, 4> box;
    // Without a box, the lattice spans the bounding box of the polygon's vertices, and each point
    // is then tested against the polygon itself.
    if (source.bbox) {
        box = *source.bbox;
    } else {
        box = {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity(),
               -std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
        for (const auto &point : source.polygon) {
            box[0] = std::min(box[0], point[0]);
            box[1] = std::min(box[1], point[1]);
            box[2] = std::max(box[2], point[0]);
            box[3] = std::max(box[3], point[1]);
        }
    }
    const double s = source.spacing;
    // Only the lattice points over the grid: indices from the box's corner,
    // counted in integers first. A box far larger than the grid puts the
    // first index beyond 2^53, where a double counter would stop advancing.
    const double gridXmax = grid.xllcorner + grid.ncols * grid.cellsize;
    const double gridYmax = grid.yllcorner + grid.nrows * grid.cellsize;
    // Example: a box from x 900 to 1200, a spacing of 25 and a grid from x 1000 to 1500 give i0 =
    // ceil(100 / 25) = 4 and i1 = floor(300 / 25) = 12, so nine columns at x 1000 to 1200.
    const double i0 = std::max(0.0, std::ceil((grid.xllcorner - box[0]) / s));
    const double i1 = std::floor((std::min(box[2], gridXmax) - box[0]) / s);
    const double j0 = std::max(0.0, std::ceil((grid.yllcorner - box[1]) / s));
    const double j1 = std::floor((std::min(box[3], gridYmax) - box[1]) / s);
    const double columns = i1 >= i0 ? i1 - i0 + 1 : 0;
    const double rows = j1 >= j0 ? j1 - j0 + 1 : 0;
    // The test is negated so that a NaN count is refused along with one that is too large.
    if (!(columns * rows <= double(kMaxLatticePoints))) {
        error = errorLine(spec.specPath, "vents.grid.spacing",
                          formatShortest(s) + " m puts more than " + std::to_string(kMaxLatticePoints) +
                              " lattice points over the grid; use a spacing near the cell size (" +
                              formatShortest(grid.cellsize) + " m) or larger");
        return false;
    }
    // A set orders the vents by row, then column, and merges lattice points that fall in the same
    // cell, as happens when the spacing is below the cell size.
    std::set<std::pair<int, int>> cells; // (row, col): north first, then west to east
    for (int64_t j = 0; j < int64_t(rows); ++j) {
        const double y = box[1] + (j0 + double(j)) * s;
        for (int64_t i = 0; i < int64_t(columns); ++i) {
            const double x = box[0] + (i0 + double(i)) * s;
            if (x > box[2] || y > box[3])
                continue;
            if (!source.bbox && !insidePolygon(source.polygon, x, y))
                continue;
            int col = 0;
            int row = 0;
            if (cellOf(grid, x, y, col, row) && hasData(grid, altitude, col, row))
                cells.insert({row, col});
        }
    }
    for (const auto &[row, col] : cells)
        vents.push_back(placed(grid, col, row, 1));
    if (vents.empty()) {
        error =
            errorLine(spec.specPath, "vents.grid",
                      "no lattice point falls on a cell with data of the grid (" + extentText(grid) + ")");
        return false;
    }
    return true;
}

} // namespace

bool placeVents(const HazardSpec &spec, const AsciiGridHeader &grid, double **altitude,
                std::vector<CandidateVent> &vents, std::string &error)
{
    // Filled locally so that the caller's vents stay unchanged on any failure.
    std::vector<CandidateVent> placedVents;
    bool ok = false;
    switch (spec.vents.kind) {
    case CandidateVents::Kind::Candidates:
        ok = placeCandidates(spec, grid, altitude, placedVents, error);
        break;
    case CandidateVents::Kind::Raster:
        ok = placeFromRaster(spec, grid, altitude, placedVents, error);
        break;
    case CandidateVents::Kind::Grid:
        ok = placeOnLattice(spec, grid, altitude, placedVents, error);
        break;
    }
    if (!ok)
        return false;
    if (placedVents.empty()) {
        error = errorLine(spec.specPath, "vents", "no vent");
        return false;
    }
    // Compared by division so the product is never formed. With n vents, at most floor(kMaxMembers
    // / n) members per vent pass, and their product then stays within kMaxMembers.
    if (spec.membersPerVent > kMaxMembers / int64_t(placedVents.size())) {
        error = errorLine(spec.specPath, "members_per_vent",
                          std::to_string(spec.membersPerVent) + " at each of " +
                              std::to_string(placedVents.size()) + " vents makes more than the " +
                              std::to_string(kMaxMembers) + " members a study may have");
        return false;
    }
    double total = 0;
    for (const CandidateVent &vent : placedVents)
        total += vent.weight;
    // The negated form also refuses a NaN sum.
    if (!(total > 0 && std::isfinite(total))) {
        error = errorLine(spec.specPath, "vents", "the weights do not add up to a positive finite number");
        return false;
    }
    // For example, weights 1 and 3 sum to 4 and become 0.25 and 0.75.
    for (CandidateVent &vent : placedVents)
        vent.weight /= total;
    vents = std::move(placedVents);
    return true;
}

} // namespace hazard
