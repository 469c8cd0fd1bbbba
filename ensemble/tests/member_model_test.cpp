// A worker thread's model: a member's result does not depend on the members
// the model ran before it, and a member with an unusable value fails alone.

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
