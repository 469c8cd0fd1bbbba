// The random field of a member's terrain: its member's own, with the standard
// deviation and the correlation length the study file asks for.

#include "hazard/TerrainNoise.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using hazard::terrainOffsets;
using hazard::TerrainUncertainty;

// The correlation of the field with itself shifted by `lag` cells along the
// columns, over the cells away from the edges.
double correlationAt(const std::vector<double> &field, int n, int lag, int margin)
{
    double sa = 0, sb = 0, saa = 0, sbb = 0, sab = 0;
    int count = 0;
    for (int c = margin; c < n - margin - lag; ++c) {
        for (int r = margin; r < n - margin; ++r) {
            const double a = field[size_t(c) * size_t(n) + size_t(r)];
            const double b = field[size_t(c + lag) * size_t(n) + size_t(r)];
            sa += a;
            sb += b;
            saa += a * a;
            sbb += b * b;
            sab += a * b;
            ++count;
        }
    }
    const double ma = sa / count, mb = sb / count;
    return (sab / count - ma * mb) / std::sqrt((saa / count - ma * ma) * (sbb / count - mb * mb));
}

TEST(TerrainNoise, IsTheMembersOwnAndTheSameEachTime)
{
    const TerrainUncertainty u{2.0, 50.0};
    const std::vector<double> a = terrainOffsets(u, 7, 12, 40, 30, 10);
    EXPECT_EQ(a, terrainOffsets(u, 7, 12, 40, 30, 10));
    EXPECT_NE(a, terrainOffsets(u, 7, 13, 40, 30, 10));
    EXPECT_NE(a, terrainOffsets(u, 8, 12, 40, 30, 10));
    ASSERT_EQ(a.size(), 40u * 30u);
}

TEST(TerrainNoise, HasTheAskedSpreadAndCorrelationLength)
{
    const int n = 400;
    const double cell = 10;
    struct Case {
        double sd, length;
    };
    // White noise (a length under the cell), and a field of ten cells.
    for (const Case &c : {Case{2.0, 5.0}, Case{0.5, 100.0}}) {
        SCOPED_TRACE(c.length);
        const std::vector<double> field = terrainOffsets({c.sd, c.length}, 20261217, 3, n, n, cell);
        const int margin = int(2 * c.length / cell);
        double sum = 0, sumSq = 0;
        int count = 0;
        for (int col = margin; col < n - margin; ++col) {
            for (int row = margin; row < n - margin; ++row) {
                const double v = field[size_t(col) * size_t(n) + size_t(row)];
                sum += v;
                sumSq += v * v;
                ++count;
            }
        }
        const double mean = sum / count;
        EXPECT_NEAR(std::sqrt(sumSq / count - mean * mean), c.sd, 0.15 * c.sd);
        const int lag = int(std::lround(c.length / cell));
        // 1/e at the correlation length, nearly nothing at three times it.
        if (lag >= 2) {
            EXPECT_NEAR(correlationAt(field, n, lag, margin), std::exp(-1.0), 0.1);
        }
        EXPECT_LT(std::fabs(correlationAt(field, n, std::max(1, 3 * lag), margin)), 0.1);
    }
}

} // namespace
