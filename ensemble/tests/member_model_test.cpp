// A worker thread's model: a member's result does not depend on the members
// the model ran before it, its deposit holds the lava it emitted, its cooling
// time lengthens it, and a member with an unusable value fails alone.

#include "ensemble/MemberModel.h"

#include "core/tests/ModelSupport.h"

#include <gtest/gtest.h>

namespace {

using namespace ensemble;

// A plane sloping down to the south, 2 m per 10 m cell.
std::unique_ptr<CAModel> slope()
{
    return makeModel(24, 40, 10, [](int, int row) { return 200.0 - 2.0 * row; });
}

MemberSetup ventAt(int col, int row, double rate, double pcool)
{
    MemberSetup setup;
    Vent vent;
    vent.col = col;
    vent.row = row;
    vent.id = 1;
    setup.vents = {vent};
    setup.emissionTime = 600;
    setup.emissionRates = {EmissionRate{1, {rate, rate / 2}}};
    setup.parameters = {{"Pcool", pcool}};
    setup.coolingSeconds = 600;
    return setup;
}

std::vector<unsigned char> bitsOf(const MemberOutcome &outcome)
{
    std::vector<unsigned char> bits;
    auto add = [&](const void *data, size_t size) {
        const auto *bytes = static_cast<const unsigned char *>(data);
        bits.insert(bits.end(), bytes, bytes + size);
    };
    add(outcome.footprint.cells.data(), outcome.footprint.cells.size() * sizeof(uint32_t));
    add(outcome.footprint.thickness.data(), outcome.footprint.thickness.size() * sizeof(float));
    add(outcome.footprint.arrival.data(), outcome.footprint.arrival.size() * sizeof(float));
    add(&outcome.emittedVolume, sizeof(double));
    add(&outcome.steps, sizeof(outcome.steps));
    return bits;
}

TEST(MemberModel, ResultDoesNotDependOnEarlierMembers)
{
    auto base = slope();
    const MemberSetup first = ventAt(6, 5, 3, 9);
    const MemberSetup second = ventAt(15, 8, 2, 20);
    std::atomic<bool> stop{false};

    MemberModel fresh(*base);
    MemberOutcome alone;
    ASSERT_TRUE(fresh.run(second, stop, alone));

    MemberModel reused(*base);
    MemberOutcome before, after;
    ASSERT_TRUE(reused.run(first, stop, before));
    ASSERT_TRUE(reused.run(second, stop, after));
    EXPECT_EQ(bitsOf(alone), bitsOf(after));

    EXPECT_EQ(alone.status, MemberStatus::Ok);
    ASSERT_FALSE(alone.footprint.cells.empty());
    EXPECT_TRUE(std::is_sorted(alone.footprint.cells.begin(), alone.footprint.cells.end()));
    EXPECT_DOUBLE_EQ(alone.area, double(alone.footprint.cells.size()) * 100.0);
    EXPECT_TRUE(nearlyEqual(alone.emittedVolume, (2.0 + 1.0) * 600.0, 1e-9));
    // The lava runs downhill, south of the vent, and not up the slope.
    for (uint32_t cell : alone.footprint.cells)
        EXPECT_GE(int(cell % 40), 8 - 1) << "cell " << cell;
    EXPECT_GT(alone.runout, 0);
}

// The deposit is the fluid lava and the rock together, on the cells the flow
// reached: on this slope no lava leaves the grid, so the deposit holds the
// whole emitted volume whether the lava has solidified or not. The cooling
// time runs the member on after the emission: 1200 s of emission are 120
// steps of 10 s, and 600 s more are 60 more, during which lava still moves
// and solidifies. A long cooling time ends once no lava is left fluid.
TEST(MemberModel, DepositHoldsTheEmittedLavaAndCoolingRunsOn)
{
    auto base = slope();
    MemberModel model(*base);
    std::atomic<bool> stop{false};
    struct Case {
        double cooling;
        int64_t steps; // 0: fewer than the cooling time allows
    };
    const Case cases[] = {{0, 120}, {600, 180}, {1e6, 0}};
    std::vector<MemberFootprint> footprints;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.cooling);
        MemberSetup setup = ventAt(6, 5, 3, 100);
        setup.coolingSeconds = c.cooling;
        MemberOutcome outcome;
        ASSERT_TRUE(model.run(setup, stop, outcome));
        ASSERT_EQ(outcome.status, MemberStatus::Ok) << outcome.message;
        if (c.steps > 0) {
            EXPECT_EQ(outcome.steps, c.steps);
        } else {
            EXPECT_LT(outcome.steps, int64_t(c.cooling / 10));
        }
        EXPECT_TRUE(nearlyEqual(model.model().elapsedTime, 10.0 * double(outcome.steps)));

        const CAModel &m = model.model();
        double deposit = 0;
        double rock = 0;
        const MemberFootprint &f = outcome.footprint;
        for (size_t k = 0; k < f.cells.size(); ++k) {
            const int col = int(f.cells[k] / 40), row = int(f.cells[k] % 40);
            EXPECT_GT(f.thickness[k], 0) << "cell " << f.cells[k] << " was reached and holds nothing";
            EXPECT_GE(f.arrival[k], 0) << "cell " << f.cells[k];
            EXPECT_LE(f.arrival[k], m.elapsedTime) << "cell " << f.cells[k];
            deposit += f.thickness[k];
            rock += m.solidified[col][row];
        }
        EXPECT_TRUE(nearlyEqual(deposit * 100, outcome.emittedVolume, 1e-6));
        EXPECT_TRUE(nearlyEqual(outcome.emittedVolume, (3.0 + 1.5) * 600, 1e-9));
        EXPECT_GT(rock, 0) << "the case should leave some rock";
        EXPECT_DOUBLE_EQ(outcome.area, double(f.cells.size()) * 100);
        footprints.push_back(f);
    }
    EXPECT_NE(footprints[0].thickness, footprints[1].thickness) << "cooling time changed nothing";
}

TEST(MemberModel, UnusableValuesFailTheMemberAndTheCapStopsIt)
{
    auto base = slope();
    MemberModel model(*base);
    std::atomic<bool> stop{false};
    MemberOutcome outcome;

    ASSERT_TRUE(model.run(ventAt(6, 5, 3, -1), stop, outcome));
    EXPECT_EQ(outcome.status, MemberStatus::Failed);
    EXPECT_NE(outcome.message.find("Pcool"), std::string::npos) << outcome.message;
    EXPECT_TRUE(outcome.footprint.cells.empty());

    MemberSetup capped = ventAt(6, 5, 3, 9);
    capped.maxSteps = 7;
    ASSERT_TRUE(model.run(capped, stop, outcome));
    EXPECT_EQ(outcome.status, MemberStatus::Capped);
    EXPECT_EQ(outcome.steps, 7);

    stop = true;
    EXPECT_FALSE(model.run(ventAt(6, 5, 3, 9), stop, outcome));
}

} // namespace
