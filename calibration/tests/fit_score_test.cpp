// The objectives against hand-counted cases, and the fit picture's cells.

#include "calibration/FitScore.h"

#include "core/tests/TestSupport.h"

#include <cmath>

#include <gtest/gtest.h>

namespace {

using namespace calibration;

// Six cells; the real flow covers 0, 1, 2 (thickness 1, 2, 3), the run 1, 2, 4
// (deposits 2, 1, 5).
ensemble::MemberFootprint run()
{
    ensemble::MemberFootprint footprint;
    footprint.cells = {1, 2, 4};
    footprint.thickness = {2.0f, 1.0f, 5.0f};
    footprint.arrival = {0.0f, 10.0f, 20.0f};
    return footprint;
}
const std::vector<float> kReal = {1, 2, 3, 0, 0, 0};

TEST(FitScore, HandCountedCases)
{
    struct Case {
        const char *what;
        ensemble::MemberFootprint footprint;
        Objective objective;
        double expected;
    };
    const Case cases[] = {
        // |R ∩ S| = 2 (cells 1, 2), |R ∪ S| = 4 (0, 1, 2, 4).
        {"e1", run(), Objective::E1, std::sqrt(2.0 / 4.0)},
        // min: 0 + 2 + 1 + 0 = 3; max: 1 + 2 + 3 + 5 = 11.
        {"e2", run(), Objective::E2, std::sqrt(3.0 / 11.0)},
        {"no run", ensemble::MemberFootprint(), Objective::E1, 0.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(nearlyEqual(fitScore(c.footprint, kReal, c.objective), c.expected));
    }

    // A perfect fit scores 1 on both, and e2 equals e1 when every thickness is 1.
    ensemble::MemberFootprint perfect;
    perfect.cells = {0, 1, 2};
    perfect.thickness = {1, 2, 3};
    perfect.arrival = {0, 0, 0};
    EXPECT_EQ(fitScore(perfect, kReal, Objective::E1), 1.0);
    EXPECT_EQ(fitScore(perfect, kReal, Objective::E2), 1.0);
    ensemble::MemberFootprint unit = run();
    unit.thickness = {1, 1, 1};
    EXPECT_TRUE(nearlyEqual(fitScore(unit, {1, 1, 1, 0, 0, 0}, Objective::E2), std::sqrt(2.0 / 4.0)));
}

TEST(FitScore, CellsOfThePicture)
{
    const std::vector<uint8_t> cells = fitCells(run(), kReal);
    const std::vector<uint8_t> expected = {kFitMiss, kFitHit, kFitHit, kFitNone, kFitFalseAlarm, kFitNone};
    EXPECT_EQ(cells, expected);
}

} // namespace
