/*
 * Derives two things from an altitude grid (altitude[col][row], negative for no data): a shade for
 * each cell for hillshading, and contour polylines at given levels. hillshade takes a slope and an
 * aspect from each cell's 3 by 3 neighbourhood and lights them from a compass azimuth and an
 * elevation. contourLines runs marching squares over squares whose corners are four neighbouring
 * cell centres, records each segment by the ids of the two edges it crosses, then chains the
 * segments that share an edge id into open or closed lines of fractional (column, row) points.
 */
#include "maps/Terrain.h"

#include <array>
#include <cmath>
#include <unordered_map>

namespace maps {

namespace {

constexpr double kPi = 3.14159265358979323846;

// A crossing of the level on an edge between two cell centres: the
// horizontal edge right of centre (c, r) is 2 (r ncols + c), the vertical
// edge below it that + 1. Two squares share each edge, so the same id from
// both joins their segments.
using EdgeId = long long;

struct Segment {
    EdgeId a, b;
};

} // namespace

std::vector<float> hillshade(double **altitude, int ncols, int nrows, double cellsize, double azimuthDegrees,
                             double altitudeDegrees)
{
    // Row-major, r * ncols + c, unlike the column pointers of altitude; no-data cells keep -1, and
    // the others get 0 to 1.
    std::vector<float> shade(static_cast<std::size_t>(ncols) * static_cast<std::size_t>(nrows), -1.0f);
    const double zenith = (90 - altitudeDegrees) * kPi / 180;
    // The light's direction counter-clockwise from east, as the aspect below.
    const double azimuth = std::fmod(360 - azimuthDegrees + 90, 360) * kPi / 180;
    for (int r = 0; r < nrows; ++r) {
        for (int c = 0; c < ncols; ++c) {
            const double centre = altitude[c][r];
            if (centre < 0)
                continue;
            auto valid = [&](int cc, int rr) {
                return cc >= 0 && rr >= 0 && cc < ncols && rr < nrows && altitude[cc][rr] >= 0;
            };
            // A missing neighbour is mirrored through the centre: centre 100 with 96 opposite
            // gives 104. With both missing the centre itself is used, so that direction counts as
            // flat.
            auto z = [&](int dc, int dr) {
                if (valid(c + dc, r + dr))
                    return altitude[c + dc][r + dr];
                if (valid(c - dc, r - dr))
                    return 2 * centre - altitude[c - dc][r - dr];
                return centre;
            };
            // East and south differences: rows grow southwards.
            const double dzdx =
                ((z(1, -1) + 2 * z(1, 0) + z(1, 1)) - (z(-1, -1) + 2 * z(-1, 0) + z(-1, 1))) / (8 * cellsize);
            const double dzdy =
                ((z(-1, 1) + 2 * z(0, 1) + z(1, 1)) - (z(-1, -1) + 2 * z(0, -1) + z(1, -1))) / (8 * cellsize);
            const double slope = std::atan(std::hypot(dzdx, dzdy));
            // The direction the slope faces, counter-clockwise from east.
            const double aspect = std::atan2(dzdy, -dzdx);
            // The cosine of the angle between the light and the surface normal: a flat cell gets
            // cos(zenith), and a slope facing away can go negative and is clamped to 0.
            const double lit = std::cos(zenith) * std::cos(slope) +
                               std::sin(zenith) * std::sin(slope) * std::cos(azimuth - aspect);
            shade[static_cast<std::size_t>(r) * static_cast<std::size_t>(ncols) +
                  static_cast<std::size_t>(c)] = static_cast<float>(std::max(0.0, lit));
        }
    }
    return shade;
}

std::vector<ContourLine> contourLines(double **altitude, int ncols, int nrows,
                                      const std::vector<double> &levels)
{
    std::vector<ContourLine> lines;
    // With a single row or column there is no square of four centres.
    if (ncols < 2 || nrows < 2)
        return lines;
    const auto horizontal = [ncols](int c, int r) { return 2 * (EdgeId(r) * ncols + c); };
    for (double level : levels) {
        std::vector<Segment> segments;
        std::unordered_map<EdgeId, ContourPoint> crossing;
        // Where the level crosses between centres (c0, r0) and (c1, r1).
        auto at = [&](EdgeId id, int c0, int r0, int c1, int r1) {
            // Each edge's crossing is computed once, so both squares sharing the edge use the same
            // point.
            if (crossing.count(id))
                return;
            const double v0 = altitude[c0][r0], v1 = altitude[c1][r1];
            // Segments end only on edges with one end above the level and the other at or below
            // it, so v0 differs from v1 and t lies between 0 and 1.
            const double t = (level - v0) / (v1 - v0);
            crossing[id] = {c0 + t * (c1 - c0), r0 + t * (r1 - r0)};
        };
        for (int r = 0; r + 1 < nrows; ++r) {
            for (int c = 0; c + 1 < ncols; ++c) {
                const double tl = altitude[c][r], tr = altitude[c + 1][r];
                const double bl = altitude[c][r + 1], br = altitude[c + 1][r + 1];
                // A square with any no-data corner is skipped, so lines break around no data.
                if (tl < 0 || tr < 0 || bl < 0 || br < 0)
                    continue;
                // Top left is 8, top right 4, bottom right 2, bottom left 1: only bottom left
                // above gives 1, a segment from the left edge to the bottom edge. A pattern and
                // its complement, such as 1 and 14, cross the same edges.
                const int index = (tl > level) << 3 | (tr > level) << 2 | (br > level) << 1 | int(bl > level);
                if (index == 0 || index == 15)
                    continue;
                const EdgeId top = horizontal(c, r), bottom = horizontal(c, r + 1);
                const EdgeId left = top + 1, right = horizontal(c + 1, r) + 1;
                auto add = [&](EdgeId a, EdgeId b) {
                    for (EdgeId id : {a, b}) {
                        if (id == top)
                            at(id, c, r, c + 1, r);
                        else if (id == bottom)
                            at(id, c, r + 1, c + 1, r + 1);
                        else if (id == left)
                            at(id, c, r, c, r + 1);
                        else
                            at(id, c + 1, r, c + 1, r + 1);
                    }
                    segments.push_back({a, b});
                };
                // In the two saddle cases the mean of the four corners decides which pair of
                // opposite corners is joined through the middle.
                const bool centreAbove = (tl + tr + bl + br) / 4 > level;
                switch (index) {
                case 1:
                case 14:
                    add(left, bottom);
                    break;
                case 2:
                case 13:
                    add(bottom, right);
                    break;
                case 3:
                case 12:
                    add(left, right);
                    break;
                case 4:
                case 11:
                    add(top, right);
                    break;
                case 6:
                case 9:
                    add(top, bottom);
                    break;
                case 7:
                case 8:
                    add(left, top);
                    break;
                case 5: // above at top right and bottom left
                    if (centreAbove) {
                        add(left, top);
                        add(bottom, right);
                    } else {
                        add(top, right);
                        add(left, bottom);
                    }
                    break;
                case 10: // above at top left and bottom right
                    if (centreAbove) {
                        add(top, right);
                        add(left, bottom);
                    } else {
                        add(left, top);
                        add(bottom, right);
                    }
                    break;
                default:
                    break;
                }
            }
        }

        // Each crossing belongs to at most two segments: chain them.
        std::unordered_map<EdgeId, std::array<int, 2>> users;
        for (int s = 0; s < int(segments.size()); ++s) {
            for (EdgeId id : {segments[s].a, segments[s].b}) {
                // The first use of an id fills slot 0 and the second fills slot 1; an edge lies
                // between at most two squares, and each square uses it at most once.
                auto found = users.try_emplace(id, std::array<int, 2>{-1, -1}).first;
                found->second[found->second[0] < 0 ? 0 : 1] = s;
            }
        }
        std::vector<bool> used(segments.size(), false);
        // Follows the chain from `from` away from segment s, appending crossings.
        auto walk = [&](int s, EdgeId from, std::vector<EdgeId> &ids) {
            for (;;) {
                const auto &pair = users[from];
                const int next = pair[0] == s ? pair[1] : pair[0];
                // The chain ends at a crossing with a single segment (at the grid's or the data's
                // border) or at a segment already taken, which for a loop is the starting one.
                if (next < 0 || used[next])
                    return;
                used[next] = true;
                from = segments[next].a == from ? segments[next].b : segments[next].a;
                ids.push_back(from);
                s = next;
            }
        };
        for (int s = 0; s < int(segments.size()); ++s) {
            if (used[s])
                continue;
            used[s] = true;
            std::vector<EdgeId> forward{segments[s].a, segments[s].b};
            walk(s, segments[s].b, forward);
            // Segments (a,b), (b,c), (c,a) give forward a, b, c, a: closed, with its first point
            // repeated at the end.
            const bool closed = forward.size() > 2 && forward.back() == forward.front();
            std::vector<EdgeId> backward;
            // An open line found from a middle segment is completed backwards from a; backward is
            // reversed and put first so the points run from one end to the other.
            if (!closed)
                walk(s, segments[s].a, backward);
            ContourLine line{level, {}, closed};
            line.points.reserve(forward.size() + backward.size());
            for (auto id = backward.rbegin(); id != backward.rend(); ++id)
                line.points.push_back(crossing[*id]);
            for (EdgeId id : forward)
                line.points.push_back(crossing[id]);
            lines.push_back(std::move(line));
        }
    }
    return lines;
}

} // namespace maps
