#include "hazard/HazardMaps.h"

#include "hazard/MemberDraws.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <map>
#include <vector>

namespace hazard {

namespace {

using ensemble::MemberFootprint;
using ensemble::MemberResult;
using ensemble::MemberStatus;

struct Counted {
    const MemberFootprint *footprint;
    double weight;
    size_t stratum; // its vent with members at every vent; 0 when vents are drawn
};

// Which members to weigh: all of them, or those of even or odd id.
enum class Half { All, Even, Odd };

// The members that count, in id order, with their weights.
std::vector<Counted> weighMembers(const HazardSpec &spec, const std::vector<CandidateVent> &vents,
                                  const std::map<int64_t, MemberResult> &results, Half half = Half::All)
{
    // As drawMember places them: a count per vent unless members are drawn by weight.
    const bool perVent = spec.members <= 0 && spec.membersPerVent > 0;
    std::vector<Counted> counted;
    std::vector<int> ventOf;
    for (const auto &[id, result] : results) {
        if (result.status == MemberStatus::Failed)
            continue;
        if ((half == Half::Even && id % 2 != 0) || (half == Half::Odd && id % 2 == 0))
            continue;
        int vent = 0;
        if (perVent) {
            // The worker wrote the member's vent as its first value.
            const double drawn = result.values.empty() ? -1 : result.values[0];
            assert(drawn >= 0 && drawn < double(vents.size()));
            if (!(drawn >= 0 && drawn < double(vents.size())))
                continue;
            vent = int(drawn);
        }
        counted.push_back({&result.footprint, 0.0, size_t(vent)});
        ventOf.push_back(vent);
    }
    if (counted.empty())
        return counted;

    if (!perVent) {
        const double weight = 1.0 / double(counted.size());
        for (Counted &member : counted)
            member.weight = weight;
        return counted;
    }

    // A vent whose members all failed gives its share to the others.
    std::vector<int64_t> ofVent(vents.size(), 0);
    for (int vent : ventOf)
        ++ofVent[size_t(vent)];
    double present = 0;
    size_t ventsPresent = 0;
    for (size_t v = 0; v < vents.size(); ++v) {
        if (ofVent[v] > 0) {
            present += vents[v].weight;
            ++ventsPresent;
        }
    }
    for (size_t i = 0; i < counted.size(); ++i) {
        const size_t v = size_t(ventOf[i]);
        // Vents left with no weight at all count alike rather than divide by zero.
        const double share = present > 0 ? vents[v].weight / present : 1.0 / double(ventsPresent);
        counted[i].weight = share / double(ofVent[v]);
    }
    return counted;
}

// The variance of each cell's probability as a Monte-Carlo estimate: the
// members of a stratum (a vent, or all of them when vents are drawn) are
// Bernoulli trials of its probability p_s, and the strata add up with their
// shares W_s, so var = sum_s W_s^2 p_s (1 - p_s) / n_s, p_s estimated by the
// stratum's fraction of members reaching the cell. (A cell no member reached
// gets 0: n members that all miss only say p is likely below about 3 / n.)
// A member with values that are not finite should have failed; kept, they
// would spoil every sum of their cells.
bool validReach(const MemberFootprint &footprint, size_t k, size_t cells)
{
    return footprint.cells[k] < cells && k < footprint.thickness.size() && k < footprint.arrival.size() &&
           std::isfinite(footprint.thickness[k]) && std::isfinite(footprint.arrival[k]);
}

// The members the study would need for a standard error of `target` where
// p = 0.5 (the worst case), its strata keeping their shares and their
// members in proportion: sum_s W_s^2 / (4 n_s) = target^2 with n_s = N f_s.
int64_t membersForStderr(const std::vector<Counted> &members, double target)
{
    if (members.empty())
        return 0;
    std::map<size_t, std::pair<double, int64_t>> strata; // share W_s, members n_s
    for (const Counted &member : members) {
        auto &[share, count] = strata[member.stratum];
        share += member.weight;
        ++count;
    }
    const double total = double(members.size());
    double sum = 0;
    for (const auto &[stratum, shareAndCount] : strata) {
        const double fraction = double(shareAndCount.second) / total;
        sum += shareAndCount.first * shareAndCount.first / fraction;
    }
    return int64_t(std::ceil(sum / (4 * target * target) - 1e-9));
}

std::vector<double> probabilityVariance(const std::vector<Counted> &members, size_t cells)
{
    std::map<size_t, std::vector<size_t>> strata;
    for (size_t m = 0; m < members.size(); ++m)
        strata[members[m].stratum].push_back(m);
    std::vector<double> variance(cells, 0.0);
    std::vector<uint32_t> hits(cells, 0);
    std::vector<size_t> touched;
    for (const auto &[stratum, inStratum] : strata) {
        const double n = double(inStratum.size());
        // Every member of a stratum has the same weight W_s / n_s.
        const double share = members[inStratum.front()].weight * n;
        for (size_t m : inStratum) {
            const MemberFootprint &footprint = *members[m].footprint;
            for (size_t k = 0; k < footprint.cells.size(); ++k) {
                if (!validReach(footprint, k, cells))
                    continue;
                const size_t cell = footprint.cells[k];
                if (hits[cell]++ == 0)
                    touched.push_back(cell);
            }
        }
        for (size_t cell : touched) {
            const double p = std::min(1.0, double(hits[cell]) / n);
            variance[cell] += share * share * p * (1 - p) / n;
            hits[cell] = 0;
        }
        touched.clear();
    }
    return variance;
}

std::vector<double> probabilityOf(const std::vector<Counted> &members, size_t cells)
{
    std::vector<double> probability(cells, 0.0);
    for (const Counted &member : members) {
        const MemberFootprint &footprint = *member.footprint;
        for (size_t k = 0; k < footprint.cells.size(); ++k)
            if (validReach(footprint, k, cells))
                probability[footprint.cells[k]] += member.weight;
    }
    return probability;
}

struct Arrival {
    float time;
    uint32_t member; // index into the counted members, in id order
};

} // namespace

HazardGrids combineMembers(const HazardSpec &spec, const std::vector<CandidateVent> &vents,
                           const std::map<int64_t, ensemble::MemberResult> &results, double **altitude,
                           int ncols, int nrows)
{
    HazardGrids grids;
    grids.ncols = std::max(0, ncols);
    grids.nrows = std::max(0, nrows);
    const size_t rows = size_t(grids.nrows);
    const size_t cells = size_t(grids.ncols) * rows;
    const size_t thresholds = spec.thresholds.size();

    const std::vector<Counted> members = weighMembers(spec, vents, results);
    grids.membersCombined = int64_t(members.size());
    grids.membersForStderr002 = membersForStderr(members, 0.02);

    // Sums over the members in id order, by cell in the footprints' order
    // (col * nrows + row).
    std::vector<double> probability(cells, 0.0);
    std::vector<double> weightedThickness(cells, 0.0);
    std::vector<double> exceedance(cells * thresholds, 0.0);
    std::vector<uint32_t> reached(cells, 0);
    auto valid = [cells](const MemberFootprint &footprint, size_t k) {
        return validReach(footprint, k, cells);
    };
    for (const Counted &member : members) {
        const MemberFootprint &footprint = *member.footprint;
        for (size_t k = 0; k < footprint.cells.size(); ++k) {
            if (!valid(footprint, k))
                continue;
            const size_t cell = footprint.cells[k];
            const double thickness = footprint.thickness[k];
            probability[cell] += member.weight;
            weightedThickness[cell] += member.weight * thickness;
            for (size_t t = 0; t < thresholds; ++t)
                if (thickness > spec.thresholds[t])
                    exceedance[cell * thresholds + t] += member.weight;
            ++reached[cell];
        }
    }

    // The arrivals at each cell, grouped by cell through the counts above and
    // sorted within each group: cheaper than one sort of all of them.
    std::vector<size_t> first(cells + 1, 0);
    for (size_t cell = 0; cell < cells; ++cell)
        first[cell + 1] = first[cell] + reached[cell];
    std::vector<Arrival> arrivals(first[cells]);
    {
        std::vector<size_t> next(first.begin(), first.end() - 1);
        for (size_t m = 0; m < members.size(); ++m) {
            const MemberFootprint &footprint = *members[m].footprint;
            for (size_t k = 0; k < footprint.cells.size(); ++k)
                if (valid(footprint, k))
                    arrivals[next[footprint.cells[k]]++] = {footprint.arrival[k], uint32_t(m)};
        }
    }

    const std::vector<double> variance = probabilityVariance(members, cells);
    const std::vector<double> evenHalf = probabilityOf(weighMembers(spec, vents, results, Half::Even), cells);
    const std::vector<double> oddHalf = probabilityOf(weighMembers(spec, vents, results, Half::Odd), cells);
    double differenceSum = 0;
    int64_t reachedCells = 0;

    grids.probability.assign(cells, HazardGrids::kNoValue);
    grids.probabilityStderr.assign(cells, HazardGrids::kNoValue);
    grids.meanThickness.assign(cells, HazardGrids::kNoValue);
    grids.exceedance.assign(thresholds, std::vector<float>(cells, HazardGrids::kNoValue));
    grids.arrivalMedian.assign(cells, HazardGrids::kNoValue);
    for (int c = 0; c < grids.ncols; ++c) {
        for (int r = 0; r < grids.nrows; ++r) {
            if (altitude && altitude[c][r] < 0)
                continue;
            const size_t cell = size_t(c) * rows + size_t(r);
            const size_t out = size_t(r) * size_t(grids.ncols) + size_t(c);
            // Sums of weights that should make 1 can round past it.
            grids.probability[out] = float(std::clamp(probability[cell], 0.0, 1.0));
            grids.probabilityStderr[out] = float(std::sqrt(std::max(variance[cell], 0.0)));
            grids.maxStderr = std::max(grids.maxStderr, double(grids.probabilityStderr[out]));
            for (size_t t = 0; t < thresholds; ++t)
                grids.exceedance[t][out] = float(std::clamp(exceedance[cell * thresholds + t], 0.0, 1.0));
            if (reached[cell] == 0)
                continue;
            const double difference =
                std::fabs(std::clamp(evenHalf[cell], 0.0, 1.0) - std::clamp(oddHalf[cell], 0.0, 1.0));
            grids.splitHalfMaxDifference = std::max(grids.splitHalfMaxDifference, difference);
            differenceSum += difference;
            ++reachedCells;
            if (probability[cell] > 0)
                grids.meanThickness[out] = float(weightedThickness[cell] / probability[cell]);

            const auto begin = arrivals.begin() + long(first[cell]);
            const auto end = arrivals.begin() + long(first[cell + 1]);
            std::sort(begin, end, [](const Arrival &a, const Arrival &b) {
                return a.time < b.time || (a.time == b.time && a.member < b.member);
            });
            double total = 0;
            for (auto a = begin; a != end; ++a)
                total += members[a->member].weight;
            // Summed in the same order as the total, so the last arrival
            // always reaches it.
            double cumulative = 0;
            for (auto a = begin; a != end; ++a) {
                cumulative += members[a->member].weight;
                if (cumulative * 2 >= total) {
                    grids.arrivalMedian[out] = a->time;
                    break;
                }
            }
        }
    }
    grids.splitHalfMeanDifference = reachedCells > 0 ? differenceSum / double(reachedCells) : 0.0;
    return grids;
}

} // namespace hazard
