/*
 * Formats numbers and names for map text. The round-step functions work on the series 1, 2, 5
 * times a power of ten: two of them find a member next to a value, nextRoundStep climbs the
 * series, and contourInterval climbs it until the terrain's range holds at most ten levels.
 * groupedNumber rounds before it groups digits and is reused by volumeText. coordinateSystemName
 * searches WKT text through the helpers in the anonymous namespace, trying keyword lists in a
 * fixed order.
 */
#include "maps/MapText.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace maps {

namespace {

// Narrow no-break space: groups digits without letting a line break split a number.
const QChar kDigitGroupSeparator(0x202F);
const QChar kMinus(0x2212);

// Needs value > 0, since log10 of zero or a negative is not finite: 3.2 gives 1, 20 gives 10,
// 0.007 gives 0.001.
double powerOfTenBelow(double value)
{
    return std::pow(10.0, std::floor(std::log10(value)));
}

// Counts the multiples of step in [minimum, maximum]: 100 to 1350 by 100 is floor(13.5) - ceil(1)
// + 1 = 13.
long long linesBetween(double minimum, double maximum, double step)
{
    return static_cast<long long>(std::floor(maximum / step) - std::ceil(minimum / step)) + 1;
}

QString superscript(int exponent)
{
    static const char16_t digits[] = {0x2070, 0x00B9, 0x00B2, 0x00B3, 0x2074,
                                      0x2075, 0x2076, 0x2077, 0x2078, 0x2079};
    QString text;
    // Each decimal digit of the exponent's absolute value picks its glyph from the table by its
    // value; a negative exponent gets one more character in front.
    for (QChar c : QString::number(std::abs(exponent)))
        text += QChar(digits[c.digitValue()]);
    return exponent < 0 ? QChar(0x207B) + text : text;
}

bool isNameCharacter(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// The quoted name after `keyword[` at the first place the keyword stands as
// a word of its own; npos-like -1 in position when there is none.
std::string nameAfter(const std::string &wkt, const std::string &keyword, std::size_t &position)
{
    // Keywords are matched in an upper-cased copy, so any case is found, but the name is read from
    // the original text and keeps its case.
    std::string upper(wkt);
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); });
    for (std::size_t at = upper.find(keyword); at != std::string::npos; at = upper.find(keyword, at + 1)) {
        // Only the character before the keyword is checked, so a keyword ending a longer word is
        // skipped; after it must come an opening bracket or parenthesis and then a quote, else the
        // search moves on.
        if (at > 0 && isNameCharacter(upper[at - 1]))
            continue;
        std::size_t i = at + keyword.size();
        while (i < wkt.size() && std::isspace(static_cast<unsigned char>(wkt[i])))
            ++i;
        if (i >= wkt.size() || (wkt[i] != '[' && wkt[i] != '('))
            continue;
        ++i;
        while (i < wkt.size() && std::isspace(static_cast<unsigned char>(wkt[i])))
            ++i;
        if (i >= wkt.size() || wkt[i] != '"')
            continue;
        // WKT doubles a quote inside a name.
        std::string name;
        for (++i; i < wkt.size(); ++i) {
            if (wkt[i] != '"') {
                name += wkt[i];
            } else if (i + 1 < wkt.size() && wkt[i + 1] == '"') {
                name += '"';
                ++i;
            } else {
                // position is written only here, so when no name is found it keeps the caller's
                // value, which firstNamed sets to npos.
                position = at;
                return name;
            }
        }
        // An unclosed quote ends the search for this keyword; no later occurrence is tried.
        return {}; // an unclosed name
    }
    return {};
}

std::string firstNamed(const std::string &wkt, std::initializer_list<const char *> keywords)
{
    std::string best;
    std::size_t bestAt = std::string::npos;
    for (const char *keyword : keywords) {
        std::size_t at = std::string::npos;
        std::string name = nameAfter(wkt, keyword, at);
        // The keyword found earliest in the text wins, so in PROJCS["A",GEOGCS["B"]] the outer
        // name A is taken; an empty quoted name still counts as found.
        if (at != std::string::npos && (bestAt == std::string::npos || at < bestAt)) {
            best = std::move(name);
            bestAt = at;
        }
    }
    return best;
}

} // namespace

double roundStepAtLeast(double value)
{
    // Zero, negatives, NaN and infinities give 1 rather than a step built from a non-finite
    // logarithm.
    if (!(value > 0) || !std::isfinite(value))
        return 1;
    const double base = powerOfTenBelow(value);
    for (double m : {1.0, 2.0, 5.0}) {
        // A step equal to value up to rounding is value itself, not the next one.
        if (m * base >= value * (1 - 1e-9))
            return m * base;
    }
    return 10 * base;
}

double roundStepAtMost(double value)
{
    const double step = roundStepAtLeast(value);
    if (step <= value * (1 + 1e-9))
        return step;
    const double base = powerOfTenBelow(step);
    const double mantissa = step / base;
    // Mantissas are compared to 1.5 and 3.5 rather than to exactly 1, 2 and 5, which absorbs
    // rounding in step / base: 3.2 has 5 above it, mantissa 5, so 2; 0.9 has 1 above it, mantissa
    // 1, so 0.5.
    return mantissa < 1.5 ? base / 2 : mantissa < 3.5 ? base : 2 * base;
}

double nextRoundStep(double step)
{
    const double base = powerOfTenBelow(step);
    const double mantissa = step / base;
    if (mantissa < 1.5)
        return 2 * base;
    if (mantissa < 3.5)
        return 5 * base;
    return 10 * base;
}

double contourInterval(double minimum, double maximum)
{
    // Starts at the largest step up to a tenth of the range and climbs: 100 to 1350 starts at 100,
    // which gives 13 lines, so 200 is taken, giving 6.
    double step = roundStepAtMost(std::max((maximum - minimum) / 10, 0.01));
    while (linesBetween(minimum, maximum, step) > 10)
        step = nextRoundStep(step);
    return step;
}

QString groupedNumber(double value, int decimals)
{
    const double scale = std::pow(10.0, decimals);
    // Rounding first lets -0.4 with no decimals print as 0 without a minus sign; the sign is then
    // put before the digits of the absolute value.
    const double rounded = std::round(value * scale) / scale;
    QString digits = QString::number(std::abs(rounded), 'f', decimals);
    const int point = digits.indexOf('.');
    // Separators go in from the right so earlier positions stay valid: 2667350.5 becomes 2667
    // 350.5, then 2 667 350.5.
    for (int i = (point < 0 ? digits.size() : point) - 3; i > 0; i -= 3)
        digits.insert(i, kDigitGroupSeparator);
    return rounded < 0 ? kMinus + digits : digits;
}

QString volumeText(double cubicMetres)
{
    const QString unit = QStringLiteral(" m\u00B3");
    if (!(cubicMetres > 0))
        return QStringLiteral("0") + unit;
    const int exponent = static_cast<int>(std::floor(std::log10(cubicMetres)));
    if (exponent >= 6) {
        const double mantissa = cubicMetres / std::pow(10.0, exponent);
        return QString::number(mantissa, 'f', 2) + QStringLiteral(" \u00D7 10") + superscript(exponent) +
               unit;
    }
    const double scale = std::pow(10.0, exponent - 2);
    // Below a million the value is rounded to three significant digits: 46789 has exponent 4, so
    // it is rounded to hundreds, 46 800, with no decimals; 1.234 has exponent 0 and keeps two
    // decimals, 1.23.
    return groupedNumber(std::round(cubicMetres / scale) * scale, std::max(0, 2 - exponent)) + unit;
}

QString durationText(double seconds)
{
    const long long s = std::llround(std::max(0.0, seconds));
    auto two = [](long long big, const char *bigUnit, long long small, const char *smallUnit) {
        QString text = QString::number(big) + ' ' + bigUnit;
        if (small > 0)
            text += ' ' + QString::number(small) + ' ' + smallUnit;
        return text;
    };
    if (s < 60)
        return QString::number(s) + QStringLiteral(" s");
    if (s < 3600)
        return two(s / 60, "min", s % 60, "s");
    if (s < 86400) {
        // From an hour up the seconds are rounded to the nearest minute, and from a day up to the
        // nearest hour: 5400 s is 90 minutes, 1 h 30 min.
        const long long minutes = (s + 30) / 60;
        return two(minutes / 60, "h", minutes % 60, "min");
    }
    const long long hours = (s + 1800) / 3600;
    return two(hours / 24, "d", hours % 24, "h");
}

QString lengthText(double metres)
{
    if (metres >= 1000)
        return QString::number(metres / 1000, 'g', 4) + QStringLiteral(" km");
    return QString::number(metres, 'g', 4) + QStringLiteral(" m");
}

std::string coordinateSystemName(const std::string &wkt)
{
    // Projected keywords are tried first because a projected WKT nests its geographic system
    // inside it; the geographic name is read only when no projected one is found.
    std::string name = firstNamed(wkt, {"PROJCS", "PROJCRS", "PROJECTEDCRS"});
    if (name.empty())
        name = firstNamed(wkt, {"GEOGCS", "GEOGCRS", "GEOGRAPHICCRS", "GEODCRS", "GEODETICCRS"});
    return name;
}

} // namespace maps
