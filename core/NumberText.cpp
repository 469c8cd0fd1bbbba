/*
 * Converts between numbers and text with the C locale's meaning, using from_chars and to_chars
 * only. The readers share three steps: skipBlanksAndSign, scanDecimal, which measures how far an
 * unsigned decimal number runs, and convertDecimal, which converts exactly that span and, on a
 * range error, decides between HUGE_VAL and 0 as strtod would. Most writers are thin to_chars
 * calls. formatFixed2 rounds to hundredths itself from the double's bits. The OrShortest writers
 * write once, read the text back, and fall back to the shortest form when it would not restore the
 * same bits.
 */
#include "core/NumberText.h"

#include "core/QuickDecimal.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

using quickdecimal::isDigit;
using quickdecimal::isSpace;
using quickdecimal::plainDecimal;

// ASCII only, so the result never depends on the locale; any word compared with it must be written
// in lower case.
inline char lower(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

// Checks only the word's length of [p, end), so "infinity" matches "inf" and "nan(1)" matches
// "nan".
bool startsWithNoCase(const char *p, const char *end, const char *word)
{
    for (; *word; ++word, ++p)
        if (p == end || lower(*p) != *word)
            return false;
    return true;
}

// How convertDecimal ended, so parseDecimal can refuse an overflow while still accepting an
// underflow.
enum class Range { Ok, Overflow, Underflow };

// [first, last) is an unsigned decimal number as matched by scanDecimal. When
// from_chars reports it out of range, decide from the decimal exponent whether
// it was too large or too small, as strtod does.
Range convertDecimal(const char *first, const char *last, double &value)
{
    // The span already matched scanDecimal, so a failure here comes from the range and not from
    // the syntax.
    const auto result = std::from_chars(first, last, value, std::chars_format::general);
    if (result.ec == std::errc())
        return Range::Ok;

    long long magnitude = 0; // decimal exponent of the first significant digit
    bool seenNonZero = false;
    bool afterPoint = false;
    long long integerDigits = 0;
    long long zerosAfterPoint = 0;
    const char *p = first;
    // Integer digits are counted from the first non-zero one; when the integer part is all zeros,
    // the zeros right after the point are counted instead. For "0.00012e-400" that gives 0 integer
    // digits and 3 zeros, so magnitude -4, then -404 with the exponent: Underflow and 0.
    for (; p != last && (isDigit(*p) || *p == '.'); ++p) {
        if (*p == '.') {
            afterPoint = true;
            continue;
        }
        if (!afterPoint) {
            if (seenNonZero || *p != '0')
                ++integerDigits;
        } else if (!seenNonZero && integerDigits == 0 && *p == '0') {
            ++zerosAfterPoint;
        }
        if (*p != '0')
            seenNonZero = true;
    }
    // For "123e400", 3 integer digits give 2, and the exponent makes it 402: Overflow and
    // HUGE_VAL.
    magnitude = integerDigits > 0 ? integerDigits - 1 : -(zerosAfterPoint + 1);
    if (p != last && (*p == 'e' || *p == 'E')) {
        ++p;
        bool negative = false;
        if (p != last && (*p == '+' || *p == '-'))
            negative = *p++ == '-';
        long long exponent = 0;
        // Digits stop adding once the exponent reaches 1e9, so a very long exponent cannot
        // overflow long long and is still far past either end of the range.
        for (; p != last && isDigit(*p); ++p)
            if (exponent < 1000000000)
                exponent = exponent * 10 + (*p - '0');
        magnitude += negative ? -exponent : exponent;
    }
    if (magnitude > 0) {
        value = HUGE_VAL;
        return Range::Overflow;
    }
    value = 0.0;
    return Range::Underflow;
}

// Length of the longest prefix of [p, end) that is an unsigned decimal number
// (digits, optional point and digits, optional exponent); 0 when none.
size_t scanDecimal(const char *p, const char *end)
{
    const char *q = p;
    size_t digits = 0;
    while (q != end && isDigit(*q)) {
        ++q;
        ++digits;
    }
    if (q != end && *q == '.') {
        ++q;
        while (q != end && isDigit(*q)) {
            ++q;
            ++digits;
        }
    }
    // With no digit on either side of the point, there is no number: "." and "e5" give 0.
    if (digits == 0)
        return 0;
    // An exponent is taken only when a digit follows its optional sign, so "1e+" stops after the
    // "1", as strtod does.
    if (q != end && (*q == 'e' || *q == 'E')) {
        const char *e = q + 1;
        if (e != end && (*e == '+' || *e == '-'))
            ++e;
        if (e != end && isDigit(*e)) {
            while (e != end && isDigit(*e))
                ++e;
            q = e;
        }
    }
    return size_t(q - p);
}

// The blanks and the sign that atoi and atof accept before the number.
const char *skipBlanksAndSign(const char *p, const char *end, bool &negative)
{
    // Blanks are whatever quickdecimal::isSpace accepts. Only one sign is taken, so "+-1" stops at
    // the second sign.
    while (p != end && isSpace(*p))
        ++p;
    negative = p != end && *p == '-';
    if (p != end && (*p == '+' || *p == '-'))
        ++p;
    return p;
}

} // namespace

// --- Conversions ----------------------------------------------------------

int32_t atoiC(std::string_view text, bool *overflow)
{
    const char *end = text.data() + text.size();
    bool negative = false;
    const char *p = skipBlanksAndSign(text.data(), end, negative);
    long long magnitude = 0;
    bool tooLarge = false;
    // Accumulation stops once the magnitude passes 2147483648, so a long run of digits cannot
    // overflow long long. 2147483648 itself is kept, because "-2147483648" is INT32_MIN.
    for (; p != end && isDigit(*p); ++p) {
        if (!tooLarge) {
            magnitude = magnitude * 10 + (*p - '0');
            if (magnitude > 2147483648LL)
                tooLarge = true;
        }
    }
    // Only the negative side can hold 2147483648: "2147483648" clamps to INT32_MAX and reports
    // overflow.
    if (!negative && magnitude > 2147483647LL)
        tooLarge = true;
    if (overflow)
        *overflow = tooLarge;
    if (tooLarge)
        return negative ? std::numeric_limits<int32_t>::min() : std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(negative ? -magnitude : magnitude);
}

double atofC(std::string_view text)
{
    const char *end = text.data() + text.size();
    bool negative = false;
    const char *p = skipBlanksAndSign(text.data(), end, negative);
    double value = 0.0;
    // Hex goes to from_chars after the "0x". On a range error, a minus after the binary exponent's
    // 'p' gives 0 and anything else gives HUGE_VAL.
    if (end - p >= 2 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        const auto result = std::from_chars(p + 2, end, value, std::chars_format::hex);
        if (result.ec == std::errc::result_out_of_range) {
            const char *exponent = static_cast<const char *>(std::memchr(p, 'p', size_t(end - p)));
            if (!exponent)
                exponent = static_cast<const char *>(std::memchr(p, 'P', size_t(end - p)));
            value = (exponent && exponent + 1 != end && exponent[1] == '-') ? 0.0 : HUGE_VAL;
        } else if (result.ec != std::errc()) {
            value = 0.0; // "0x" without hex digits: the number is the "0"
        }
    } else if (startsWithNoCase(p, end, "inf")) {
        value = std::numeric_limits<double>::infinity();
    } else if (startsWithNoCase(p, end, "nan")) {
        value = std::numeric_limits<double>::quiet_NaN();
    } else {
        const size_t length = scanDecimal(p, end);
        // When there is no number at all, the 0 comes back unsigned, even after a minus sign.
        if (length == 0)
            return 0.0;
        // convertDecimal has already set value to HUGE_VAL or 0 on a range error, so its Range
        // result is not needed here.
        convertDecimal(p, p + length, value);
    }
    return negative ? -value : value;
}

bool parseDecimal(std::string_view text, double &value)
{
    const char *p = text.data();
    const char *end = p + text.size();
    bool negative = false;
    if (p != end && (*p == '+' || *p == '-'))
        negative = *p++ == '-';
    double plain;
    // plainDecimal's result is used only when it consumes the whole rest of the text; otherwise
    // the rest must be exactly one scanDecimal number.
    const char *plainEnd = plainDecimal(p, end, plain);
    if (plainEnd && plainEnd == end) {
        value = negative ? -plain : plain;
        return true;
    }
    // Empty text or a lone sign fails here.
    if (p == end || scanDecimal(p, end) != size_t(end - p))
        return false;
    double parsed = 0.0;
    // Overflow is refused so that the value stays finite; an underflow is accepted as a zero
    // carrying the text's sign.
    if (convertDecimal(p, end, parsed) == Range::Overflow)
        return false;
    value = negative ? -parsed : parsed;
    return true;
}

bool parseDecimalInt32(std::string_view text, int32_t &value)
{
    // Plain digits are by far the common case (vents maps); take them directly.
    const char *p = text.data();
    const char *end = p + text.size();
    const char *digits = p;
    if (digits != end && (*digits == '+' || *digits == '-'))
        ++digits;
    // Nine digits at most stay below 1e9, so no int32 check is needed. A point, an exponent or a
    // tenth digit falls through to the slow path.
    if (digits != end && end - digits <= 9) {
        const char *q = digits;
        long long magnitude = 0;
        while (q != end && isDigit(*q))
            magnitude = magnitude * 10 + (*q++ - '0');
        if (q == end) {
            value = static_cast<int32_t>(*p == '-' ? -magnitude : magnitude);
            return true;
        }
    }
    double parsed = 0.0;
    // The slow path accepts any decimal form whose value is integral and within int32: "1e3" gives
    // 1000 and "2.0" gives 2, but "2.5" and "3000000000" fail.
    if (!parseDecimal(text, parsed) || parsed != std::floor(parsed) || parsed < -2147483648.0 ||
        parsed > 2147483647.0)
        return false;
    value = static_cast<int32_t>(parsed);
    return true;
}

// --- Formatting -----------------------------------------------------------

char *formatInt(char *out, long long value)
{
    // Every writer bounds to_chars by kMaxFormattedLength, so the caller's buffer must hold that
    // many bytes.
    return std::to_chars(out, out + kMaxFormattedLength, value).ptr;
}

char *formatFixed(char *out, double value, int precision)
{
    return std::to_chars(out, out + kMaxFormattedLength, value, std::chars_format::fixed, precision).ptr;
}

char *formatFixed2(char *out, double value)
{
    // |value| = mantissa * 2^-shift exactly; below 1e15 the shift is at least
    // 3 and mantissa * 100 fits in 64 bits, so the hundredths and the
    // remainder are exact and exact ties go to even, as printf rounds.
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    const int biased = int((bits >> 52) & 0x7ff);
    // NaN fails this comparison as well, so NaN, the infinities and values of 1e15 or more all
    // take the general path.
    if (!(std::fabs(value) < 1e15))
        return formatFixed(out, value, 2);
    uint64_t mantissa = bits & ((uint64_t(1) << 52) - 1);
    // A subnormal has no implicit bit and scales by 2^-1074; a normal number adds the implicit bit
    // and scales by 2^-(1075 - biased exponent).
    int shift = 1074;
    if (biased != 0) {
        mantissa |= uint64_t(1) << 52;
        shift = 1075 - biased;
    }
    // Example: 0.125 is 2^52 * 2^-55. scaled is 100 * 2^52, so hundredths is 12 and the remainder
    // is exactly half. Because 12 is even it stays, giving "0.12".
    const uint64_t scaled = mantissa * 100;
    uint64_t hundredths = 0;
    if (shift < 64) {
        hundredths = scaled >> shift;
        const uint64_t remainder = scaled & ((uint64_t(1) << shift) - 1);
        const uint64_t half = uint64_t(1) << (shift - 1);
        if (remainder > half || (remainder == half && (hundredths & 1U)))
            ++hundredths;
    } // else below 2^-4 of a hundredth: 0
    // The sign is taken from the bit, so -0.0 and a small negative such as -0.001 print "-0.00",
    // as printf does.
    if (bits >> 63)
        *out++ = '-';
    out = std::to_chars(out, out + 24, hundredths / 100U).ptr;
    const auto cents = static_cast<unsigned>(hundredths % 100U);
    *out++ = '.';
    *out++ = char('0' + cents / 10U);
    *out++ = char('0' + cents % 10U);
    return out;
}

char *formatExponent(char *out, double value)
{
    return std::to_chars(out, out + kMaxFormattedLength, value, std::chars_format::scientific, 6).ptr;
}

char *formatShortest(char *out, double value)
{
    return std::to_chars(out, out + kMaxFormattedLength, value).ptr;
}

namespace {

// [out, end) when it reads back as value, bit for bit (so -0 stays -0);
// otherwise the shortest form written over it.
char *keepIfExact(char *out, char *end, double value)
{
    double back = 0;
    // Compared by bytes rather than with ==, so 0 and -0 differ. Example: formatFixed of 1e-7 at
    // precision 6 writes "0.000000", which reads back as 0, so the text is rewritten as "1e-07".
    const auto result = std::from_chars(out, end, back);
    if (result.ec == std::errc() && result.ptr == end && std::memcmp(&back, &value, sizeof value) == 0)
        return end;
    return formatShortest(out, value);
}

} // namespace

char *formatFixedOrShortest(char *out, double value, int precision)
{
    // formatFixed writes first, and keepIfExact then reads that same text back from the buffer.
    return keepIfExact(out, formatFixed(out, value, precision), value);
}

char *formatExponentOrShortest(char *out, double value)
{
    return keepIfExact(out, formatExponent(out, value), value);
}

std::string formatFixed(double value, int precision)
{
    // The stack buffer has the size that the pointer forms require.
    char buffer[kMaxFormattedLength];
    return std::string(buffer, formatFixed(buffer, value, precision));
}

std::string formatExponent(double value)
{
    char buffer[kMaxFormattedLength];
    return std::string(buffer, formatExponent(buffer, value));
}

std::string formatShortest(double value)
{
    char text[kMaxFormattedLength];
    return std::string(text, formatShortest(text, value));
}
