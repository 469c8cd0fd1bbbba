// The BINGHAM rule against the analytical solutions, at the resolutions the
// validation table of doc/model.md uses where a run takes seconds, coarser
// where it would take minutes (then with the error that resolution reaches,
// and the finer table's figure as the one that is published).

#include "validation/AnalyticCases.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

void expectWithin(const validation::CaseResult &r)
{
    EXPECT_LE(r.error, r.tolerance) << r.name << ": measured " << r.measured << ", theory " << r.theory;
    EXPECT_LE(r.massBalance, 1e-12) << r.name;
}

TEST(AnalyticCases, NewtonianSpreadingFollowsHuppertAndStaysRound)
{
    validation::Resolution fine;
    fine.cells = 40;
    const std::vector<validation::CaseResult> cases = validation::spreadingCases(fine);
    for (const validation::CaseResult &r : cases)
        expectWithin(r);
    // The front converges from ahead of the solution as the cells shrink.
    validation::Resolution coarse;
    coarse.cells = 20;
    const validation::CaseResult coarseRadius = validation::spreadingCases(coarse).front();
    const validation::CaseResult &fineRadius = cases.front();
    EXPECT_GT(coarseRadius.error, fineRadius.error);
    EXPECT_GT(coarseRadius.measured, coarseRadius.theory);
}

TEST(AnalyticCases, FlowsDownAnInclineFollowListerAndSmith)
{
    validation::Resolution resolution;
    resolution.cells = 40;
    expectWithin(validation::lineSourceExponent(resolution));
    expectWithin(validation::pointSourceWidthExponent(resolution));
}

TEST(AnalyticCases, YieldStrengthStopsLavaAtHulmeAndNye)
{
    validation::Resolution resolution;
    resolution.cells = 20;
    expectWithin(validation::yieldSheetThickness(resolution));
    expectWithin(validation::plasticPileRadius(resolution));
}

// The cases on two threads give the same figures as on one.
TEST(AnalyticCases, ThreadsChangeNoFigure)
{
    validation::Resolution one;
    one.cells = 20;
    validation::Resolution two = one;
    two.threads = 2;
    const validation::CaseResult a = validation::plasticPileRadius(one);
    const validation::CaseResult b = validation::plasticPileRadius(two);
    EXPECT_EQ(a.measured, b.measured);
    EXPECT_EQ(a.massBalance, b.massBalance);
}

} // namespace
