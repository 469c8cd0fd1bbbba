#pragma once

// The C locale's character classes and the quick conversion of the plain
// decimals that make up nearly all of a grid ("1234.56", "-9999", "0"). The
// strict conversions (NumberText.cpp) and the tokenizer's per-value loop
// (TokenReader::nextValues) share them; they are inline because that loop
// runs them once per grid cell, where an out-of-line call would cost more
// than the conversion.

#include <cstddef>
#include <cstdint>

namespace quickdecimal {

// The C locale's isspace set; a lookup table keeps the scanning loops tight.
struct SpaceTable {
    bool space[256] = {};
    constexpr SpaceTable()
    {
        space[static_cast<unsigned char>(' ')] = true;
        space[static_cast<unsigned char>('\t')] = true;
        space[static_cast<unsigned char>('\n')] = true;
        space[static_cast<unsigned char>('\v')] = true;
        space[static_cast<unsigned char>('\f')] = true;
        space[static_cast<unsigned char>('\r')] = true;
    }
};
inline constexpr SpaceTable kSpaces;

inline bool isSpace(char c)
{
    return kSpaces.space[static_cast<unsigned char>(c)];
}

inline bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Exact powers of ten up to 10^22, the largest a double holds exactly.
inline constexpr double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                          1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                          1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// Unsigned digits [. digits] at the start of [p, end), at most 15 digits in
// all: their value, and where they end; null for anything else. With at most
// 15 digits the digits form an integer below 2^53, exact in a double, and so
// is the power of ten; one correctly rounded division then gives the nearest
// double to the decimal, which is what from_chars and strtod return. More
// digits and exponents are left to the general path.
inline const char *plainDecimal(const char *p, const char *end, double &value)
{
    uint64_t digits = 0;
    int count = 0;
    int fraction = 0;
    for (; p != end && isDigit(*p); ++p, ++count)
        digits = digits * 10 + uint64_t(*p - '0');
    if (p != end && *p == '.')
        for (++p; p != end && isDigit(*p); ++p, ++count, ++fraction)
            digits = digits * 10 + uint64_t(*p - '0');
    if (count == 0 || count > 15)
        return nullptr;
    value = double(digits) / kPowersOfTen[fraction];
    return p;
}

// A token of the plain form [sign] digits [. digits] that a separator ends
// inside [p, end): converted as parseDecimal converts it, in the same pass
// that finds its end, which is returned. Null for anything else, which the
// general path then reads; value is then left as it was.
inline const char *quickValue(const char *p, const char *end, double &value)
{
    const bool negative = p != end && *p == '-';
    if (p != end && (*p == '-' || *p == '+'))
        ++p;
    double plain = 0;
    const char *stop = plainDecimal(p, end, plain);
    if (!stop || stop == end || !isSpace(*stop))
        return nullptr;
    value = negative ? -plain : plain;
    return stop;
}

} // namespace quickdecimal
