/*
 * Checks the number conversions and writers that the grid and parameter files use, against the C
 * library in the C locale. atoiC and atofC must read text exactly as atoi and atof do, and atoiC
 * must also report overflow. parseDecimal and parseDecimalInt32 must accept only a whole, finite
 * decimal token. The fixed, exponent and integer writers are compared character for character with
 * snprintf, and every formatShortest result must read back bit for bit through both readers. A
 * fixture then switches the process to a decimal-comma locale and shows that files are still read
 * and written with a decimal point.
 */
#include "core/NumberText.h"

#include "core/AsciiGrid.h"
#include "core/CAModel.h"
#include "core/ParametersFile.h"
#include "core/tests/FileFixtures.h"
#include "core/tests/TestSupport.h"

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>

namespace {

// A double of random bits: every sign and magnitude, and NaNs and infinities.
double randomBits(std::mt19937_64 &random)
{
    double value;
    // memcpy copies the 64 random bits into the double without breaking strict aliasing, and every
    // 64-bit pattern is some double.
    const uint64_t bits = random();
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

TEST(Conversions, AtoiKeepsTheCMeaningAndFlagsOverflow)
{
    struct Case {
        const char *text;
        int32_t value;
        bool overflow;
    };
    // Text after the leading number is ignored, and text with no digits gives 0 without overflow.
    // Values past the int32 range clamp to INT32_MAX or INT32_MIN and raise the flag.
    const Case cases[] = {
        {"42", 42, false},
        {"-7", -7, false},
        {"+3", 3, false},
        {"12abc", 12, false},
        {"abc", 0, false},
        {"", 0, false},
        {"  5", 5, false},
        {"2147483647", 2147483647, false},
        {"-2147483648", INT32_MIN, false},
        {"2147483648", INT32_MAX, true},
        {"-2147483649", INT32_MIN, true},
        {"99999999999999999999999", INT32_MAX, true},
    };
    for (const Case &c : cases) {
        // The flag starts as the opposite of the expected result, so the check passes only if
        // atoiC writes the flag both when it must be true and when it must be false.
        bool overflow = !c.overflow;
        EXPECT_EQ(atoiC(c.text, &overflow), c.value) << c.text;
        EXPECT_EQ(overflow, c.overflow) << c.text;
    }
}

TEST(Conversions, AtofKeepsTheCMeaning)
{
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char *text;
        double value;
    };
    // An exponent with no digits ("1e", "1e+") is left unread, so the mantissa stands alone. A
    // comma ends the number, as it does in the C locale. Hex is read, overflow gives a signed
    // infinity, and underflow gives 0.
    const Case cases[] = {
        {"1.5", 1.5},
        {"-2.5e3", -2500},
        {".5", 0.5},
        {"5.", 5},
        {"1e", 1},
        {"1e+", 1},
        {"abc", 0},
        {"1,5", 1},
        {"0x1A", 26},
        {"0x", 0},
        {"+4", 4},
        {"12abc", 12},
        {"inf", inf},
        {"-Infinity", -inf},
        {"1e999", inf},
        {"-1e999", -inf},
        {"1e-999", 0},
        {"0.000001e-400", 0},
        {"5.68e-08", 5.68e-08},
    };
    for (const Case &c : cases)
        EXPECT_EQ(atofC(c.text), c.value) << c.text;
    // NaN never compares equal, even to itself, so it is checked with isnan rather than in the
    // table.
    EXPECT_TRUE(std::isnan(atofC("nan")));
    EXPECT_TRUE(std::isnan(atofC("NAN(123)")));
}

TEST(Conversions, StrictDecimalsAcceptOnlyWholeFiniteNumbers)
{
    struct Case {
        const char *text;
        double value;
    };
    // Underflow to zero ("1e-999") is accepted, while overflow, hex, words, a comma, surrounding
    // spaces and trailing characters are all rejected.
    const Case accepted[] = {{"1.5", 1.5}, {"-0.25", -0.25}, {"+3", 3},           {"1e3", 1000}, {"1.", 1},
                             {".5", 0.5},  {"1E-2", 0.01},   {"-9999.00", -9999}, {"1e-999", 0}};
    for (const Case &c : accepted) {
        double value = -1;
        EXPECT_TRUE(parseDecimal(c.text, value)) << c.text;
        EXPECT_EQ(value, c.value) << c.text;
    }
    for (const char *text : {"", "-", "nan", "inf", "-inf", "1e999", "0x1A", "1,5", "1.5x", "1e", ".", "e5",
                             "--1", " 1", "1 "}) {
        double value = 0;
        EXPECT_FALSE(parseDecimal(text, value)) << text;
    }
    double untouched = 0;
    EXPECT_FALSE(parseDecimal(std::string_view(), untouched)); // an empty view may have no data at all

    struct IntCase {
        const char *text;
        int32_t value;
    };
    // Any token whose value is a whole number in range is accepted, so "3.0" and "1e2" pass. "2.5"
    // and "2147483648" are rejected.
    const IntCase integers[] = {
        {"7", 7}, {"-9999", -9999}, {"3.0", 3}, {"1e2", 100}, {"-2147483648", INT32_MIN}};
    for (const IntCase &c : integers) {
        int32_t value = 0;
        EXPECT_TRUE(parseDecimalInt32(c.text, value)) << c.text;
        EXPECT_EQ(value, c.value) << c.text;
    }
    for (const char *text : {"2.5", "2147483648", "9999999999", "0x1", "1,0", "", "+"}) {
        int32_t value = 0;
        EXPECT_FALSE(parseDecimalInt32(text, value)) << text;
    }
}

std::string cFormat(const char *format, double value)
{
    // 512 bytes holds "%f" of the largest double, which prints 309 integer digits plus ".000000".
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}

std::string ours(char *(*format)(char *, double), double value)
{
    char buffer[kMaxFormattedLength];
    // The writer returns one past its last character, so the string is built from that range and
    // needs no terminator.
    return std::string(buffer, format(buffer, value));
}

char *fixed6(char *out, double value)
{
    // Adapts formatFixed with six decimals to the one-argument signature that ours takes, to match
    // "%f".
    return formatFixed(out, value, 6);
}

// The writers must produce exactly what "%.2f", "%f" and "%e" print in the C
// locale (the tests run in it), ties and signed zeros included.
TEST(Formatting, MatchesPrintfInTheCLocale)
{
    // Includes ties at the second decimal, carries that add a digit (9.995, 99.995),
    // 4503599627370495.5 (2^52 − 0.5, which still holds a half), signed zeros, subnormals and
    // infinities.
    const double tricky[] = {0.0,
                             -0.0,
                             -0.004,
                             -0.005,
                             0.005,
                             0.015,
                             0.125,
                             0.375,
                             2.675,
                             1.005,
                             0.994999999,
                             0.995,
                             9.995,
                             99.995,
                             -9999,
                             123456.785,
                             0.1,
                             1.0 / 3,
                             999999999999.995,
                             4503599627370495.5,
                             1e15,
                             1e15 - 0.125,
                             1e16,
                             1e300,
                             -1e300,
                             std::numeric_limits<double>::max(),
                             std::numeric_limits<double>::denorm_min(),
                             std::numeric_limits<double>::min(),
                             5.68e-08,
                             std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity()};
    for (double value : tricky) {
        EXPECT_EQ(ours(formatFixed2, value), cFormat("%.2f", value)) << value;
        EXPECT_EQ(ours(fixed6, value), cFormat("%f", value)) << value;
        EXPECT_EQ(ours(formatExponent, value), cFormat("%e", value)) << value;
    }
    char buffer[kMaxFormattedLength];
    for (long long value : {0LL, -1LL, 2147483647LL, -2147483648LL})
        EXPECT_EQ(std::string(buffer, formatInt(buffer, value)), std::to_string(value));

    // Random bit patterns cover every magnitude; values near two decimals
    // (k/100 and k/200, the ties) are where hand rounding goes wrong.
    std::mt19937_64 random(12345);
    for (int i = 0; i < 20000; ++i) {
        const double value = randomBits(random);
        // Infinities and NaNs are skipped here, and the fixed list above covers the infinities.
        if (!std::isfinite(value))
            continue;
        ASSERT_EQ(ours(formatFixed2, value), cFormat("%.2f", value)) << value;
    }
    for (int k = -50000; k <= 50000; ++k) {
        // k/200 hits every tie at the third decimal (k = 1 gives 0.005). k/800 gives exact binary
        // fractions such as 0.00125, and k·1e9/200 repeats the ties at large magnitudes.
        const double values[] = {k / 100.0, k / 200.0, k / 800.0, k * 1e9 / 200.0};
        for (double value : values)
            ASSERT_EQ(ours(formatFixed2, value), cFormat("%.2f", value)) << value;
    }
    for (int i = 0; i < 20000; ++i) {
        // Shifting by 11 leaves a 53-bit integer that a double holds exactly. Scaling by 2^-90 to
        // 2^29 spreads the values over many decimal scales.
        const double value = std::ldexp(double(random() >> 11), int(random() % 120) - 90);
        ASSERT_EQ(ours(fixed6, value), cFormat("%f", value)) << value;
        ASSERT_EQ(ours(formatExponent, value), cFormat("%e", value)) << value;
    }
}

// Exact saves rely on every finite double coming back bit for bit through
// both readers: parseDecimal of the grids, with its fast path for short
// decimals, and atofC of the parameters, headers and emission rates.
::testing::AssertionResult readsBackExactly(const std::string &text, double value)
{
    // A shortest form may hold only digits, a point, 'e' and signs, so it is never
    // locale-dependent, hex or a word such as inf.
    if (text.find_first_not_of("0123456789.e+-") != std::string::npos)
        return ::testing::AssertionFailure() << "\"" << text << "\" is not a plain number";
    double parsed = 0;
    if (!parseDecimal(text, parsed))
        return ::testing::AssertionFailure() << "parseDecimal rejects \"" << text << "\"";
    const double converted = atofC(text);
    // memcmp compares bits, so 0.0 and -0.0 count as different, which == would not do.
    if (std::memcmp(&parsed, &value, sizeof value) != 0 || std::memcmp(&converted, &value, sizeof value) != 0)
        return ::testing::AssertionFailure()
               << "\"" << text << "\" reads back as " << parsed << " and " << converted;
    return ::testing::AssertionSuccess();
}

TEST(Formatting, ShortestFormsReadBackExactly)
{
    // 0.30000000000000004 needs 17 digits. 9007199254740993.0 is 2^53 + 1 and is stored as 2^53.
    // The extremes and subnormals test the far ends of the exponent range.
    const double tricky[] = {0.0,
                             -0.0,
                             0.1,
                             1.0 / 3,
                             0.30000000000000004,
                             2.675,
                             -9999,
                             123456.785,
                             5.68e-08,
                             1e-7,
                             1e15 - 0.125,
                             9007199254740993.0,
                             1e22,
                             1e23,
                             std::numeric_limits<double>::max(),
                             -std::numeric_limits<double>::max(),
                             std::numeric_limits<double>::min(),
                             std::numeric_limits<double>::denorm_min()};
    for (double value : tricky)
        EXPECT_TRUE(readsBackExactly(ours(formatShortest, value), value));

    // Random bit patterns cover every magnitude and give 16 and 17 digits;
    // values of up to 15 digits at the scales of the grids are the ones that
    // take the fast path.
    std::mt19937_64 random(2024);
    for (int i = 0; i < 20000; ++i) {
        const double value = randomBits(random);
        if (!std::isfinite(value))
            continue;
        ASSERT_TRUE(readsBackExactly(ours(formatShortest, value), value));
    }
    for (int i = 0; i < 20000; ++i) {
        // Integers below 10^15 divided by a power of ten up to 10^15 give decimals of at most 15
        // significant digits.
        const double digits = double(random() % 1000000000000000ULL);
        const double value = digits / std::pow(10.0, double(random() % 16));
        ASSERT_TRUE(readsBackExactly(ours(formatShortest, value), value));
        // A 53-bit integer scaled by 2^-40 to 2^-99 gives small thicknesses with full-length
        // significands.
        const double thickness = std::ldexp(double(random() >> 11), -int(random() % 60) - 40);
        ASSERT_TRUE(readsBackExactly(ours(formatShortest, thickness), thickness));
    }

    // The customary forms stay wherever they already read back exactly.
    struct Case {
        double value;
        const char *fixed;
        const char *exponent;
    };
    // The "%f" or "%e" form is kept when it reads back exactly (10, 0.05). Otherwise the shortest
    // form is written, so 5.68e-08, which "%f" prints as 0.000000, keeps its digits.
    const Case cases[] = {{10, "10.000000", "1.000000e+01"},
                          {-0.0, "-0.000000", "-0.000000e+00"},
                          {0.05, "0.050000", "5.000000e-02"},
                          {5.68e-08, "5.68e-08", "5.680000e-08"},
                          {1.0 / 3, "0.3333333333333333", "0.3333333333333333"},
                          {5.670374419e-08, "5.670374419e-08", "5.670374419e-08"},
                          {-9999, "-9999.000000", "-9.999000e+03"}};
    for (const Case &c : cases) {
        char buffer[kMaxFormattedLength];
        EXPECT_EQ(std::string(buffer, formatFixedOrShortest(buffer, c.value, 6)), c.fixed);
        EXPECT_EQ(std::string(buffer, formatExponentOrShortest(buffer, c.value)), c.exponent);
    }
}

// Switches the whole process to a decimal-comma locale for one test, as the
// Qt application does with setlocale(LC_ALL, "").
class CommaLocale : public FilesTest {
protected:
    void SetUp() override
    {
        FilesTest::SetUp();
        // If the locale is missing, the test is skipped before switched is set, so TearDown leaves
        // the locale as it was.
        if (!std::setlocale(LC_ALL, "de_DE.UTF-8"))
            GTEST_SKIP() << "locale de_DE.UTF-8 is not installed (localedef -i de_DE -f UTF-8 "
                            "de_DE.UTF-8)";
        switched = true;
    }
    void TearDown() override
    {
        // Restores the C locale for the rest of the process, because setlocale changes the whole
        // process and not only this test.
        if (switched)
            std::setlocale(LC_ALL, "C");
    }
    bool switched = false;
};

TEST_F(CommaLocale, FilesReadAndWriteAsInTheCLocale)
{
    ASSERT_EQ(cFormat("%.1f", 1.5), "1,5"); // the locale really is in force

    EXPECT_EQ(atofC("1.5"), 1.5);
    double value = 0;
    EXPECT_TRUE(parseDecimal("1.5", value));
    EXPECT_EQ(value, 1.5);
    // A comma is still rejected even though the active locale uses one.
    EXPECT_FALSE(parseDecimal("1,5", value));

    loadSample();
    EXPECT_EQ(model.Psigma, 5.68e-08);
    EXPECT_EQ(model.Pclock, 30);
    EXPECT_EQ(model.PrTsol, 0.05);
    const std::string commaParameters = dir.file("comma.cfg");
    ASSERT_EQ(writeParameters(commaParameters.c_str(), model), 1);
    // A value with two decimals shows that the grid writer keeps a point under the comma locale.
    model.altitude[1][0] = 11.25;
    ASSERT_EQ(writeDoubleGrid(model.altitude, model.ncols, model.nrows, dir.file("g").c_str(), 0,
                              "Morphology", morphologyHeader),
              1);

    // The same model is written again in the C locale, and the two parameter files must match byte
    // for byte.
    std::setlocale(LC_ALL, "C");
    const std::string cParameters = dir.file("c.cfg");
    ASSERT_EQ(writeParameters(cParameters.c_str(), model), 1);
    EXPECT_EQ(readWholeFile(commaParameters), readWholeFile(cParameters));
    const std::string grid = readWholeFile(dir.file("g_000000000000_Morphology.stt"));
    EXPECT_NE(grid.find("xllcorner\t100.000000\n"), std::string::npos) << grid;
    EXPECT_NE(grid.find("10.00 11.25 12.00 13.00 \n"), std::string::npos) << grid;
    EXPECT_NE(readWholeFile(cParameters).find("Pr(Tsol)\t\t\t0.050000\n"), std::string::npos);
}

} // namespace
