// Draws of the ensemble's distributions, over many members: their centre and
// spread are those the study file gives.

#include "ensemble/Distribution.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

using ensemble::Distribution;

// A lognormal's median is `a` and its logarithm's standard deviation `b`:
// the median of the draws and the spread of their logarithms, each within
// about four standard errors of 4000 draws.
TEST(Distribution, LogNormalHasItsMedianAndLogSpread)
{
    struct Case {
        double median, sigma;
    };
    for (const Case c : {Case{4, 0.4}, Case{250, 1.5}}) {
        SCOPED_TRACE(c.sigma);
        const Distribution d{Distribution::Kind::LogNormal, c.median, c.sigma, {}};
        const int n = 4000;
        std::vector<double> draws;
        double logSum = 0, logSquares = 0;
        for (int64_t member = 0; member < n; ++member) {
            const double x = d.draw(20261216, member, 3);
            ASSERT_GT(x, 0);
            draws.push_back(x);
            logSum += std::log(x);
            logSquares += std::log(x) * std::log(x);
        }
        std::nth_element(draws.begin(), draws.begin() + n / 2, draws.end());
        const double logMean = logSum / n;
        EXPECT_NEAR(std::log(draws[n / 2]), std::log(c.median), 4 * 1.25 * c.sigma / std::sqrt(n));
        EXPECT_NEAR(logMean, std::log(c.median), 4 * c.sigma / std::sqrt(n));
        EXPECT_NEAR(std::sqrt(logSquares / n - logMean * logMean), c.sigma, 4 * c.sigma / std::sqrt(2.0 * n));
    }
}

} // namespace
