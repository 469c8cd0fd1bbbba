#pragma once

// Random draws of an ensemble. Member i's draws depend only on the seed, i and
// the draw's stream (a counter-based generator: a hash of the three), never on
// which thread or process runs the member or in what order, so that results
// are the same bits on any number of either and after a restart.

#include <cstdint>
#include <vector>

namespace ensemble {

// A number in (0, 1) from (seed, member, stream, k); k numbers the values one
// draw needs (a normal draw takes two).
double uniformDraw(uint64_t seed, int64_t member, uint32_t stream, uint32_t k = 0);

struct Distribution {
    enum class Kind { Fixed, Uniform, Normal, LogNormal, Choice };
    Kind kind = Kind::Fixed;
    // Fixed: a. Uniform: [a, b). Normal: mean a, standard deviation b.
    // LogNormal: median a, standard deviation of the logarithm b.
    double a = 0;
    double b = 0;
    std::vector<double> choices; // Choice: one of them, each as likely

    double draw(uint64_t seed, int64_t member, uint32_t stream) const;
    // The smallest and largest value a draw can take (infinite for a normal).
    double lowest() const;
    double highest() const;
};

} // namespace ensemble
