// The maps combined from members' footprints: a case counted by hand (the
// split-half agreement too), the weights when members fail, and the same bits
// from the same members.

#include "hazard/HazardMaps.h"

#include "core/Grid.h"
#include "core/tests/TestSupport.h"
#include "hazard/MemberDraws.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <set>
#include <vector>

namespace {

using ensemble::MemberResult;
using ensemble::MemberStatus;
constexpr float kNo = hazard::HazardGrids::kNoValue;
// Footprints hold floats: the maps agree with a count in doubles to float precision.
constexpr double kFloatTolerance = 1e-6;

struct Reach {
    int col, row;
    float thickness, arrival;
};

MemberResult member(int64_t id, int nrows, const std::vector<Reach> &reaches,
                    MemberStatus status = MemberStatus::Ok)
{
    MemberResult result;
    result.id = id;
    result.status = status;
    for (const Reach &reach : reaches) {
        result.footprint.cells.push_back(uint32_t(reach.col * nrows + reach.row));
        result.footprint.thickness.push_back(reach.thickness);
        result.footprint.arrival.push_back(reach.arrival);
    }
    return result;
}

hazard::HazardSpec perVentSpec(int64_t membersPerVent)
{
    hazard::HazardSpec spec;
    spec.membersPerVent = membersPerVent;
    spec.scenario.effusionRate = ensemble::Distribution{ensemble::Distribution::Kind::Fixed, 10, 0, {}};
    spec.scenario.duration = ensemble::Distribution{ensemble::Distribution::Kind::Fixed, 3600, 0, {}};
    spec.thresholds = {0.5, 1};
    return spec;
}

void expectGrid(const std::vector<float> &actual, const std::vector<double> &expected, const char *name)
{
    ASSERT_EQ(actual.size(), expected.size()) << name;
    for (size_t i = 0; i < expected.size(); ++i) {
        if (expected[i] == kNo) {
            EXPECT_EQ(actual[i], kNo) << name << " [" << i << "]";
        } else {
            EXPECT_TRUE(nearlyEqual(actual[i], expected[i], kFloatTolerance)) << name << " [" << i << "]";
        }
    }
}

// 3 x 2 cells, (2,1) without data and (0,1) at sea level, a cell with data
// like any other; vents weighted 0.75 and 0.25 with two members each, so
// members 0 and 1 weigh 0.375, members 2 and 3 0.125.
class HandCounted : public ::testing::Test {
protected:
    HandCounted()
    {
        altitude = allocDoubleGrid(3, 2);
        for (int c = 0; c < 3; ++c)
            for (int r = 0; r < 2; ++r)
                altitude[c][r] = 100;
        altitude[2][1] = -9999;
        altitude[0][1] = 0;
        vents = {{0, 0, 0, 0, 0.75}, {1, 0, 0, 0, 0.25}};
        results[0] = member(0, 2, {{0, 0, 2.0f, 10}, {0, 1, 0.8f, 60}, {1, 0, 0.4f, 50}});
        results[1] = member(1, 2, {{0, 0, 1.0f, 20}, {0, 1, 0.6f, 30}});
        results[2] = member(2, 2, {{0, 0, 0.2f, 5}, {1, 0, 1.5f, 40}});
        results[3] = member(3, 2, {{0, 0, 0.5f, 5}, {2, 0, 1.0f, 7}});
        for (auto &[id, result] : results)
            result.values = {double(id / 2)}; // the vent, as the worker writes it
    }
    ~HandCounted() override { freeGrid(altitude, 3); }

    hazard::HazardGrids combine() { return hazard::combineMembers(spec, vents, results, altitude, 3, 2); }

    double **altitude = nullptr;
    hazard::HazardSpec spec = perVentSpec(2);
    std::vector<hazard::CandidateVent> vents;
    std::map<int64_t, MemberResult> results;
};

// Cells row-major from the north: (0,0) (1,0) (2,0) / (0,1) (1,1) (2,1).
TEST_F(HandCounted, EveryMapAsCountedByHand)
{
    const hazard::HazardGrids grids = combine();
    EXPECT_EQ(grids.ncols, 3);
    EXPECT_EQ(grids.nrows, 2);
    EXPECT_EQ(grids.membersCombined, 4);
    expectGrid(grids.probability, {1, 0.5, 0.125, 0.75, 0, kNo}, "probability");
    // (0,0): 0.375 * (2 + 1) + 0.125 * (0.2 + 0.5); (1,0): (0.375 * 0.4 + 0.125 * 1.5) / 0.5.
    expectGrid(grids.meanThickness, {1.2125, 0.675, 1, 0.7, kNo, kNo}, "mean thickness");
    ASSERT_EQ(grids.exceedance.size(), 2u);
    // Strictly above: 0.5 m does not exceed 0.5 m, nor 1 m 1 m.
    expectGrid(grids.exceedance[0], {0.75, 0.125, 0.125, 0.75, 0, kNo}, "exceedance 0.5 m");
    expectGrid(grids.exceedance[1], {0.375, 0.125, 0, 0, 0, kNo}, "exceedance 1 m");
    // (0,0): 0.125 + 0.125 at 5 s is below half, 10 s reaches it. (0,1): the
    // first of two equal weights reaches exactly half. (1,0): 40 s has a
    // quarter of the cell's weight, 50 s the rest.
    expectGrid(grids.arrivalMedian, {10, 50, 7, 30, kNo, kNo}, "median arrival");
    // Binomial by vent: (1,0) is reached by one of each vent's two members,
    // var = 0.75^2 * 0.5 * 0.5 / 2 + 0.25^2 * 0.5 * 0.5 / 2; (2,0) by one of
    // vent 1's two; the others by all or none of each vent's members.
    expectGrid(grids.probabilityStderr, {0, std::sqrt(0.078125), std::sqrt(0.0078125), 0, 0, kNo},
               "standard error");
    EXPECT_TRUE(nearlyEqual(grids.maxStderr, std::sqrt(0.078125), 1e-6));
    // sum_s W_s^2 / f_s = 0.75^2 / 0.5 + 0.25^2 / 0.5 = 1.25, over 4 * 0.02^2.
    EXPECT_EQ(grids.membersForStderr002, 782);
    // Even members 0 and 2 against odd 1 and 3, each half a study of one
    // member a vent: (1,0) is reached by both even members and neither odd
    // one, (2,0) by member 3 alone; the mean is over the 4 cells reached.
    EXPECT_DOUBLE_EQ(grids.splitHalfMaxDifference, 1);
    EXPECT_DOUBLE_EQ(grids.splitHalfMeanDifference, (1 + 0.25) / 4);
}

// Failed members are left out, and their vent's share goes to the members of
// that vent that remain, or to the other vents when none remains. With vents
// drawn by weight every member that counts weighs alike.
TEST_F(HandCounted, FailedMembersAreLeftOutOfTheWeights)
{
    struct Case {
        const char *name;
        int64_t members; // drawn by weight, or 0 for two per vent
        std::set<int64_t> failed;
        std::vector<double> probability;
        int64_t combined;
    };
    const Case cases[] = {
        {"vent 1 keeps its share in member 2", 0, {3}, {1, 0.625, 0, 0.75, 0, kNo}, 3},
        {"vent 1 has no member left", 0, {2, 3}, {1, 0.5, 0, 1, 0, kNo}, 2},
        {"vent 0 has no member left", 0, {0, 1}, {1, 0.5, 0.5, 0, 0, kNo}, 2},
        {"by weight", 4, {}, {1, 0.5, 0.25, 0.5, 0, kNo}, 4},
        {"by weight, one failed", 4, {1}, {1, 2.0 / 3, 1.0 / 3, 1.0 / 3, 0, kNo}, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        spec = perVentSpec(c.members > 0 ? 0 : 2);
        spec.members = c.members;
        for (auto &[id, result] : results)
            result.status = c.failed.count(id) ? MemberStatus::Failed : MemberStatus::Ok;
        // A capped member counts as one that ran to its end.
        if (!c.failed.count(2))
            results[2].status = MemberStatus::Capped;
        const hazard::HazardGrids grids = combine();
        EXPECT_EQ(grids.membersCombined, c.combined);
        expectGrid(grids.probability, c.probability, "probability");
    }

    for (auto &[id, result] : results)
        result.status = MemberStatus::Failed;
    const hazard::HazardGrids none = combine();
    EXPECT_EQ(none.membersCombined, 0);
    expectGrid(none.probability, {0, 0, 0, 0, 0, kNo}, "probability");
    expectGrid(none.arrivalMedian, {kNo, kNo, kNo, kNo, kNo, kNo}, "median arrival");
}

// Many members over uneven vents: every probability within [0, 1], a cell
// that all reach exactly 1, and the same bits from the same members however
// their results were gathered.
TEST(CombineMembers, ProbabilitiesStayWithinOneAndTheBitsDependOnContentOnly)
{
    const int ncols = 20, nrows = 15, perVent = 3;
    double **altitude = allocDoubleGrid(ncols, nrows);
    for (int c = 0; c < ncols; ++c)
        for (int r = 0; r < nrows; ++r)
            altitude[c][r] = c == ncols - 1 ? -1 : 50;
    std::vector<hazard::CandidateVent> vents;
    const double ventWeights[] = {0.31, 0.07, 0.19, 0.13, 0.11, 0.09, 0.1};
    for (double weight : ventWeights)
        vents.push_back({0, 0, 0, 0, weight});
    const hazard::HazardSpec spec = perVentSpec(perVent);

    std::map<int64_t, MemberResult> forward, backward;
    uint64_t state = 12345;
    auto next = [&state]() {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return uint32_t(state >> 33);
    };
    std::vector<MemberResult> made;
    for (int64_t id = 0; id < int64_t(vents.size()) * perVent; ++id) {
        std::vector<Reach> reaches;
        for (int c = 0; c < ncols - 1; ++c)
            for (int r = 0; r < nrows; ++r)
                if ((c == 0 && r == 0) || next() % 10 < 4)
                    reaches.push_back({c, r, float(next() % 300) / 100, float(next() % 50)});
        made.push_back(member(id, nrows, reaches, id % 5 == 4 ? MemberStatus::Capped : MemberStatus::Ok));
        made.back().values = {double(hazard::drawMember(spec, vents, id).vent)};
    }
    for (const MemberResult &result : made)
        forward.emplace(result.id, result);
    for (auto result = made.rbegin(); result != made.rend(); ++result)
        backward.emplace(result->id, *result);

    const hazard::HazardGrids a = hazard::combineMembers(spec, vents, forward, altitude, ncols, nrows);
    const hazard::HazardGrids b = hazard::combineMembers(spec, vents, backward, altitude, ncols, nrows);
    freeGrid(altitude, ncols);

    EXPECT_EQ(a.probability[0], 1.0f);
    for (size_t i = 0; i < a.probability.size(); ++i) {
        const bool noData = int(i % size_t(ncols)) == ncols - 1;
        if (noData) {
            EXPECT_EQ(a.probability[i], kNo) << i;
            continue;
        }
        EXPECT_GE(a.probability[i], 0.0f) << i;
        EXPECT_LE(a.probability[i], 1.0f) << i;
        for (const std::vector<float> &exceedance : a.exceedance) {
            EXPECT_GE(exceedance[i], 0.0f) << i;
            EXPECT_LE(exceedance[i], a.probability[i]) << i;
        }
    }

    auto sameBits = [](const std::vector<float> &x, const std::vector<float> &y) {
        return x.size() == y.size() && std::memcmp(x.data(), y.data(), x.size() * sizeof(float)) == 0;
    };
    EXPECT_TRUE(sameBits(a.probability, b.probability));
    EXPECT_TRUE(sameBits(a.meanThickness, b.meanThickness));
    EXPECT_TRUE(sameBits(a.arrivalMedian, b.arrivalMedian));
    ASSERT_EQ(a.exceedance.size(), b.exceedance.size());
    for (size_t t = 0; t < a.exceedance.size(); ++t)
        EXPECT_TRUE(sameBits(a.exceedance[t], b.exceedance[t])) << t;
}

} // namespace
