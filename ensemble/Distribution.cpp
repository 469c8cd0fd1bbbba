#include "ensemble/Distribution.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace ensemble {

namespace {

// splitmix64's finaliser: every input bit reaches every output bit, so nearby
// counters (member 7 and 8, stream 1 and 2) give unrelated numbers.
uint64_t mix(uint64_t z)
{
    z += 0x9E3779B97F4A7C15ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

constexpr double kTwoPi = 6.283185307179586476925286766559;

} // namespace

double uniformDraw(uint64_t seed, int64_t member, uint32_t stream, uint32_t k)
{
    uint64_t h = mix(seed);
    h = mix(h ^ static_cast<uint64_t>(member));
    h = mix(h ^ ((static_cast<uint64_t>(stream) << 32) | k));
    // The top 53 bits as a multiple of 2^-53, each exact in a double; 0 takes
    // half a step instead, so that log(u) and log(1 - u) are always finite.
    const uint64_t bits = h >> 11;
    return (bits == 0 ? 0.5 : static_cast<double>(bits)) * 0x1p-53;
}

double Distribution::draw(uint64_t seed, int64_t member, uint32_t stream) const
{
    switch (kind) {
    case Kind::Fixed:
        return a;
    case Kind::Uniform:
        return a + (b - a) * uniformDraw(seed, member, stream, 0);
    case Kind::Normal:
    case Kind::LogNormal: {
        // Box-Muller from the stream's first two numbers.
        const double u0 = uniformDraw(seed, member, stream, 0);
        const double u1 = uniformDraw(seed, member, stream, 1);
        const double z = std::sqrt(-2 * std::log(u0)) * std::cos(kTwoPi * u1);
        return kind == Kind::Normal ? a + b * z : a * std::exp(b * z);
    }
    case Kind::Choice: {
        if (choices.empty())
            return std::numeric_limits<double>::quiet_NaN();
        const double u = uniformDraw(seed, member, stream, 0);
        const size_t n = choices.size();
        // u < 1, but u * n may round up to n for a long list.
        return choices[std::min(n - 1, static_cast<size_t>(u * static_cast<double>(n)))];
    }
    }
    return a;
}

double Distribution::lowest() const
{
    switch (kind) {
    case Kind::Fixed:
        return a;
    case Kind::Uniform:
        return std::min(a, b);
    case Kind::Normal:
        return b > 0 ? -std::numeric_limits<double>::infinity() : a;
    case Kind::LogNormal:
        // Approached but never reached.
        return b > 0 ? 0 : a;
    case Kind::Choice:
        return choices.empty() ? std::numeric_limits<double>::quiet_NaN()
                               : *std::min_element(choices.begin(), choices.end());
    }
    return a;
}

double Distribution::highest() const
{
    switch (kind) {
    case Kind::Fixed:
        return a;
    case Kind::Uniform:
        return std::max(a, b);
    case Kind::Normal:
    case Kind::LogNormal:
        return b > 0 ? std::numeric_limits<double>::infinity() : a;
    case Kind::Choice:
        return choices.empty() ? std::numeric_limits<double>::quiet_NaN()
                               : *std::max_element(choices.begin(), choices.end());
    }
    return a;
}

} // namespace ensemble
