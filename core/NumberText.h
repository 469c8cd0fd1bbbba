#pragma once

// Numbers read from and written to the program's text files with the meaning
// of the C locale. The files must read and write identically whatever
// setlocale the GUI made, so nothing here goes through atof, strtod, scanf or
// printf.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// --- Reading -------------------------------------------------------------

// atoi: optional blanks, sign and leading digits; 0 when there are none.
// *overflow (when given) tells whether the digits exceed int32; the result
// is then clamped.
int32_t atoiC(std::string_view text, bool *overflow = nullptr);
// atof: the longest prefix that is a number (decimal, hexadecimal, inf, nan);
// 0 when there is none. Out-of-range values give +-HUGE_VAL or 0 like strtod.
double atofC(std::string_view text);
// Strict: the whole text is a decimal number ([+-]digits[.digits][e[+-]digits])
// with a finite value. No hex, no inf/nan, no decimal comma.
bool parseDecimal(std::string_view text, double &value);
// Strict integer: a decimal number (as parseDecimal) with an integral value in int32.
bool parseDecimalInt32(std::string_view text, int32_t &value);

// --- Writing -------------------------------------------------------------

// Formatting identical to snprintf in the C locale. Each writes at `out`
// (room for kMaxFormattedLength bytes), adds no terminator and returns the
// end of what was written.
constexpr size_t kMaxFormattedLength = 400;
char *formatInt(char *out, long long value);               // "%d" / "%lld"
char *formatFixed(char *out, double value, int precision); // "%.<precision>f"
char *formatFixed2(char *out, double value);               // "%.2f", fast path for grids
char *formatExponent(char *out, double value);             // "%e"
// The shortest text that reads back as the same double: to_chars' round-trip
// form, a plain decimal or, where that is shorter, one with an exponent.
char *formatShortest(char *out, double value);
// "%.<precision>f" and "%e" where that text reads back as the same double,
// otherwise the shortest round-trip form.
char *formatFixedOrShortest(char *out, double value, int precision);
char *formatExponentOrShortest(char *out, double value);
std::string formatFixed(double value, int precision = 6);
std::string formatExponent(double value);
// formatShortest as a string, for messages: "1e+308", not 309 digits.
std::string formatShortest(double value);
